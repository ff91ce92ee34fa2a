/*
 * Builds small RIFF files in memory and checks where parseWave finds the format and the samples,
 * and what readWaveFormat makes of the format found. Results are pointers into the file's bytes,
 * so tests compare them as offsets from its start. The RIFF header takes 12 bytes and each chunk
 * head 8, which puts the contents of the first chunk at offset 20.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "audio/WaveFile.h"

namespace zavelle::testing {
namespace {

using testing::Bytes;
using testing::chunk;
using testing::fmtContents;
using testing::riffWave;

// Rows with ok false are compared by the return value alone; the offsets and the size count only
// for files that parse.
struct ParseCase {
    const char* name;
    Bytes file;
    bool ok;
    std::ptrdiff_t formatAt;  // offset of the format's contents, -1 none
    std::ptrdiff_t dataAt;
    std::uint32_t dataSize;
};

// Offsets add up chunk by chunk. With a 16-byte format, the samples start at 20 + 16 + 8 = 44. An
// odd chunk of 3 bytes takes 4 with its pad, so the format after it starts at 20 + 4 + 8 = 32. An
// extra number passed to chunk or riffWave replaces the true length: 4 + 24 covers the WAVE tag
// and the format chunk only, so the walk ends before the data.
std::vector<ParseCase> parseCases() {
    Bytes fmt16 = fmtContents(1, 11025, 8, 16);
    Bytes pcm = {1, 2, 3, 4};
    Bytes odd = {9, 9, 9};
    Bytes notRiff = riffWave({chunk("fmt ", fmt16), chunk("data", pcm)});
    notRiff[0] = 'X';
    Bytes notWave = riffWave({chunk("fmt ", fmt16), chunk("data", pcm)});
    // Offset 8 is the first letter of the WAVE tag, after the RIFF tag and its length.
    notWave[8] = 'X';
    return {
        {"fmt then data", riffWave({chunk("fmt ", fmt16), chunk("data", pcm)}), true, 20, 44, 4},
        {"data before fmt", riffWave({chunk("data", pcm), chunk("fmt ", fmt16)}), true, 32, 20, 4},
        {"odd chunk skipped with its pad byte",
         riffWave({chunk("junk", odd), chunk("fmt ", fmt16), chunk("data", pcm)}), true, 32, 56, 4},
        {"18-byte fmt with fact",
         riffWave({chunk("fmt ", fmtContents(1, 11025, 8, 18)), chunk("fact", {4, 0, 0, 0}),
                   chunk("data", pcm)}),
         true, 20, 58, 4},
        {"14-byte fmt is enough",
         riffWave({chunk("fmt ", fmtContents(1, 8000, 8, 14)), chunk("data", pcm)}), true, 20, 42,
         4},
        {"13-byte fmt fails", riffWave({chunk("fmt ", Bytes(13, 1)), chunk("data", pcm)}), false,
         -1, -1, 0},
        {"short fmt fails even after data",
         riffWave({chunk("data", pcm), chunk("fmt ", Bytes(12, 1))}), false, -1, 20, 4},
        {"no data chunk", riffWave({chunk("fmt ", fmt16)}), false, 20, -1, 0},
        {"no fmt chunk", riffWave({chunk("data", pcm)}), false, -1, 20, 4},
        {"not RIFF", notRiff, false, -1, -1, 0},
        {"not WAVE", notWave, false, -1, -1, 0},
        {"RIFF length ends before data",
         riffWave({chunk("fmt ", fmt16), chunk("data", pcm)}, 4 + 24), false, 20, -1, 0},
        {"data size past the end is cut to the bytes there",
         riffWave({chunk("fmt ", fmt16), chunk("data", pcm, 1000)}), true, 20, 44, 4},
        {"chunk size past the end ends the walk",
         riffWave({chunk("junk", pcm, 0xFFFFFFF0u), chunk("fmt ", fmt16), chunk("data", pcm)}),
         false, -1, -1, 0},
        {"too short for a header", Bytes{'R', 'I', 'F', 'F'}, false, -1, -1, 0},
    };
}

TEST(ParseWave, FindsFormatAndDataOrFails) {
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.name);
        // Starting from values no file gives, the outputs match only if parseWave really writes
        // them.
        const std::uint8_t* format = reinterpret_cast<const std::uint8_t*>(1);
        const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(1);
        std::uint32_t size = 77;
        bool ok = audio::parseWave(c.file.data(), c.file.size(), &format, &data, &size);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(format - c.file.data(), c.formatAt);
            EXPECT_EQ(data - c.file.data(), c.dataAt);
            EXPECT_EQ(size, c.dataSize);
        }
    }
}

TEST(ParseWave, OnlyTheWantedOutputsAreLookedFor) {
    Bytes dataOnly = riffWave({chunk("data", {5, 6})});
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    // A null format pointer means the format is not wanted, so a file without one still succeeds;
    // the same holds for the data below.
    EXPECT_TRUE(audio::parseWave(dataOnly.data(), dataOnly.size(), nullptr, &data, &size));
    EXPECT_EQ(size, 2u);
    Bytes fmtOnly = riffWave({chunk("fmt ", fmtContents(1, 8000, 8))});
    const std::uint8_t* format = nullptr;
    EXPECT_TRUE(audio::parseWave(fmtOnly.data(), fmtOnly.size(), &format, nullptr, nullptr));
    EXPECT_NE(format, nullptr);
    // All three outputs still hold results from the calls above, so this also shows that a failure
    // resets them.
    EXPECT_FALSE(audio::parseWave(nullptr, 0, &format, &data, &size));
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(ReadWaveFormat, TakesBitsOnlyWhenTheChunkHoldsThem) {
    Bytes full =
        riffWave({chunk("fmt ", fmtContents(2, 22050, 16, 16)), chunk("data", {0, 0, 0, 0})});
    // Bits per sample sit at bytes 14 and 15 of the contents, just beyond this 14-byte chunk.
    Bytes shortFmt = riffWave({chunk("fmt ", fmtContents(1, 8000, 8, 14)), chunk("data", {0, 0})});
    const std::uint8_t* format = nullptr;
    ASSERT_TRUE(audio::parseWave(full.data(), full.size(), &format, nullptr, nullptr));
    audio::WaveFormat f = audio::readWaveFormat(format, full.data() + full.size());
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 22050u);
    // 22050 frames of 4 bytes: two channels of two bytes each.
    EXPECT_EQ(f.avgBytesPerSec, 88200u);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.bitsPerSample, 16);
    ASSERT_TRUE(audio::parseWave(shortFmt.data(), shortFmt.size(), &format, nullptr, nullptr));
    // The file goes on after the short chunk, so the end pointer alone would let the next chunk's
    // tag be read as the bits. The result 0 shows that the chunk's own length is respected.
    EXPECT_EQ(audio::readWaveFormat(format, shortFmt.data() + shortFmt.size()).bitsPerSample, 0);
}

}  // namespace
}  // namespace zavelle::testing
