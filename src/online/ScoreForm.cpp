/*
 * Builds the body of the registration form and the values that go into it. buildRegistrationForm
 * writes numbers as decimal text, passes nearly every value through scrambleField and joins the
 * name and value pairs. The program file's checksum and size come from fileChecksum, which feeds
 * the file block by block through updateFileChecksum and its lookup table.
 */
#include "online/ScoreForm.h"

#include <fstream>
#include <vector>

#include "online/OnlineSettings.h"
#include "online/ScoreRegistration.h"

namespace zavelle::online {

namespace {

const std::array<std::uint32_t, 256>& crcTable() {
    // Built once, on the first call, and shared by later ones; the language makes this
    // initialisation safe between threads.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // One step for each bit of the index. For n = 128 seven shifts bring c down to 1, and
            // the eighth finds the low bit set, so the entry is 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

}  // namespace

std::string scrambleField(std::string_view text) {
    return scrambleField(text, onlineSettings().fieldKey);
}

std::string scrambleField(std::string_view text, const FieldKey& key) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // With a key byte of 0x0F, "A" (0x41) becomes 0x4E and is written as "4E". The ninth
        // character uses the first key byte again. The result holds hex digits only, so it cannot
        // contain the '&' or '=' that separate the form's fields.
        auto byte = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) ^ key[i % 8]);
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

std::uint32_t updateFileChecksum(std::uint32_t checksum, const std::uint8_t* data,
                                 std::size_t size) {
    const auto& table = crcTable();
    // The returned register can be passed in again with the next block, so the result does not
    // depend on where the data is split.
    for (std::size_t i = 0; i < size; ++i)
        checksum = table[(checksum ^ data[i]) & 0xFF] ^ (checksum >> 8);
    return checksum;
}

FileChecksum fileChecksum(const std::string& path) {
    FileChecksum result;
    if (path.empty()) return result;
    std::ifstream file(path, std::ios::binary);
    if (!file) return result;
    std::vector<char> buffer(1 << 16);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and puts the stream in a failed state, but gcount
        // still tells how many bytes arrived. They are added before the loop condition ends the
        // loop.
        auto got = static_cast<std::size_t>(file.gcount());
        if (got == 0) break;
        result.checksum = updateFileChecksum(
            result.checksum, reinterpret_cast<const std::uint8_t*>(buffer.data()), got);
        result.size += static_cast<std::uint32_t>(got);
    }
    return result;
}

// The "fb" sum is added as unsigned numbers, where wrapping is well defined, and then cast back: a
// score of -500 and a file of 2000 bytes give 1500.
std::string buildRegistrationForm(const ScoreRegistration& record, const FormMeasurements& measured,
                                  const FieldKey& key) {
    // The 64-bit parameter lets the unsigned checksum and size print as positive numbers even
    // above 2147483647.
    auto number = [](std::int64_t value) { return std::to_string(value); };
    std::string score = number(record.score);
    // The file size is unsigned; the sum travels as a signed 32-bit number.
    auto scorePlusSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(record.score) +
                                                   measured.programFile.size);
    // "f2" is the one field sent as plain text. "fa" scrambles score and user name as one run, so
    // 1200 and "abc" go in as "1200abc" and the key position carries on across the join.
    const std::pair<const char*, std::string> fields[] = {
        {"f1", scrambleField(record.userName, key)},
        {"f2", number(record.gameId)},
        {"f3", scrambleField(record.password, key)},
        {"f4", scrambleField(score, key)},
        {"f5", scrambleField(number(record.playTimeAtBest), key)},
        {"f5b", scrambleField(number(record.totalPlayTime), key)},
        {"f6", scrambleField(number(measured.machineSpeed), key)},
        {"f7", scrambleField(measured.systemDescription, key)},
        {"f8", scrambleField(number(measured.programFile.checksum), key)},
        {"f9", scrambleField(number(measured.programFile.size), key)},
        {"fa", scrambleField(score + record.userName, key)},
        {"fb", scrambleField(number(scorePlusSize), key)},
        {"fc", scrambleField(measured.computerIdText, key)},
        {"fd", scrambleField(number(record.reservedNumber), key)},
        {"fe", scrambleField(number(record.guardWords[0]), key)},
        {"ff", scrambleField(number(record.guardWords[1]), key)},
        {"fg", scrambleField(record.reservedTexts[0], key)},
        {"fh", scrambleField(record.reservedTexts[1], key)},
        {"fi", scrambleField(record.reservedTexts[2], key)},
    };
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += name;
        body += '=';
        body += value;
    }
    return body;
}

}  // namespace zavelle::online
