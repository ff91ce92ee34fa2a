// Fuzz target: bytes as the body of a score registration -> the server's form decoder and its
// judgement. A body that decodes is scrambled again with the game's own scramble and must
// decode to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gamecode/GameCode.h"
#include "proto/RegistrationForm.h"
#include "proto/Verification.h"

using namespace zavelle::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const game::FieldKey key = game::defaultFieldKey();
    std::string body(reinterpret_cast<const char*>(data), size);
    RegistrationForm form;
    std::string error;
    if (!decodeRegistrationForm(body, key, form, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    judgeRegistration(form, 27, [](std::uint32_t checksum, std::uint32_t) { return checksum % 2 == 0; });
    std::string again;
    for (std::size_t i = 0; i < kFormFieldCount; ++i) {
        auto field = static_cast<FormField>(i);
        if (!again.empty()) again += '&';
        again += std::string(formFieldName(field)) + "=";
        again += field == FormField::GameId ? form[field] : game::scramble(form[field], key);
    }
    RegistrationForm decoded;
    if (!decodeRegistrationForm(again, key, decoded, error)) std::abort();
    if (decoded.values != form.values) std::abort();
    return 0;
}
