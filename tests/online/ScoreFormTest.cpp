// The form's scramble, the program file's checksum and the 19 fields, read back by a
// decoder written here from the form's description.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "online/ScoreForm.h"
#include "online/ScoreRegistration.h"

namespace zavelle::testing {
namespace {

// Keys and values in the order they were sent.
std::vector<std::pair<std::string, std::string>> splitForm(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t at = 0;
    // The <= gives a trailing & its own empty field: for "a=1&" the last round starts at 4, the
    // size, and adds one. A stray separator therefore shows up in the field count instead of being
    // lost.
    while (at <= body.size()) {
        std::size_t end = body.find('&', at);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(at, end - at);
        std::size_t eq = pair.find('=');
        fields.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
        at = end + 1;
    }
    return fields;
}

// Undoes the scramble, since XOR with the same key byte gives the text back: 40 with key byte 01
// becomes 0x41, the letter A. The key has 8 bytes and then starts over, so the ninth character
// meets the first key byte again. Empty input gives empty text.
std::string unscramble(const std::string& hex, const std::string& keyHex) {
    std::string text;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        int value = std::stoi(hex.substr(i, 2), nullptr, 16);
        std::size_t k = (i / 2) % 8;
        int key = std::stoi(keyHex.substr(2 * k, 2), nullptr, 16);
        text += static_cast<char>(value ^ key);
    }
    return text;
}

TEST(ScoreFormTest, ScrambleIsBytewiseXorWithTheKeyAsUpperCaseHex) {
    const online::FieldKey key{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(online::scrambleField("", key), "");
    EXPECT_EQ(online::scrambleField("A", key), "40");  // 0x41 ^ 0x01
    EXPECT_EQ(online::scrambleField("AAAAAAAAA", key), "404342454447464940");
    // A byte above 0x7F must be taken as unsigned, or sign extension would add further digits. Key
    // bytes left out of the braces are zero.
    EXPECT_EQ(online::scrambleField(std::string("\xff", 1), online::FieldKey{0x0F}), "F0");
    EXPECT_EQ(online::scrambleField("0", key), "31");
}

// The register starts at 0 and is not inverted at the end, so the sum differs from zlib's crc32,
// which gives 891568578 for the same three bytes. With that start, leading NUL bytes leave the
// register at 0, and only the size tells such files apart.
TEST(ScoreFormTest, ChecksumIsTheReflectedRegisterWithoutComplement) {
    const char* abc = "abc";
    EXPECT_EQ(online::updateFileChecksum(0, reinterpret_cast<const std::uint8_t*>(abc), 3),
              3395655888u);
    EXPECT_EQ(online::updateFileChecksum(0, nullptr, 0), 0u);

    std::string path = ::testing::TempDir() + "zavelle_checksum_file";
    {
        std::ofstream file(path, std::ios::binary);
        std::string bytes = "abc";
        for (int i = 0; i < 70000; ++i)
            bytes += static_cast<char>(i * 7);  // beyond one chunk, with CR/LF/NUL
        file << bytes;
    }
    online::FileChecksum sum = online::fileChecksum(path);
    EXPECT_EQ(sum.size, 70003u);
    {
        // Reads the file back in one piece and sums it in a single call, so a mistake in carrying
        // the register from chunk to chunk would show as a different sum.
        std::ifstream back(path, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
        EXPECT_EQ(sum.checksum,
                  online::updateFileChecksum(0, reinterpret_cast<const std::uint8_t*>(all.data()),
                                             all.size()));
    }  // closed: an open file cannot be removed on Windows
    // Has to succeed, as the checks below need a path without a file. Such a path yields zero for
    // both values.
    ASSERT_EQ(std::remove(path.c_str()), 0);

    online::FileChecksum missing = online::fileChecksum(path);
    EXPECT_EQ(missing.checksum, 0u);
    EXPECT_EQ(missing.size, 0u);
}

TEST(ScoreFormTest, NineteenFieldsInOrderDecodeToTheRecord) {
    const std::string keyHex = "5A7E19C3B2640F8D";
    online::FieldKey key{};
    for (int i = 0; i < 8; ++i)
        key[i] = static_cast<std::uint8_t>(std::stoi(keyHex.substr(2 * i, 2), nullptr, 16));

    // fa is the score followed directly by the user name, and fb comes out 3 above the score: 123
    // gives 126 and -123 gives -120.
    struct Case {
        bool tampered;
        const char* f4;
        const char* fa;
        const char* fb;
    } cases[] = {
        {false, "123", "123anna@example.se", "126"},
        {true, "-123", "-123anna@example.se", "-120"},
    };
    for (const Case& c : cases) {
        online::ScoreRegistration record;
        record.userName = "anna@example.se";
        record.password = "p&ss=1";
        record.score = c.tampered ? -123 : 123;  // sendRegistration negates it when tampered
        record.playTimeAtBest = 4500;
        // The negative time and guard word must arrive with their sign, and the checksum
        // 3395655888 without one: it lies above 2147483647, the largest signed 32-bit number.
        record.totalPlayTime = -7;
        record.guardWords[0] = -559038737;
        record.guardWords[1] = 1234567;
        online::FormMeasurements measured;
        measured.machineSpeed = 98765;
        measured.systemDescription = "CPU INTEL PENTIUM Ver 6.1 Build 0";
        measured.programFile = online::FileChecksum{3395655888u, 3};
        measured.computerIdText = "01234567-89AB-4DEF-8123-456789ABCDEF";

        std::string body = online::buildRegistrationForm(record, measured, key);
        auto fields = splitForm(body);
        const char* names[] = {"f1", "f2", "f3", "f4", "f5", "f5b", "f6", "f7", "f8", "f9",
                               "fa", "fb", "fc", "fd", "fe", "ff",  "fg", "fh", "fi"};
        ASSERT_EQ(fields.size(), 19u);
        for (int i = 0; i < 19; ++i) EXPECT_EQ(fields[i].first, names[i]);
        for (const auto& [name, value] : fields) {
            if (name == "f2") continue;
            EXPECT_EQ(value.find_first_not_of("0123456789ABCDEF"), std::string::npos) << name;
        }
        std::map<std::string, std::string> plain;
        // f2 is the one field sent as plain text; decoding its 27 would turn it into a single
        // meaningless byte.
        for (const auto& [name, value] : fields)
            plain[name] = name == "f2" ? value : unscramble(value, keyHex);
        EXPECT_EQ(plain["f1"], "anna@example.se");
        EXPECT_EQ(plain["f2"], "27");
        EXPECT_EQ(plain["f3"], "p&ss=1");
        EXPECT_EQ(plain["f4"], c.f4);
        EXPECT_EQ(plain["f5"], "4500");
        EXPECT_EQ(plain["f5b"], "-7");
        EXPECT_EQ(plain["f6"], "98765");
        EXPECT_EQ(plain["f7"], "CPU INTEL PENTIUM Ver 6.1 Build 0");
        EXPECT_EQ(plain["f8"], "3395655888");
        EXPECT_EQ(plain["f9"], "3");
        EXPECT_EQ(plain["fa"], c.fa);
        EXPECT_EQ(plain["fb"], c.fb);
        EXPECT_EQ(plain["fc"], "01234567-89AB-4DEF-8123-456789ABCDEF");
        EXPECT_EQ(plain["fd"], "0");
        EXPECT_EQ(plain["fe"], "-559038737");
        EXPECT_EQ(plain["ff"], "1234567");
        EXPECT_EQ(body.substr(body.size() - 12), "&fg=&fh=&fi=");
    }
}

}  // namespace
}  // namespace zavelle::testing

namespace zavelle::testing {
namespace {

// The two numbers follow different rules. The code must stand alone on its line apart from blanks,
// while the version is read from leading digits, so "9 pears" is 9 and "v2" is 0. Numbers beyond
// 32 bits stop at the limits, and the kept text ends after 255 characters.
TEST(RegistrationReplyTest, CodeVersionAndTextFromTheTrimmedReply) {
    struct Case {
        std::string reply;
        std::int32_t code;
        std::int32_t version;
        std::string text;
    } cases[] = {
        {"0", 0, 0, "0"},
        {"1\r\n3\r\n", 1, 3, "1\r\n3"},
        {"\r\n\t 2 \r\n\r\n", 2, 0, "2"},
        {"3\n\n5", 3, 5, "3\n\n5"},  // the number after the first LF, blank lines skipped
        {"+4\nv2", 4, 0, "+4\nv2"},
        {"-7\t\r\n9 pears", -7, 9, "-7\t\r\n9 pears"},
        {"99999999999\n-99999999999", 2147483647, -2147483647 - 1, "99999999999\n-99999999999"},
        {std::string(300, '7'), 2147483647, 0, std::string(255, '7')},
        {std::string("2\n4\0garbage", 12), 2, 4, "2\n4"},  // a NUL ends the text
    };
    for (const Case& c : cases) {
        online::ScoreRegistration record;
        // Starts at 1 so that the rows expecting 0 show that an answer without a version
        // overwrites the old one.
        record.version = 1;
        EXPECT_TRUE(online::parseRegistrationReply(c.reply, record)) << c.reply;
        EXPECT_EQ(record.status.resultCode, c.code) << c.reply;
        EXPECT_EQ(record.version, c.version) << c.reply;
        EXPECT_EQ(record.status.resultText, c.text) << c.reply;
    }
}

// Digits at the front are not enough: 0 followed by markup, 1.5 and "-7 apples" are all refused.
// Otherwise a login page or a damaged body could pass for result 0 and cost the player the score.
TEST(RegistrationReplyTest, AReplyWithoutAResultCodeIsNoAnswer) {
    const std::string notResults[] = {
        "",
        " \r\n\t\r\n",
        "abc",
        "<!DOCTYPE html>\n<html><head><title>Log in to the network</title></head></html>\n",
        "0<html>",
        "-7 apples\n9 pears",
        "- 3",
        "+",
        "1.5",
        std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x33\xe0\xe5\x02\x00\xd1\xab\x51"
                    "\x8e\x03\x00\x00\x00",
                    23),  // "0\r\n", gzip-compressed
        std::string("\0\0"
                    "3",
                    3),  // a NUL ends the text before the code
        std::string("\0\0\x03", 3),
        "HTTP/1.1 200 OK\r\nContent-Ty",  // a header where the body should be
    };
    for (const std::string& reply : notResults) {
        online::ScoreRegistration record;
        record.version = 1;
        EXPECT_FALSE(online::parseRegistrationReply(reply, record)) << reply;
        EXPECT_EQ(record.status.resultCode, online::TransferStatus::kNoResult) << reply;
        EXPECT_EQ(record.version, 1) << reply;  // kept, as after any failure
    }
}

}  // namespace
}  // namespace zavelle::testing
