#pragma once
// The sound output on waveOut: 16-bit stereo PCM at the mixer's rate, four buffers of
// 20 ms kept queued by a thread of its own that refills each one as the device returns it.
// No device (or none that opens): open fails and the program runs silently.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/AudioOutput.h"

namespace zavelle::platform::win32 {

class WaveOutAudio : public AudioOutput {
  public:
    static constexpr int kBuffers = 4;
    static constexpr std::uint32_t kBufferMs = 20;

    WaveOutAudio() = default;
    ~WaveOutAudio() override;
    WaveOutAudio(const WaveOutAudio&) = delete;
    WaveOutAudio& operator=(const WaveOutAudio&) = delete;

    // Whether the device opened goes to the event log.
    void setLogging(bool on) { logging_ = on; }

    bool open(AudioRenderer& renderer, std::uint32_t sampleRate) override;
    void close() override;

  private:
    bool openDevice(AudioRenderer& renderer, std::uint32_t sampleRate);
    void run();

    AudioRenderer* renderer_ = nullptr;
    void* device_ = nullptr;  // HWAVEOUT
    void* event_ = nullptr;   // HANDLE, signalled as buffers come back
    std::vector<std::vector<std::int16_t>> samples_;
    std::vector<std::vector<std::uint8_t>> headers_;  // WAVEHDR storage
    std::thread thread_;
    std::atomic<bool> running_{false};
    bool logging_ = false;
};

}  // namespace zavelle::platform::win32
