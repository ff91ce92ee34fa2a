/*
 * Plays the renderer's sound through waveOut from a dedicated thread. Opening prepares the buffers
 * and marks them all done, so the thread's first pass fills and queues them; after that a buffer's
 * done flag tells the thread to render into it again. Closing stops the thread before it resets
 * the device, since both use the same headers.
 */
#include "platform/win32/WaveOutAudio.h"

// windows.h first: the others use its types.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include "platform/eventlog/EventLog.h"
#include "platform/win32/SerialLog.h"

namespace zavelle::platform::win32 {

namespace {
WAVEHDR* headerAt(std::vector<std::uint8_t>& storage) {
    return reinterpret_cast<WAVEHDR*>(storage.data());
}
}  // namespace

WaveOutAudio::~WaveOutAudio() { close(); }

bool WaveOutAudio::open(AudioRenderer& renderer, std::uint32_t sampleRate) {
    // A second open keeps the current renderer and rate and ignores the new ones.
    if (device_) return true;
    const bool opened = openDevice(renderer, sampleRate);
    if (logging_)
        writeLog(eventlog::LogEntry("audio_output").add("device", "waveOut").add("ok", opened));
    return opened;
}

bool WaveOutAudio::openDevice(AudioRenderer& renderer, std::uint32_t sampleRate) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = sampleRate * 4;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event) return false;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        CloseHandle(event);
        return false;
    }
    renderer_ = &renderer;
    device_ = device;
    event_ = event;
    // At 44100 Hz this is 882 frames: 1764 samples, 3528 bytes. Fractions are dropped, so 11025 Hz
    // gives 220.
    const std::size_t frames = sampleRate * kBufferMs / 1000;
    samples_.assign(kBuffers, std::vector<std::int16_t>(frames * 2, 0));
    headers_.assign(kBuffers, std::vector<std::uint8_t>(sizeof(WAVEHDR), 0));
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR* h = headerAt(headers_[static_cast<std::size_t>(i)]);
        h->lpData = reinterpret_cast<LPSTR>(samples_[static_cast<std::size_t>(i)].data());
        h->dwBufferLength = static_cast<DWORD>(frames * 4);
        waveOutPrepareHeader(device, h, sizeof(WAVEHDR));
        h->dwFlags |= WHDR_DONE;  // free: the thread fills it first
    }
    // Set before the thread starts, or run could see false and leave at once.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void WaveOutAudio::run() {
    auto* device = static_cast<HWAVEOUT>(device_);
    while (running_) {
        for (auto& storage : headers_) {
            WAVEHDR* h = headerAt(storage);
            if (!(h->dwFlags & WHDR_DONE) || !running_) continue;
            // Cleared before queueing: done afterwards, it could wipe the device's own mark and
            // the buffer would never be refilled.
            h->dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            renderer_->render(reinterpret_cast<std::int16_t*>(h->lpData), h->dwBufferLength / 4);
            waveOutWrite(device, h, sizeof(WAVEHDR));
        }
        // The event resets itself and several returns may merge into one signal, which is why each
        // wake scans all headers.
        WaitForSingleObject(static_cast<HANDLE>(event_), 100);
    }
}

void WaveOutAudio::close() {
    if (!device_) return;
    running_ = false;
    SetEvent(static_cast<HANDLE>(event_));
    if (thread_.joinable()) thread_.join();  // no render call after this
    auto* device = static_cast<HWAVEOUT>(device_);
    // Hands back buffers still queued; waveOutUnprepareHeader refuses those, and their memory is
    // freed below.
    waveOutReset(device);
    for (auto& storage : headers_)
        waveOutUnprepareHeader(device, headerAt(storage), sizeof(WAVEHDR));
    waveOutClose(device);
    CloseHandle(static_cast<HANDLE>(event_));
    device_ = nullptr;
    event_ = nullptr;
    renderer_ = nullptr;
    headers_.clear();
    samples_.clear();
}

}  // namespace zavelle::platform::win32
