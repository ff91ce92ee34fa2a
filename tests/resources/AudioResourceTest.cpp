// Checks the committed sound effects and music in resources/: the WAVE chunk
// layouts and lengths the sound device expects, levels and clean ends, the
// ambience's loop seam, and the MIDI file's shape and length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

#ifdef ZAVELLE_AUDIO_RESOURCE_DIR
const std::string kResourceDir = ZAVELLE_AUDIO_RESOURCE_DIR;
#else
// Takes the part of this file's path before the last "/tests/", so
// /src/tests/resources/AudioResourceTest.cpp gives /src/resources. The lambda lets the constant be
// built in one initialiser.
const std::string kResourceDir = [] {
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/")) + "/resources";
}();
#endif

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened yields an empty vector, not an error, so the tests assert that they
// got data before they look into it.
Bytes readFile(const std::string& name) {
    std::ifstream in(kResourceDir + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The byte readers do no bounds check; the caller must know that the bytes exist. The top byte is
// widened to unsigned before its shift, because a promoted int shifted by 24 could reach the sign
// bit.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t le16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); }
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
std::uint16_t be16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

struct Chunk {
    std::string id;
    // Points past the 8-byte id and length header.
    std::size_t offset;  // of the chunk's data
    std::uint32_t size;
};

// All chunks of a RIFF/WAVE file in order; empty when the container is broken.
std::vector<Chunk> riffChunks(const Bytes& b) {
    std::vector<Chunk> chunks;
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return chunks;
    // The RIFF length leaves out its own field and the "RIFF" id, hence the 8. The loop also stops
    // at the real end of the buffer, since the stored length may claim more.
    const std::size_t end = 8 + std::size_t(le32(b, 4));
    std::size_t at = 12;
    while (at + 8 <= end && at + 8 <= b.size()) {
        Chunk c{std::string(b.begin() + at, b.begin() + at + 4), at + 8, le32(b, at + 4)};
        // One chunk that runs past the file discards the whole list, so callers never see a partly
        // valid layout.
        if (c.offset + c.size > b.size()) return {};
        chunks.push_back(c);
        // Chunks start on even offsets: a chunk of 7 data bytes is followed by one pad byte that
        // its size doesn't count.
        at = c.offset + c.size + (c.size & 1);
    }
    return chunks;
}

// What one file must look like. seconds is nominal and checked to within 10 %; looping picks the
// rules for the ambience instead of those for one-shots.
struct EffectSpec {
    int id;
    std::uint32_t rate;
    double seconds;
    std::uint32_t fmtSize;
    bool fact;
    bool looping;
};

const EffectSpec kEffects[] = {
    {408, 11025, 0.63, 18, true, false}, {405, 11025, 0.75, 18, true, false},
    {406, 11025, 1.75, 18, true, false}, {407, 11025, 1.07, 18, true, true},
    {403, 11025, 0.82, 18, true, false}, {404, 11025, 3.21, 18, true, false},
    {412, 8000, 0.82, 16, false, false},
};

struct Pcm {
    std::vector<int> s;  // samples centred on 0 (-128 .. 127)
    // Needs at least one sample, as an empty list would divide zero by zero; the tests assert that
    // first.
    double rms() const {
        double sum = 0;
        for (int v : s) sum += double(v) * v;
        return std::sqrt(sum / double(s.size()));
    }
    int peak() const {
        int p = 0;
        for (int v : s) p = std::max(p, std::abs(v));
        return p;
    }
};

// 8-bit WAVE samples are unsigned with silence at 128, so a byte of 128 becomes 0 and 0 becomes
// -128. A broken container has no chunks and gives an empty Pcm.
Pcm loadPcm(const Bytes& b) {
    Pcm pcm;
    for (const Chunk& c : riffChunks(b))
        if (c.id == "data")
            for (std::size_t i = 0; i < c.size; ++i) pcm.s.push_back(int(b[c.offset + i]) - 128);
    return pcm;
}

// Level relative to 128 steps: 64 gives about -6 dB and 128 gives 0. Silence gives minus infinity,
// which fails the lower limits below.
double dbfs(double v) { return 20.0 * std::log10(v / 128.0); }

// GoogleTest finds this overload by argument lookup and names the parameter with it in messages,
// instead of dumping the struct's bytes.
void PrintTo(const EffectSpec& spec, std::ostream* os) { *os << spec.id << ".wav"; }

// Each TEST_P below runs once for every row of kEffects.
class EffectFile : public ::testing::TestWithParam<EffectSpec> {};

TEST_P(EffectFile, HasTheChunkLayoutAndFormatTheSoundDeviceExpects) {
    const EffectSpec spec = GetParam();
    const Bytes b = readFile(std::to_string(spec.id) + ".wav");
    ASSERT_FALSE(b.empty()) << "missing " << spec.id << ".wav";
    EXPECT_EQ(le32(b, 4), b.size() - 8) << "RIFF length must cover the whole file";

    const std::vector<Chunk> chunks = riffChunks(b);
    std::vector<std::string> ids;
    for (const Chunk& c : chunks) ids.push_back(c.id);
    const std::vector<std::string> expected = spec.fact
                                                  ? std::vector<std::string>{"fmt ", "fact", "data"}
                                                  : std::vector<std::string>{"fmt ", "data"};
    // Must be an ASSERT: the code below indexes chunks[0], chunks[1] and the last chunk by this
    // exact order.
    ASSERT_EQ(ids, expected);

    const Chunk& fmt = chunks[0];
    EXPECT_EQ(fmt.size, spec.fmtSize);
    EXPECT_EQ(le16(b, fmt.offset), 1) << "PCM";
    EXPECT_EQ(le16(b, fmt.offset + 2), 1) << "mono";
    EXPECT_EQ(le32(b, fmt.offset + 4), spec.rate);
    EXPECT_EQ(le32(b, fmt.offset + 8), spec.rate) << "bytes per second of 8-bit mono";
    EXPECT_EQ(le16(b, fmt.offset + 12), 1) << "block align";
    EXPECT_EQ(le16(b, fmt.offset + 14), 8) << "bits per sample";
    // Only the 18-byte form has this extra field; in the 16-byte form offset 16 is already the
    // next chunk's header.
    if (spec.fmtSize == 18) {
        EXPECT_EQ(le16(b, fmt.offset + 16), 0) << "cbSize";
    }

    const Chunk& data = chunks.back();
    if (spec.fact) {
        // Guards the four-byte read that follows. Sample count and byte count are equal here
        // because a mono 8-bit sample is one byte.
        ASSERT_EQ(chunks[1].size, 4u);
        EXPECT_EQ(le32(b, chunks[1].offset), data.size) << "fact holds the sample count";
    }
    const double seconds = double(data.size) / spec.rate;
    EXPECT_NEAR(seconds, spec.seconds, spec.seconds * 0.10);
}

TEST_P(EffectFile, PeaksNearFullScaleWithoutClipping) {
    const Pcm pcm = loadPcm(readFile(std::to_string(GetParam().id) + ".wav"));
    ASSERT_FALSE(pcm.s.empty());
    // One-shots peak near -1 dBFS (about 114 steps from the centre; -2 .. -0.3 dBFS
    // allowed); the ambience is set by its loudness but still uses the 8-bit range.
    EXPECT_GE(pcm.peak(), GetParam().looping ? 45 : 101);
    EXPECT_LE(pcm.peak(), 124);
    // Tracks the longest stretch at -128 or 127. Two such samples in a row give 2 and fail; a lone
    // one passes here, though the peak limit above rejects it.
    int run = 0, longest = 0;
    for (int v : pcm.s) {
        run = (v == -128 || v == 127) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 2) << "samples stuck at the rails";
}

TEST_P(EffectFile, OneShotsStartAndEndAtSilenceAndTheLoopRunsOn) {
    const EffectSpec spec = GetParam();
    const Pcm pcm = loadPcm(readFile(std::to_string(spec.id) + ".wav"));
    // Also keeps the 50 ms windows below inside the data: at 11025 Hz they take 551 samples each.
    ASSERT_GT(pcm.s.size(), 1000u);
    if (!spec.looping) {
        EXPECT_LE(std::abs(pcm.s.front()), 2) << "starts with a click";
        EXPECT_LE(std::abs(pcm.s.back()), 2) << "ends with a click";
        return;
    }
    // The seam from the last sample into the first is no bigger than the
    // steps inside the sound, and the sound does not fade at either end.
    std::vector<int> steps;
    // Absolute differences between neighbouring samples, the measure against which the seam is
    // judged.
    for (std::size_t i = 1; i < pcm.s.size(); ++i)
        steps.push_back(std::abs(pcm.s[i] - pcm.s[i - 1]));
    std::sort(steps.begin(), steps.end());
    // The 99th percentile, so a few sharp jumps don't loosen the limit. Multiplying before
    // dividing matters: 99 / 100 alone would be 0 in integers.
    const int typical = steps[steps.size() * 99 / 100];
    EXPECT_LE(std::abs(pcm.s.front() - pcm.s.back()), typical);

    const std::size_t edge = spec.rate / 20;  // 50 ms
    Pcm head{std::vector<int>(pcm.s.begin(), pcm.s.begin() + edge)};
    Pcm tail{std::vector<int>(pcm.s.end() - edge, pcm.s.end())};
    // A factor of 0.4 lets each edge be up to about 8 dB quieter than the whole; a fade to or from
    // silence would fall below it.
    EXPECT_GT(head.rms(), 0.4 * pcm.rms());
    EXPECT_GT(tail.rms(), 0.4 * pcm.rms());
}

// The generated suffix, such as Wave408, makes each test name unique and keeps it to letters and
// digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Effects, EffectFile, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return "Wave" + std::to_string(info.param.id); });

TEST(EffectSet, OneShotsAreComparablyLoudAndTheAmbienceSitsUnderThem) {
    // Keyed by file id so that failures can name the file. The conditional in the loop evaluates
    // just the chosen side, so the ambience never creates an entry here.
    std::map<int, double> oneShotDb;
    double ambienceDb = 0;
    for (const EffectSpec& spec : kEffects) {
        const Pcm pcm = loadPcm(readFile(std::to_string(spec.id) + ".wav"));
        ASSERT_FALSE(pcm.s.empty()) << spec.id;
        (spec.looping ? ambienceDb : oneShotDb[spec.id]) = dbfs(pcm.rms());
    }
    for (const auto& [id, db] : oneShotDb) {
        EXPECT_GT(db, -22.0) << id << ".wav is too quiet to be heard over the music";
        EXPECT_LT(db, -9.0) << id << ".wav is too dense: it would drown the others";
    }
    // Compares by level, because the map itself is ordered by id.
    const auto [lo, hi] =
        std::minmax_element(oneShotDb.begin(), oneShotDb.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_LT(hi->second - lo->second, 8.0) << lo->first << ".wav against " << hi->first << ".wav";
    EXPECT_LT(ambienceDb, lo->second) << "the ambience must not cover the effects";
    // Together with the check above this leaves an 8 dB window: if the quietest one-shot is at -18
    // dB, the ambience must lie between -26 and -18 dB.
    EXPECT_GT(ambienceDb, lo->second - 8.0) << "the ambience is lost";
}

// ---- the music ----

struct MidiEvent {
    // Absolute time since the start of the track, summed from the deltas.
    std::uint64_t tick;
    // Filled in even where the file left it out through running status.
    std::uint8_t status;
    std::uint8_t type;  // meta type for 0xFF
    // Payload without the status, meta type or length bytes.
    Bytes data;
};

// ok is set only after the whole track has parsed. On failure error says why, and the fields and
// events read so far stay filled in.
struct MidiFile {
    bool ok = false;
    std::string error;
    std::uint16_t format = 0, tracks = 0, division = 0;
    std::vector<MidiEvent> events;
};

// Reads a MIDI variable-length number, seven bits per byte with the high bit meaning that more
// follow: 0x83 0x60 gives 3 * 128 + 96 = 480. Fails at the end of the track or after four bytes
// without a last one; at has then already moved.
bool readVarLen(const Bytes& b, std::size_t& at, std::size_t end, std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end) return false;
        const std::uint8_t c = b[at++];
        v = v << 7 | (c & 0x7F);
        if (!(c & 0x80)) return true;
    }
    return false;
}

MidiFile parseMidi(const Bytes& b) {
    MidiFile m;
    // 22 bytes are the 14-byte file header plus the 8-byte track header, so the fixed-offset reads
    // below stay in range.
    if (b.size() < 22 || std::string(b.begin(), b.begin() + 4) != "MThd" || be32(b, 4) != 6) {
        m.error = "no MThd header of 6 bytes";
        return m;
    }
    m.format = be16(b, 8);
    m.tracks = be16(b, 10);
    m.division = be16(b, 12);
    if (std::string(b.begin() + 14, b.begin() + 18) != "MTrk") {
        m.error = "no MTrk after the header";
        return m;
    }
    // The single track must fill the rest of the file, so a second track or trailing bytes are
    // rejected here.
    const std::size_t end = 22 + std::size_t(be32(b, 18));
    if (end != b.size()) {
        m.error = "track length does not match the file";
        return m;
    }
    std::size_t at = 22;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    bool ended = false;
    while (at < end && !ended) {
        std::uint32_t delta = 0;
        if (!readVarLen(b, at, end, delta) || at >= end) break;
        tick += delta;
        std::uint8_t status = b[at];
        // A byte below 0x80 is the first data byte of an event that reuses the last channel
        // status, so it's left unread. With no earlier status, running is 0 and the event ends the
        // loop as an error.
        if (status & 0x80)
            ++at;
        else
            status = running;
        MidiEvent e{tick, status, 0, {}};
        if (status >= 0x80 && status < 0xF0) {
            running = status;
            // Program change and channel pressure carry one data byte, the other channel messages
            // two.
            const int n = (status >> 4) == 0xC || (status >> 4) == 0xD ? 1 : 2;
            if (at + n > end) break;
            e.data.assign(b.begin() + at, b.begin() + at + n);
            at += n;
        } else if (status == 0xFF || status == 0xF0 || status == 0xF7) {
            if (status == 0xFF) e.type = b[at++];
            std::uint32_t len = 0;
            if (!readVarLen(b, at, end, len) || at + len > end) break;
            e.data.assign(b.begin() + at, b.begin() + at + len);
            at += len;
            ended = status == 0xFF && e.type == 0x2F;
        } else {
            break;
        }
        m.events.push_back(e);
    }
    // Every break above lands here with ended still false. Bytes after the end-of-track event fail
    // through the second condition.
    if (!ended || at != end) {
        m.error = "track does not end cleanly with an end-of-track event";
        return m;
    }
    m.ok = true;
    return m;
}

// The size check lets the tempo map read three data bytes unchecked.
bool isTempo(const MidiEvent& e) {
    return e.status == 0xFF && e.type == 0x51 && e.data.size() == 3;
}
bool isChannel(const MidiEvent& e) { return e.status >= 0x80 && e.status < 0xF0; }
// A note-on with velocity 0 counts as a note-off, as MIDI defines it.
bool isNoteOn(const MidiEvent& e) { return (e.status >> 4) == 0x9 && e.data[1] > 0; }
bool isNoteOff(const MidiEvent& e) {
    return (e.status >> 4) == 0x8 || ((e.status >> 4) == 0x9 && e.data[1] == 0);
}

class Music : public ::testing::Test {
  protected:
    // Parses once for all the tests here. A failure is kept in midi, so each test asserts ok
    // first.
    static void SetUpTestSuite() { midi = parseMidi(readFile("402.mid")); }
    static MidiFile midi;
    // The player loops straight from the last event back to the first.
    static std::uint64_t lastEventTick() {
        std::uint64_t t = 0;
        // Leaves out other meta events and SysEx, so a later end-of-track mark doesn't move the
        // loop point.
        for (const MidiEvent& e : midi.events)
            if (isChannel(e) || isTempo(e)) t = std::max(t, e.tick);
        return t;
    }
};
MidiFile Music::midi;

TEST_F(Music, IsOneTrackOfFormatZeroAt480TicksPerQuarter) {
    ASSERT_TRUE(midi.ok) << midi.error;
    EXPECT_EQ(midi.format, 0);
    EXPECT_EQ(midi.tracks, 1);
    EXPECT_EQ(midi.division, 480);
}

TEST_F(Music, HoldsTheEventsThePlayerStreamsAndTheOnesItSkips) {
    ASSERT_TRUE(midi.ok) << midi.error;
    std::size_t streamed = 0;
    bool gmReset = false, trackName = false;
    for (const MidiEvent& e : midi.events) {
        if (isChannel(e) || isTempo(e)) ++streamed;
        // The data starts after the length, so it lacks the leading 0xF0 but includes the closing
        // 0xF7.
        if (e.status == 0xF0 && e.data == Bytes{0x7E, 0x7F, 0x09, 0x01, 0xF7}) gmReset = true;
        if (e.status == 0xFF && e.type == 0x03 && !e.data.empty()) trackName = true;
    }
    EXPECT_GE(streamed, 3500u);
    EXPECT_LE(streamed, 4600u);
    EXPECT_TRUE(gmReset) << "GM system-on SysEx";
    EXPECT_TRUE(trackName);
}

TEST_F(Music, SetsTempoAndInstrumentsBeforeTheFirstNote) {
    ASSERT_TRUE(midi.ok) << midi.error;
    const auto firstNote = std::find_if(midi.events.begin(), midi.events.end(), isNoteOn);
    ASSERT_NE(firstNote, midi.events.end());
    EXPECT_TRUE(std::any_of(midi.events.begin(), firstNote, isTempo))
        << "a tempo event at the start";
    std::map<int, bool> programmed;
    for (auto it = midi.events.begin(); it != firstNote; ++it)
        if ((it->status >> 4) == 0xC) programmed[it->status & 0x0F] = true;
    bool drums = false;
    for (const MidiEvent& e : midi.events) {
        if (!isNoteOn(e)) continue;
        // A channel not seen before the first note is inserted as false and fails. A program
        // change after that note doesn't count, even if the channel itself starts later.
        EXPECT_TRUE(programmed[e.status & 0x0F])
            << "channel " << (e.status & 0x0F) + 1 << " has no program";
        drums = drums || (e.status & 0x0F) == 9;
    }
    EXPECT_TRUE(drums) << "drums play on channel 10";
}

TEST_F(Music, LastsTwoToThreeMinutesByItsTempoMap) {
    ASSERT_TRUE(midi.ok) << midi.error;
    double seconds = 0, usPerQuarter = 500000;  // MIDI default until the first tempo event
    std::uint64_t at = 0;
    for (const MidiEvent& e : midi.events) {
        // The gap before an event runs at the old tempo, so time is added before the tempo
        // changes. At the default, 480 ticks add 0.5 s.
        seconds += double(e.tick - at) * usPerQuarter / 1e6 / midi.division;
        at = e.tick;
        if (isTempo(e)) usPerQuarter = e.data[0] << 16 | e.data[1] << 8 | e.data[2];
    }
    EXPECT_GE(seconds, 120.0);
    EXPECT_LE(seconds, 180.0);
}

TEST_F(Music, LoopsCleanlyFromItsLastEventIntoItsFirst) {
    ASSERT_TRUE(midi.ok) << midi.error;
    // Every note is released by the loop point, none hangs over into the restart.
    std::map<int, int> sounding;
    for (const MidiEvent& e : midi.events) {
        if (!isChannel(e)) continue;
        // Channel in the high byte, note number in the low: note 36 on channel index 9 becomes
        // 0x0924.
        const int key = (e.status & 0x0F) << 8 | e.data[0];
        if (isNoteOn(e)) ++sounding[key];
        if (isNoteOff(e)) --sounding[key];
        EXPECT_GE(sounding[key], 0) << "note off without note on at tick " << e.tick;
    }
    for (const auto& [key, count] : sounding)
        EXPECT_EQ(count, 0) << "channel/key " << key << " left sounding";
    // Every channel's pitch bend is back at the centre, so the restart is in tune.
    std::map<int, int> bend;
    // Joins two 7-bit halves, low one first: 0x00 and 0x40 give 64 * 128 = 8192, the centre. Later
    // events overwrite earlier ones, so the final bend remains.
    for (const MidiEvent& e : midi.events)
        if ((e.status >> 4) == 0xE) bend[e.status & 0x0F] = e.data[0] | e.data[1] << 7;
    for (const auto& [channel, value] : bend)
        EXPECT_EQ(value, 8192) << "channel " << channel + 1 << " left bent";
    // The restart falls on a bar line (4/4), so the beat goes on across the loop.
    EXPECT_EQ(lastEventTick() % (4u * midi.division), 0u);
    // Nothing in the first bar lasts longer than a half note.
    std::map<int, std::uint64_t> started;
    // At 480 ticks per quarter, notes starting before tick 1920 may last at most 960. Other
    // channel events pass through without effect.
    for (const MidiEvent& e : midi.events) {
        if (!isChannel(e)) continue;
        const int key = (e.status & 0x0F) << 8 | e.data[0];
        if (isNoteOn(e)) started[key] = e.tick;
        if (isNoteOff(e) && started.count(key) && started[key] < 4u * midi.division) {
            EXPECT_LE(e.tick - started[key], 2u * midi.division) << "long note in the first bar";
        }
    }
}

}  // namespace
