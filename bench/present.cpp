// Presenting the 440 x 330 back buffer at 1 x: the palette conversion alone (headless), and
// conversion plus paint into a real GTK window when a display is there (the whole way to
// the X server: each iteration ends with a round trip, and counts only if it was painted).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "engine/Image.h"
#include "engine/Palette.h"
#include "ui/MainWindow.h"
#include "platform/Services.h"
#include "platform/headless/HeadlessWindow.h"
#ifdef ZAVELLE_PRESENT_GTK
#include "platform/gtk/DesktopBackend.h"
#endif

namespace {

using namespace zavelle;

// A picture with every palette index in use, changed a little every frame.
void drawFrame(engine::Image& surface, std::uint32_t frame) {
    for (std::int32_t y = 0; y < surface.height; ++y) {
        std::uint8_t* row = surface.row(y);
        for (std::int32_t x = 0; x < surface.width; ++x)
            row[x] = static_cast<std::uint8_t>((x * 7 + y * 3 + frame) & 0xFF);
    }
}

engine::Palette& benchPalette() {
    static engine::Palette palette = [] {
        engine::Palette p;
        p.gradient(0, 256, 0, 0, 0, 255, 200, 100);
        return p;
    }();
    return palette;
}

void BM_PresentHeadless(benchmark::State& state) {
    platform::headless::HeadlessWindow system;
    engine::Image surface;
    ui::MainWindow window(&system, &surface, nullptr, "Zavelle");
    window.createBackBuffer(440, 330);
    window.panel.layout(441, 2, 130);
    window.create();
    window.setPalette(&benchPalette());
    std::uint32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drawFrame(surface, ++frame);
        state.ResumeTiming();
        window.present();
    }
    benchmark::DoNotOptimize(system.lastFrame().data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentHeadless)->Unit(benchmark::kMicrosecond);

#ifdef ZAVELLE_PRESENT_GTK
platform::gtk::DesktopBackend* desktop() {
    static platform::gtk::DesktopBackend* backend = [] {
        auto* b = new platform::gtk::DesktopBackend;
        int argc = 1;
        static char name[] = "bench_present";
        static char* args[] = {name, nullptr};
        char** argv = args;
        if (!b->start(argc, argv)) {
            delete b;
            return static_cast<platform::gtk::DesktopBackend*>(nullptr);
        }
        return b;
    }();
    return backend;
}

// The toolkit window is made once per process: one MainWindow serves every run.
struct DesktopWindow {
    engine::Image surface;
    ui::MainWindow window{platform::services().windows, &surface, nullptr, "Zavelle"};
    DesktopWindow(platform::gtk::DesktopBackend& backend) {
        window.createBackBuffer(440, 330);
        window.panel.layout(441, 2, 130);
        window.create();
        window.setPalette(&benchPalette());
        // Let the window come up before measuring.
        for (int i = 0; i < 50; ++i) {
            window.pumpMessages();
            backend.sync();
        }
    }
};

void BM_PresentDesktop(benchmark::State& state) {
    platform::gtk::DesktopBackend* backend = desktop();
    if (!backend) {
        state.SkipWithError("no display");
        return;
    }
    static DesktopWindow shown(*backend);
    engine::Image& surface = shown.surface;
    ui::MainWindow& window = shown.window;
    std::uint32_t frame = 0;
    const std::uint64_t paintsBefore = backend->paintCount();
    for (auto _ : state) {
        state.PauseTiming();
        drawFrame(surface, ++frame);
        state.ResumeTiming();
        window.present();
        window.pumpMessages();
        backend->sync();
    }
    const std::uint64_t painted = backend->paintCount() - paintsBefore;
    state.counters["painted_share"] =
        static_cast<double>(painted) / static_cast<double>(state.iterations());
    if (painted * 10 < static_cast<std::uint64_t>(state.iterations()) * 9)
        state.SkipWithError("frames were not painted");
}
BENCHMARK(BM_PresentDesktop)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
