#pragma once
// The game's own code that the server shares: the form key, the field scramble, the program
// file checksum and the Windows-1252 conversion. This is the one place that reaches into the
// game's sources; everything else in the server goes through these functions.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavelle::server::game {

using FieldKey = std::array<std::uint8_t, 8>;

// The game id the game sends in f2.
inline constexpr std::int64_t kGameId = 27;

// The key the game uses when its fieldKey setting is left alone.
FieldKey defaultFieldKey();
// 16 hexadecimal digits; false (and `out` untouched) otherwise.
bool parseFieldKey(std::string_view text, FieldKey& out);

// One form value scrambled as the game scrambles it.
std::string scramble(std::string_view text, const FieldKey& key);

struct ProgramChecksum {
    std::uint32_t checksum = 0;
    std::uint32_t size = 0;
};
// The checksum and size of a program file, computed as the game computes them for f8 and f9.
// False when the file cannot be read.
bool programChecksum(const std::string& path, ProgramChecksum& out);

// The game's texts are Windows-1252 bytes; the server keeps UTF-8.
std::string cp1252ToUtf8(std::string_view bytes);
// False when a character has no Windows-1252 byte (the game could not send it).
bool utf8ToCp1252(std::string_view utf8, std::string& out);

// What one registration of the game carries, before the game's own form builder turns it
// into the body it posts (tests and the load driver speak exactly the game's form).
struct GameForm {
    std::string userName;
    std::string password;
    std::int32_t score = 0;
    bool tampered = false;  // the score travels negative
    std::int32_t playTimeAtBest = 0;
    std::int32_t totalPlayTime = 0;
    std::int32_t machineSpeed = 0;
    std::string systemDescription;
    ProgramChecksum program;
    std::string computerId;
};
std::string buildGameForm(const GameForm& form, const FieldKey& key);

}  // namespace zavelle::server::game
