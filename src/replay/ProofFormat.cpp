/*
 * Turns a Proof into bytes and back, and holds the small calculations that recording and replaying
 * share. writeProof sends the fields through a Writer in a fixed order and closes with a CRC-32 of
 * what came before. readProof checks the size, the first bytes and that checksum, then walks the
 * same order with a Reader, so a change to one of the two needs the same change in the other.
 * Lists that rise by pass or frame are stored as gaps, and readRising and writeRising must agree
 * on which number is expected next. The first failed read sets the error text and ends the
 * reading.
 */
#include "replay/ProofFormat.h"

#include <algorithm>
#include <array>

#ifndef ZAVELLE_BUILD_ID
// The fallback for builds that define no id. An id of their own should be printable ASCII of at
// most 64 characters: writeProof cuts a longer one, and readProof refuses other characters.
#define ZAVELLE_BUILD_ID "zavelle"
#endif

namespace zavelle::replay {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'Z', 'V', 'P', 'F'};

// Appends to `out` with the low byte first, whatever the machine's own byte order. `out` is public
// because writeProof takes the checksum of it and then moves it away.
class Writer {
  public:
    void byte(std::uint8_t b) { out.push_back(b); }
    void u16(std::uint16_t v) {
        byte(static_cast<std::uint8_t>(v));
        byte(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Seven bits a byte, the lowest first; the high bit says that another byte follows. 300
    // becomes AC 02: the low seven bits 2C with the high bit set, then 300 >> 7 = 2. Values below
    // 128 take one byte, the largest take five.
    void varint(std::uint32_t v) {
        while (v >= 0x80) {
            byte(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        byte(static_cast<std::uint8_t>(v));
    }
    std::vector<std::uint8_t> out;
};

// Walks the bytes once from front to back. Each larger read is built on byte(), so the bounds
// check stands in one place. A read that fails may leave its value half filled, and callers must
// stop at the first false. The error string is held by reference and has to outlive the reader.
class Reader {
  public:
    Reader(std::span<const std::uint8_t> bytes, std::string& error)
        : bytes_(bytes), error_(error) {}

    // Each read sets `section` into the error when the bytes end too early.
    bool byte(std::uint8_t& v, const char* section) {
        if (at_ >= bytes_.size()) return truncated(section);
        v = bytes_[at_++];
        return true;
    }
    bool u16(std::uint16_t& v, const char* section) {
        std::uint8_t a = 0, b = 0;
        if (!byte(a, section) || !byte(b, section)) return false;
        v = static_cast<std::uint16_t>(a | (b << 8));
        return true;
    }
    bool u32(std::uint32_t& v, const char* section) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            if (!byte(b, section)) return false;
            v |= static_cast<std::uint32_t>(b) << (8 * i);
        }
        return true;
    }
    bool varint(std::uint32_t& v, const char* section) {
        v = 0;
        // Five bytes at most, at shifts 0, 7, 14, 21 and 28.
        for (int shift = 0; shift < 35; shift += 7) {
            std::uint8_t b = 0;
            if (!byte(b, section)) return false;
            const std::uint32_t part = b & 0x7F;
            // The fifth byte has room for only 32 - 28 = 4 bits; a larger part would lose its top
            // bits in the shift. The largest number, 0xFFFFFFFF, is FF FF FF FF 0F.
            if (shift == 28 && part > 0x0F)
                return fail(std::string("a number in the ") + section + " is larger than 32 bits");
            v |= part << shift;
            if ((b & 0x80) == 0) return true;
        }
        return fail(std::string("a number in the ") + section + " is longer than 5 bytes");
    }
    // Returns false so that a caller can set the error and leave in one statement.
    bool fail(std::string text) {
        error_ = std::move(text);
        return false;
    }
    // Cannot wrap below zero: at_ moves only in byte(), after the bounds check.
    std::size_t left() const { return bytes_.size() - at_; }

  private:
    bool truncated(const char* section) {
        return fail(std::string("the proof is cut off (in the ") + section + ")");
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    std::string& error_;
};

// A count of entries of at least `minBytes` bytes each: never more than the bytes left.
bool readCount(Reader& r, std::uint32_t& count, std::size_t minBytes, const char* section) {
    if (!r.varint(count, section)) return false;
    // The product is taken in 64 bits, so a huge count cannot wrap to a small one. With 10 bytes
    // left and 4 bytes an entry, a count of 3 needs 12 and is refused before anything is allocated
    // for it.
    if (static_cast<std::uint64_t>(count) * minBytes > r.left())
        return r.fail(std::string("the proof is cut off (the ") + section +
                      " claim more entries than its bytes hold)");
    return true;
}

// A rising list (a count, then entries of at least `minBytes` bytes): each entry's pass or
// frame, below `limit`, is the gap from the one expected next (0 first, then the number
// after the entry's). `readRest(number, entry, next)` reads the rest of the entry and may
// move `next` on.
template <typename Entry, typename ReadRest>
bool readRising(Reader& r, std::uint32_t limit, std::size_t minBytes, const char* section,
                std::vector<Entry>& out, ReadRest readRest) {
    // Frames 0, 5 and 6 are stored as the gaps 0, 4 and 0, since after 0 the frame 1 is expected
    // and after 5 the frame 6. A gap cannot be negative, so the list that comes out is strictly
    // rising and free of duplicates.
    std::uint32_t count = 0;
    if (!readCount(r, count, minBytes, section)) return false;
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t delta = 0;
        if (!r.varint(delta, section)) return false;
        // In 64 bits, so that a large gap cannot wrap round to a number below the limit.
        const std::uint64_t number = static_cast<std::uint64_t>(next) + delta;
        if (number >= limit)
            return r.fail(std::string("the ") + section +
                          " name a pass or frame beyond the proof's end");
        // Set before readRest runs, so that a pause can replace it with a later number. The + 1
        // cannot overflow, as the number is below a 32-bit limit.
        next = static_cast<std::uint32_t>(number) + 1;
        Entry entry{};
        if (!readRest(static_cast<std::uint32_t>(number), entry, next)) return false;
        out.push_back(entry);
    }
    return true;
}

// These overloads give writeRising the number at which an entry starts. The last one is for the
// registrations, whose entries are plain pass numbers.
std::uint32_t numberOf(const Proof::ClockStep& step) { return step.frame; }
std::uint32_t numberOf(const Proof::Command& command) { return command.pass; }
std::uint32_t numberOf(const Proof::Pause& pause) { return pause.firstPass; }
std::uint32_t numberOf(std::uint32_t pass) { return pass; }

// The writer's side: `writeRest(entry)` writes what follows the gap and returns the entry's
// own number, or (a pause) the last number it covers.
template <typename Entry, typename WriteRest>
void writeRising(Writer& w, const std::vector<Entry>& list, WriteRest writeRest) {
    w.varint(static_cast<std::uint32_t>(list.size()));
    std::uint32_t next = 0;
    for (const Entry& entry : list) {
        // The list must already be strictly rising, and pauses must leave room for the resume
        // between them, or this subtraction wraps. Pauses of 3 passes from pass 10 and 1 pass from
        // pass 20 give the gaps 10 and 6: the first returns 13, so 14 is expected next.
        const std::uint32_t number = numberOf(entry);
        w.varint(number - next);
        next = writeRest(entry) + 1;
    }
}

}  // namespace

const char* buildId() { return ZAVELLE_BUILD_ID; }

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    // Built once, on the first call: entry i is the effect of shifting the byte i through the
    // polynomial, bit by bit, so that the loop below can take a whole byte at a time.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Recorder and Replay both go through here, so their hashes can be compared directly. With the
// same game hash, two different best scores give different results: the xor and the multiplication
// by an odd number modulo 2^32 are both reversible.
std::uint32_t passHash(std::uint32_t gameHash, std::int32_t bestScore) {
    return (gameHash ^ static_cast<std::uint32_t>(bestScore)) * 16777619u;
}

std::uint64_t playTimeBeforeReseed(const Proof& p) {
    if (!p.reseed) return 0;
    // Counts the frames before the seed as if all took 40 ms, then corrects the listed ones. With
    // the seed after 100 frames and one step of 140 ms among them, 4000 becomes 4000 - 40 + 140 =
    // 4100. The skipped time is taken off last and stops at 0.
    std::uint64_t ms = std::uint64_t{kUsualStepMs} * p.reseed->frame;
    for (const Proof::ClockStep& step : p.clockSteps) {
        // The steps rise by frame, so no later one can count either.
        if (step.frame >= p.reseed->frame) break;
        ms = ms - kUsualStepMs + step.stepMs;
    }
    // A resume in the pass of the seed or before it skipped its time in a frame before it.
    for (const Proof::Pause& pause : p.pauses)
        if (pause.firstPass + pause.passes <= p.reseed->pass)
            ms -= std::min<std::uint64_t>(ms, pause.skippedMs);
    return ms;
}

std::vector<std::uint8_t> writeProof(const Proof& p) {
    Writer w;
    for (std::uint8_t b : kMagic) w.byte(b);
    // The version alone tells the reader whether a ticket section follows the header, so it must
    // depend on the same condition as that section below.
    w.u16(p.reseed ? kTicketFormatVersion : kFormatVersion);
    w.u16(p.rulesVersion);
    // Cut to the limit so that the length fits its single byte and the reader accepts it.
    const std::size_t idLength =
        p.buildId.size() < kMaxBuildIdLength ? p.buildId.size() : kMaxBuildIdLength;
    w.byte(static_cast<std::uint8_t>(idLength));
    for (std::size_t i = 0; i < idLength; ++i) w.byte(static_cast<std::uint8_t>(p.buildId[i]));
    w.u32(p.seed);
    w.varint(p.passes);
    w.varint(p.frames);
    // A negative score is written as 0, because the varint holds unsigned numbers.
    w.varint(static_cast<std::uint32_t>(p.bestScore < 0 ? 0 : p.bestScore));
    w.varint(p.bestPass);
    if (p.reseed) {
        const std::string& ticket = p.reseed->ticket;
        const std::size_t length =
            ticket.size() < kMaxTicketLength ? ticket.size() : kMaxTicketLength;
        w.byte(static_cast<std::uint8_t>(length));
        for (std::size_t i = 0; i < length; ++i) w.byte(static_cast<std::uint8_t>(ticket[i]));
        w.varint(p.reseed->pass);
        w.varint(p.reseed->frame);
        w.u32(p.reseed->seed);
    }

    w.varint(static_cast<std::uint32_t>(p.keyRuns.size()));
    for (const Proof::KeyRun& run : p.keyRuns) {
        // The number of answer bytes is not stored but follows from the reads, rounded up: 10
        // reads take 2 bytes, none take no byte.
        w.varint(run.passes);
        w.byte(run.reads);
        // A run of more reads than a proof holds is written as it stands (the reader refuses
        // it); its answers beyond the 64th read are none.
        for (int i = 0; i < (run.reads + 7) / 8; ++i)
            w.byte(i < 8 ? static_cast<std::uint8_t>(run.answers >> (8 * i)) : 0);
    }
    // The lambdas here must write the fields in the order in which readProof's lambdas read them.
    writeRising(w, p.clockSteps, [&](const Proof::ClockStep& step) {
        w.varint(step.stepMs);
        return step.frame;
    });
    writeRising(w, p.commands, [&](const Proof::Command& command) {
        w.varint(command.id);
        return command.pass;
    });
    writeRising(w, p.pauses, [&](const Proof::Pause& pause) {
        w.varint(pause.passes);
        w.varint(pause.skippedMs);
        return pause.firstPass + pause.passes;  // the next is expected after the resume
    });
    writeRising(w, p.registrations, [](std::uint32_t pass) { return pass; });
    w.varint(static_cast<std::uint32_t>(p.hashes.size()));
    for (std::uint32_t hash : p.hashes) w.u32(hash);
    // The checksum is computed before its own four bytes are appended, so it covers everything up
    // to here.
    w.u32(crc32(w.out));
    // A member of a local object is not moved on return by itself; without std::move the bytes
    // would be copied.
    return std::move(w.out);
}

// Looks at six bytes and checks neither the checksum nor whether the version is a known one, so a
// result other than 0 does not mean that readProof will accept the proof.
std::uint16_t proofFormatVersion(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kMagic.size() + 2 ||
        !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
        return 0;
    return static_cast<std::uint16_t>(bytes[kMagic.size()] | bytes[kMagic.size() + 1] << 8);
}

bool readProof(std::span<const std::uint8_t> bytes, const ProofLimits& limits, Proof& p,
               std::string& error) {
    // Cleared first, because the lists and strings below are filled by appending.
    p = Proof{};
    if (bytes.size() > limits.maxBytes) {
        error = "the proof is " + std::to_string(bytes.size()) + " bytes, more than the limit of " +
                std::to_string(limits.maxBytes);
        return false;
    }
    // Four first bytes and four of checksum are the least that the splitting below needs.
    if (bytes.size() < kMagic.size() + 4 ||
        !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        error = "this is not a proof of a score (its first bytes are wrong)";
        return false;
    }
    const std::span<const std::uint8_t> body = bytes.first(bytes.size() - 4);
    const std::span<const std::uint8_t> tail = bytes.last(4);
    // The top byte is widened to unsigned before its shift: from 0x80 on, it would not fit a
    // signed int at bit 24.
    const std::uint32_t stored = static_cast<std::uint32_t>(tail[0]) | (tail[1] << 8) |
                                 (tail[2] << 16) | (static_cast<std::uint32_t>(tail[3]) << 24);
    if (crc32(body) != stored) {
        error = "the proof is damaged or cut off (its checksum does not match)";
        return false;
    }

    // The body ends before the checksum, so the reader cannot take those four bytes for content.
    Reader r(body.subspan(kMagic.size()), error);
    std::uint16_t format = 0;
    if (!r.u16(format, "header")) return false;
    if (format != kFormatVersion && format != kTicketFormatVersion)
        return r.fail("the proof's format version is " + std::to_string(format) +
                      "; this reader knows versions " + std::to_string(kFormatVersion) + " and " +
                      std::to_string(kTicketFormatVersion));
    std::uint8_t idLength = 0;
    if (!r.u16(p.rulesVersion, "header") || !r.byte(idLength, "header")) return false;
    if (idLength > kMaxBuildIdLength) return r.fail("the build id is longer than 64 bytes");
    for (int i = 0; i < idLength; ++i) {
        std::uint8_t c = 0;
        if (!r.byte(c, "header")) return false;
        if (c < 0x20 || c > 0x7E)
            return r.fail("the build id holds a character that is not printable");
        p.buildId.push_back(static_cast<char>(c));
    }
    std::uint32_t best = 0;
    if (!r.u32(p.seed, "header") || !r.varint(p.passes, "header") ||
        !r.varint(p.frames, "header") || !r.varint(best, "header") ||
        !r.varint(p.bestPass, "header"))
        return false;
    if (p.passes > limits.maxPasses)
        return r.fail("the proof claims " + std::to_string(p.passes) +
                      " passes, more than the limit of " + std::to_string(limits.maxPasses));
    // A pass runs at most two frames: its own, and one more when a new best is shown. The product
    // is in 64 bits so that it cannot wrap.
    if (p.frames > 2ull * p.passes)
        return r.fail("the proof claims more frames than its passes can run");
    if (best > 0x7FFFFFFF) return r.fail("the claimed score is out of range");
    p.bestScore = static_cast<std::int32_t>(best);
    // A score of 0 means that there is no best, and its pass must then be 0 too.
    if (p.bestScore > 0 ? p.bestPass >= p.passes : p.bestPass != 0)
        return r.fail("the claimed best pass lies outside the proof");
    if (format == kTicketFormatVersion) {
        Proof::Reseed reseed;
        std::uint8_t length = 0;
        if (!r.byte(length, "ticket")) return false;
        if (length == 0 || length > kMaxTicketLength)
            return r.fail("the ticket is empty or longer than 200 bytes");
        for (int i = 0; i < length; ++i) {
            std::uint8_t c = 0;
            if (!r.byte(c, "ticket")) return false;
            // Unlike the build id, a ticket may hold no space either.
            if (c <= 0x20 || c > 0x7E)
                return r.fail("the ticket holds a character that is not printable");
            reseed.ticket.push_back(static_cast<char>(c));
        }
        if (!r.varint(reseed.pass, "ticket") || !r.varint(reseed.frame, "ticket") ||
            !r.u32(reseed.seed, "ticket"))
            return false;
        // The pass is an index and must be below the count. The frame is the number of frames run
        // before the seed, so it may equal the total.
        if (reseed.pass >= p.passes || reseed.frame > p.frames)
            return r.fail("the ticket's seed is applied beyond the proof's end");
        p.reseed = std::move(reseed);
    }

    std::uint32_t count = 0;
    if (!readCount(r, count, 2, "key runs")) return false;
    std::uint64_t covered = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        Proof::KeyRun run;
        if (!r.varint(run.passes, "key runs") || !r.byte(run.reads, "key runs")) return false;
        if (run.passes == 0) return r.fail("a key run covers no pass");
        if (run.reads > kMaxKeyReadsPerPass)
            return r.fail("a key run claims more than 64 key reads in one pass");
        for (int b = 0; b < (run.reads + 7) / 8; ++b) {
            std::uint8_t v = 0;
            if (!r.byte(v, "key runs")) return false;
            run.answers |= static_cast<std::uint64_t>(v) << (8 * b);
        }
        // Bits above the reads would be answers to nothing. With 3 reads, 0x0B leaves 1 after the
        // shift and is refused. At 64 reads there are no spare bits, and a shift by 64 would be
        // undefined.
        if (run.reads < 64 && (run.answers >> run.reads) != 0)
            return r.fail("a key run sets answers beyond its reads");
        covered += run.passes;
        // Checked at every run rather than at the end, so a bad proof stops early.
        if (covered > p.passes) return r.fail("the key runs cover more passes than the proof has");
        p.keyRuns.push_back(run);
    }
    // Replay::passes steps from run to run without a bounds check and relies on this exact cover.
    if (covered != p.passes) return r.fail("the key runs cover fewer passes than the proof has");

