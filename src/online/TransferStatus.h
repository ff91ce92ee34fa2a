#pragma once
// The outcome of one transport call, written into a record the caller owns.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavelle::online {

struct TransferStatus {
    static constexpr std::size_t kTextCapacity = 255;
    static constexpr std::int32_t kLibraryMissing = -1;
    static constexpr std::int32_t kNoResult = -2;  // a reply that holds no result code

    // -1: the HTTP library or one of its entry points is missing; -2: the server's reply
    // holds no result code; otherwise the library's last-response error number, or the
    // first number of the server's reply.
    std::int32_t resultCode = 0;
    // Message of a missing library, the library's last-response text, or the reply's start.
    std::string resultText;

    void set(std::int32_t code, std::string_view text, std::size_t limit = kTextCapacity) {
        resultCode = code;
        resultText.assign(text.substr(0, limit < kTextCapacity ? limit : kTextCapacity));
    }
};

}  // namespace zavelle::online
