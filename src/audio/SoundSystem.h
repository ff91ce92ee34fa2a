#pragma once
// Seam: the sound output. A mixer of static buffers (duplicates share one copy of the
// data; volume and pan per buffer; status; looping play; stop) and the simple one-sound
// player that the effects fall back to when the mixer cannot be set up.
#include <cstdint>

namespace zavelle::audio {

// The PCM fields of a "fmt " chunk, as they stand in the file.
struct WaveFormat {
    std::uint16_t formatTag = 0;  // 1: integer PCM
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

// Status bits of a buffer.
inline constexpr std::uint32_t kSoundPlaying = 0x1;
inline constexpr std::uint32_t kSoundLost = 0x2;
inline constexpr std::uint32_t kSoundLooping = 0x4;

// Volume in hundredths of a decibel (0 full, -10000 silent); pan from -10000 (left only)
// through 0 (centre) to 10000 (right only).
inline constexpr std::int32_t kVolumeMin = -10000;
inline constexpr std::int32_t kVolumeMax = 0;
inline constexpr std::int32_t kPanLeft = -10000;
inline constexpr std::int32_t kPanRight = 10000;

class SoundBuffer {
  public:
    virtual ~SoundBuffer() = default;
    // Write access to `bytes` bytes from `offset`: up to two regions (the second when the
    // range wraps past the end). False when the range does not fit or the buffer is lost.
    virtual bool lock(std::uint32_t offset, std::uint32_t bytes, std::uint8_t** first,
                      std::uint32_t* firstBytes, std::uint8_t** second,
                      std::uint32_t* secondBytes) = 0;
    virtual bool unlock() = 0;
    // kSoundPlaying / kSoundLooping / kSoundLost bits.
    virtual bool getStatus(std::uint32_t* status) = 0;
    // Makes a lost buffer usable again; its contents are kept.
    virtual bool restore() = 0;
    virtual bool setVolume(std::int32_t volume) = 0;
    virtual bool setPan(std::int32_t pan) = 0;
    // Plays from the current position; a one-shot stops at the end and rewinds to 0.
    virtual bool play(bool looping) = 0;
    // Stops where it is (no rewind).
    virtual bool stop() = 0;
};

class SoundSystem {
  public:
    virtual ~SoundSystem() = default;
    // Opens the mixer's output once the program's window exists; false when there is no
    // device (the program then runs on the simple player). `window` is only the signal.
    virtual bool openMixer(const void* window) = 0;
    virtual bool mixerOpen() const = 0;
    // A static buffer of `bytes` bytes in `format`; null when refused (no open mixer,
    // format the mixer cannot play, no bytes).
    virtual SoundBuffer* createBuffer(const WaveFormat& format, std::uint32_t bytes) = 0;
    // A new buffer sharing the data of `source`, with its own position, volume and pan.
    virtual SoundBuffer* duplicateBuffer(SoundBuffer* source) = 0;
    // Ends a buffer from createBuffer or duplicateBuffer (the data lives while any
    // duplicate does). Closing the mixer releases every buffer still held.
    virtual void releaseBuffer(SoundBuffer* buffer) = 0;
    virtual void closeMixer() = 0;

    // The simple player: WAVE resource `resourceId` replaces whatever it plays now, looped
    // when `loop`; `resourceId` 0 silences it. False when the resource cannot be played.
    virtual bool playSound(int resourceId, bool loop) = 0;
};

}  // namespace zavelle::audio
