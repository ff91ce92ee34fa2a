/*
 * Parses the posted body as a query, matches each pair to its place in the name table and
 * unscrambles the value into the same place of the form. The first problem found ends the decoding
 * with a message. The result is built in a local form, so the caller's form changes only on
 * success.
 */
#include "proto/RegistrationForm.h"

#include "proto/Numbers.h"
#include "proto/Query.h"

namespace zavelle::server {

namespace {

// In the order of FormField, whose values index this table, the form's values and the seen flags
// alike; a new field needs its place in both.
constexpr std::string_view kNames[kFormFieldCount] = {
    "f1", "f2", "f3", "f4", "f5", "f5b", "f6", "f7", "f8", "f9",
    "fa", "fb", "fc", "fd", "fe", "ff",  "fg", "fh", "fi",
};

}  // namespace

std::string_view formFieldName(FormField field) { return kNames[static_cast<std::size_t>(field)]; }

bool unscrambleField(std::string_view hex, const FormKey& key, std::string& out) {
    // An empty value passes and unscrambles to an empty string.
    if (hex.size() % 2 != 0) return false;
    std::string plain;
    plain.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = hexDigitValue(hex[i]);
        int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        auto byte = static_cast<std::uint8_t>(high * 16 + low);
        // i counts digits, so i / 2 is the byte's position: i = 18 is byte 9 and uses key[1].
        plain += static_cast<char>(byte ^ key[(i / 2) % 8]);
    }
    out = std::move(plain);
    return true;
}

bool decodeRegistrationForm(std::string_view body, const FormKey& key, RegistrationForm& out,
                            std::string& error) {
    Query query = Query::parse(body);
    if (query.malformed() > 0) {
        error = "a field that does not decode";
        return false;
    }
    RegistrationForm form;
    std::array<bool, kFormFieldCount> seen{};
    for (const auto& [name, value] : query.pairs()) {
        // The count itself, one past the last index, stands for a name not found.
        std::size_t index = kFormFieldCount;
        for (std::size_t i = 0; i < kFormFieldCount; ++i)
            if (kNames[i] == name) index = i;
        if (index == kFormFieldCount) {
            error = "unknown field " + name.substr(0, 16);
            return false;
        }
        if (seen[index]) {
            error = "field " + name + " twice";
            return false;
        }
        seen[index] = true;
        if (index == static_cast<std::size_t>(FormField::GameId)) {
            // Parsed only as a check; the form keeps the text as sent.
            std::int64_t gameId = 0;
            if (!parseDecimal(value, gameId)) {
                error = "f2 is not a number";
                return false;
            }
            form.values[index] = value;
        } else if (!unscrambleField(value, key, form.values[index])) {
            error = "field " + name + " is not hexadecimal";
            return false;
        }
    }
    for (std::size_t i = 0; i < kFormFieldCount; ++i) {
        if (!seen[i]) {
            error = "field " + std::string(kNames[i]) + " missing";
            return false;
        }
    }
    out = std::move(form);
    return true;
}

}  // namespace zavelle::server
