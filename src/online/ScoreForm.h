#pragma once
// The pieces of the registration form: the per-field scramble, the program file's checksum
// and size, and the form body with its 19 fields.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavelle::online {

struct ScoreRegistration;

using FieldKey = std::array<std::uint8_t, 8>;

// Each byte exclusive-or'ed with key byte (i mod 8), written as two upper-case hex digits.
std::string scrambleField(std::string_view text);  // with the fieldKey setting
std::string scrambleField(std::string_view text, const FieldKey& key);

// Reflected CRC-32 (polynomial 0xEDB88320) register update, register starting at 0 and no
// final complement.
std::uint32_t updateFileChecksum(std::uint32_t checksum, const std::uint8_t* data,
                                 std::size_t size);

struct FileChecksum {
    std::uint32_t checksum = 0;
    std::uint32_t size = 0;  // bytes counted by the same pass
};

// The checksum and size of the file at `path` read as raw bytes; both 0 when it cannot be
// opened.
FileChecksum fileChecksum(const std::string& path);

// What is measured for one form, at the moment it is sent.
struct FormMeasurements {
    std::int32_t machineSpeed = 0;
    std::string systemDescription;
    FileChecksum programFile;
    std::string computerIdText;
};

// "f1=..&f2=..& .. &fi=" from the record (whose `score` is already negated when tampered).
std::string buildRegistrationForm(const ScoreRegistration& record, const FormMeasurements& measured,
                                  const FieldKey& key);

}  // namespace zavelle::online
