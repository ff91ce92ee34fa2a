#pragma once
// Small WAVE and MIDI files built in the tests, and a resource table that serves them.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Resources.h"
#include "platform/Services.h"

namespace zavelle::testing {

using Bytes = std::vector<std::uint8_t>;

// Appends by hand: g++ 12 warns falsely about vector::insert of small ranges.
inline void append(Bytes& b, const std::uint8_t* p, std::size_t n) {
    std::size_t at = b.size();
    b.resize(at + n);
    if (n) std::memcpy(b.data() + at, p, n);
}
inline void append(Bytes& b, const Bytes& more) { append(b, more.data(), more.size()); }

inline void put32le(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put16le(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32be(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void putText(Bytes& b, const char* id) {
    append(b, reinterpret_cast<const std::uint8_t*>(id), 4);
}

// One RIFF chunk: id, size, contents and the pad byte of an odd size.
inline Bytes chunk(const char* id, const Bytes& contents, std::uint32_t declaredSize = ~0u) {
    Bytes b;
    putText(b, id);
    put32le(b, declaredSize == ~0u ? static_cast<std::uint32_t>(contents.size()) : declaredSize);
    append(b, contents);
    if (contents.size() & 1) b.push_back(0);
    return b;
}

// The contents of a PCM "fmt " chunk of `size` bytes (14, 16 or 18).
inline Bytes fmtContents(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                         std::size_t size = 16) {
    Bytes b;
    put16le(b, 1);
    put16le(b, channels);
    put32le(b, rate);
    std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    put32le(b, rate * align);
    put16le(b, align);
    if (size >= 16) put16le(b, bits);
    while (b.size() < size) b.push_back(0);
    b.resize(size);
    return b;
}

// A RIFF WAVE file of the given chunks (RIFF length counted unless given).
inline Bytes riffWave(std::initializer_list<Bytes> chunks, std::uint32_t declaredLength = ~0u) {
    Bytes body;
    putText(body, "WAVE");
    for (const Bytes& c : chunks) append(body, c);
    Bytes b;
    putText(b, "RIFF");
    put32le(b, declaredLength == ~0u ? static_cast<std::uint32_t>(body.size()) : declaredLength);
    append(b, body);
    return b;
}

// A mono 8-bit PCM file of `samples`, as the game's effects are.
inline Bytes monoWave8(std::uint32_t rate, const Bytes& samples) {
    return riffWave({chunk("fmt ", fmtContents(1, rate, 8, 18)), chunk("fact", {1, 0, 0, 0}),
                     chunk("data", samples)});
}

// A standard MIDI file: header with `tracks` (counted unless given) and the division.
inline Bytes midiFile(std::initializer_list<Bytes> tracks, std::uint16_t division = 480,
                      int trackCount = -1) {
    Bytes b;
    putText(b, "MThd");
    put32be(b, 6);
    b.push_back(0);
    b.push_back(tracks.size() > 1 ? 1 : 0);
    std::uint16_t n = static_cast<std::uint16_t>(trackCount < 0 ? tracks.size() : trackCount);
    b.push_back(static_cast<std::uint8_t>(n >> 8));
    b.push_back(static_cast<std::uint8_t>(n));
    b.push_back(static_cast<std::uint8_t>(division >> 8));
    b.push_back(static_cast<std::uint8_t>(division));
    for (const Bytes& t : tracks) {
        putText(b, "MTrk");
        put32be(b, static_cast<std::uint32_t>(t.size()));
        append(b, t);
    }
    return b;
}

inline void putVarLen(Bytes& b, std::uint32_t v) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = v & 0x7F;
        v >>= 7;
    } while (v);
    while (n-- > 0) b.push_back(static_cast<std::uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

// Track bytes: a delta time and raw event bytes, one pair after another.
inline Bytes track(std::initializer_list<std::pair<std::uint32_t, Bytes>> events,
                   bool endOfTrack = true) {
    Bytes b;
    for (const auto& [delta, bytes] : events) {
        putVarLen(b, delta);
        append(b, bytes);
    }
    if (endOfTrack) append(b, Bytes{0x00, 0xFF, 0x2F, 0x00});
    return b;
}

// Resources served from memory; installed into services() for the test's lifetime.
class FakeResources : public platform::Resources {
  public:
    FakeResources() { services_->resources = this; }
    FakeResources(const FakeResources&) = delete;
    FakeResources& operator=(const FakeResources&) = delete;

    void add(platform::ResourceType type, int id, Bytes bytes) {
        blobs_[{static_cast<int>(type), id}] = std::move(bytes);
    }
    bool find(platform::ResourceType type, int id, platform::ResourceBlob& out) override {
        auto it = blobs_.find({static_cast<int>(type), id});
        if (it == blobs_.end()) return false;
        out.data = it->second.data();
        out.size = it->second.size();
        return true;
    }

  private:
    std::map<std::pair<int, int>, Bytes> blobs_;
    platform::ServicesScope services_;
};

}  // namespace zavelle::testing