    if (!readRising(r, p.frames, 2, "clock steps", p.clockSteps,
                    [&](std::uint32_t frame, Proof::ClockStep& step, std::uint32_t&) {
                        step.frame = frame;
                        return r.varint(step.stepMs, "clock steps");
                    }))
        return false;
    if (!readRising(r, p.passes, 2, "commands", p.commands,
                    [&](std::uint32_t pass, Proof::Command& command, std::uint32_t&) {
                        std::uint32_t id = 0;
                        if (!r.varint(id, "commands")) return false;
                        // 0 stands for "no command" in the replay, and a larger id would be cut by
                        // the cast to 16 bits.
                        if (id == 0 || id > 0xFFFF) return r.fail("a command id is out of range");
                        command = {pass, static_cast<std::uint16_t>(id)};
                        return true;
                    }))
        return false;
    if (!readRising(r, p.passes, 3, "pauses", p.pauses,
                    [&](std::uint32_t pass, Proof::Pause& pause, std::uint32_t& next) {
                        pause.firstPass = pass;
                        if (!r.varint(pause.passes, "pauses") ||
                            !r.varint(pause.skippedMs, "pauses"))
                            return false;
                        // Written as a subtraction because firstPass + passes could overflow,
                        // while firstPass is already known to be below p.passes.
                        if (pause.passes == 0 || pause.passes > p.passes - pause.firstPass)
                            return r.fail("a pause covers no pass or runs beyond the proof's end");
                        // The pass right after a pause is the resume, so another pause can start
                        // one pass later at the earliest: 3 passes from pass 10 resume in 13, and
                        // 14 is expected next.
                        next = pause.firstPass + pause.passes + 1;
                        return true;
                    }))
        return false;
    if (!readRising(r, p.passes, 1, "registrations", p.registrations,
                    [](std::uint32_t pass, std::uint32_t& entry, std::uint32_t&) {
                        entry = pass;
                        return true;
                    }))
        return false;
    if (!readCount(r, count, 4, "hashes")) return false;
    // 60 passes need 2 hashes. 50 passes may have 2, or just 1 if the proof was taken while the
    // 50th pass was still under way, since a hash is added when a pass ends.
    const std::uint32_t whole = p.passes / kHashInterval;
    if (!(count == whole || (p.passes % kHashInterval == 0 && whole > 0 && count == whole - 1)))
        return r.fail("the proof holds " + std::to_string(count) + " state hashes for " +
                      std::to_string(p.passes) + " passes (one every 25 expected)");
    p.hashes.resize(count);
    for (std::uint32_t& hash : p.hashes)
        if (!r.u32(hash, "hashes")) return false;
    // The sections have to use up the body exactly, so extra bytes are refused even under a
    // matching checksum.
    if (r.left() != 0) return r.fail("the proof has bytes after its end");
    return true;
}

}  // namespace zavelle::replay
