#pragma once
// The score registration form as the game posts it: 19 fields, every value but f2 scrambled
// into hexadecimal with the form key.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavelle::server {

using FormKey = std::array<std::uint8_t, 8>;

enum class FormField : int {
    UserName,        // f1
    GameId,          // f2, plain decimal
    Password,        // f3
    Score,           // f4
    PlayTimeAtBest,  // f5
    TotalPlayTime,   // f5b
    MachineSpeed,    // f6
    System,          // f7
    Checksum,        // f8
    Size,            // f9
    ScoreAndLogin,   // fa
    ScorePlusSize,   // fb
    ComputerId,      // fc
    Reserved,        // fd
    GuardWord1,      // fe
    GuardWord2,      // ff
    ReservedText1,   // fg
    ReservedText2,   // fh
    ReservedText3,   // fi
};
inline constexpr std::size_t kFormFieldCount = 19;

// The form's name of a field ("f1", "f5b", ...).
std::string_view formFieldName(FormField field);

struct RegistrationForm {
    // Unscrambled values as the game's bytes (Windows-1252), f2 as sent.
    std::array<std::string, kFormFieldCount> values;
    const std::string& operator[](FormField field) const {
        return values[static_cast<std::size_t>(field)];
    }
    std::string& operator[](FormField field) { return values[static_cast<std::size_t>(field)]; }
};

// The exclusive-or with key byte (i mod 8), undone; false unless `hex` is an even number of
// hexadecimal digits.
bool unscrambleField(std::string_view hex, const FormKey& key, std::string& out);

// False, with `error` saying why, unless the body holds each of the 19 fields exactly once
// (and nothing else), every scrambled value is hexadecimal and f2 is a decimal number.
bool decodeRegistrationForm(std::string_view body, const FormKey& key, RegistrationForm& out,
                            std::string& error);

}  // namespace zavelle::server
