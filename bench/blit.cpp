// Composes one 440 x 330 frame (an opaque background, then 30 transparent sprites of about
// 50 x 75, a third of them clipped at an edge) with our blitter, with SDL2's RLE colour-key
// blit (8-bit to 8-bit) and, for the background, against a plain memcpy. Prints the ratios
// of the medians at the end.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/FrameSet.h"
#include "engine/Image.h"

namespace {

using zavelle::engine::Image;
constexpr int kWidth = 440, kHeight = 330;
constexpr int kSprites = 30;

std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A figure: head and body as ellipses, arms as bars, the rest transparent.
std::unique_ptr<Image> makeSprite(int w, int h, std::uint32_t seed) {
    auto image = std::make_unique<Image>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double hx = (x - w / 2.0) / (w * 0.22), hy = (y - h * 0.15) / (h * 0.14);
            const double bx = (x - w / 2.0) / (w * 0.42), by = (y - h * 0.62) / (h * 0.38);
            const bool arm = y > h * 0.35 && y < h * 0.42;
            const bool inside = hx * hx + hy * hy <= 1 || bx * bx + by * by <= 1 || arm;
            image->row(y)[x] =
                inside ? static_cast<std::uint8_t>(10 + (nextRandom(seed) % 8) + (y / 10) * 8)
                       : zavelle::engine::kTransparentIndex;
        }
    image->scanTransparency();
    return image;
}

struct Placement {
    int x, y;
};

struct Scene {
    Scene() {
        background = std::make_unique<Image>(kWidth, kHeight);
        std::uint32_t seed = 7;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                background->row(y)[x] =
                    static_cast<std::uint8_t>(10 + (x / 8 + y / 6 + nextRandom(seed) % 3) % 230);
        background->scanTransparency();
        for (int i = 0; i < kSprites; ++i) {
            auto image = makeSprite(46 + i % 9, 72 + i % 5, 100u + static_cast<std::uint32_t>(i));
            sprites.addFrame(image.release());  // builds the run table and the masks
        }
        std::uint32_t s = 99;
        for (int i = 0; i < kSprites; ++i) {
            const Image& f = *sprites.frames[static_cast<std::size_t>(i)];
            Placement p{static_cast<int>(nextRandom(s) % (kWidth - f.width)),
                        static_cast<int>(nextRandom(s) % (kHeight - f.height))};
            switch (i % 3 == 0 ? (i / 3) % 4 : -1) {  // every third sprite crosses an edge
                case 0:
                    p.x = -f.width / 3;
                    break;
                case 1:
                    p.x = kWidth - f.width * 2 / 3;
                    break;
                case 2:
                    p.y = -f.height / 3;
                    break;
                case 3:
                    p.y = kHeight - f.height / 2;
                    break;
                default:
                    break;
            }
            placements.push_back(p);
            if (i % 3 != 0) unclipped.push_back(i);
        }
        surface = std::make_unique<Image>(kWidth, kHeight);
    }
    std::unique_ptr<Image> background;
    zavelle::engine::FrameSet sprites;
    std::vector<Placement> placements;
    std::vector<int> unclipped;
    std::unique_ptr<Image> surface;
};

Scene& scene() {
    static Scene s;
    return s;
}

// The same pixels as SDL surfaces, sharing one palette so the blits are straight copies.
struct SdlScene {
    SdlScene() {
        Scene& s = scene();
        palette = SDL_AllocPalette(256);
        std::vector<SDL_Color> colours(256);
        for (int i = 0; i < 256; ++i)
            colours[static_cast<std::size_t>(i)] = {
                static_cast<Uint8>(i), static_cast<Uint8>(255 - i), static_cast<Uint8>(i * 3), 255};
        SDL_SetPaletteColors(palette, colours.data(), 0, 256);
        background = fromImage(*s.background);
        screen = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 8, SDL_PIXELFORMAT_INDEX8);
        SDL_SetSurfacePalette(screen, palette);
        for (const auto& f : s.sprites.frames) {
            SDL_Surface* sprite = fromImage(*f);
            SDL_SetColorKey(sprite, SDL_TRUE | SDL_RLEACCEL, zavelle::engine::kTransparentIndex);
            sprites.push_back(sprite);
        }
        compose(*this, false);  // the RLE encoding happens at the first blit
    }
    SDL_Surface* fromImage(const Image& image) {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 8, SDL_PIXELFORMAT_INDEX8);
        SDL_SetSurfacePalette(surface, palette);
        SDL_LockSurface(surface);
        for (int y = 0; y < image.height; ++y)
            std::memcpy(static_cast<Uint8*>(surface->pixels) + y * surface->pitch, image.row(y),
                        static_cast<std::size_t>(image.width));
        SDL_UnlockSurface(surface);
        return surface;
    }
    static void compose(SdlScene& sdl, bool unclippedOnly) {
        Scene& s = scene();
        if (!unclippedOnly) SDL_BlitSurface(sdl.background, nullptr, sdl.screen, nullptr);
        for (int i = 0; i < kSprites; ++i) {
            if (unclippedOnly && i % 3 == 0) continue;
            SDL_Rect to{s.placements[static_cast<std::size_t>(i)].x,
                        s.placements[static_cast<std::size_t>(i)].y, 0, 0};
            SDL_BlitSurface(sdl.sprites[static_cast<std::size_t>(i)], nullptr, sdl.screen, &to);
        }
    }
    SDL_Palette* palette;
    SDL_Surface* background;
    SDL_Surface* screen;
    std::vector<SDL_Surface*> sprites;
};

SdlScene& sdlScene() {
    static SdlScene s;
    return s;
}

void composeZavelle() {
    Scene& s = scene();
    s.surface->blit(*s.background, 0, 0);
    for (int i = 0; i < kSprites; ++i)
        s.surface->blit(*s.sprites.frames[static_cast<std::size_t>(i)],
                        s.placements[static_cast<std::size_t>(i)].x,
                        s.placements[static_cast<std::size_t>(i)].y);
}

void unclippedZavelle() {
    Scene& s = scene();
    for (int i : s.unclipped)
        s.surface->blit(*s.sprites.frames[static_cast<std::size_t>(i)],
                        s.placements[static_cast<std::size_t>(i)].x,
                        s.placements[static_cast<std::size_t>(i)].y);
}

void backgroundZavelle() {
    Scene& s = scene();
    s.surface->copyOpaque(*s.background, 0, 0);
}

void backgroundMemcpy() {
    Scene& s = scene();
    std::memcpy(s.surface->pixels, s.background->pixels,
                static_cast<std::size_t>(kWidth) * kHeight);
}

// Median over many short alternating rounds of (time of a) / (time of b): load that comes and
// goes on a shared machine hits both sides of a round alike.
double pairedRatio(const std::function<void()>& a, const std::function<void()>& b) {
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 301, kCalls = 40;
    std::vector<double> ratios;
    auto timeOf = [](const std::function<void()>& f) {
        const auto start = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            f();
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (int r = 0; r < kRounds; ++r) {
        const bool aFirst = r % 2 == 0;
        const double first = timeOf(aFirst ? a : b);
        const double second = timeOf(aFirst ? b : a);
        ratios.push_back(aFirst ? first / second : second / first);
    }
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    return ratios[kRounds / 2];
}

void BM_FullFrame_Zavelle(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        s.surface->blit(*s.background, 0, 0);
        for (int i = 0; i < kSprites; ++i)
            s.surface->blit(*s.sprites.frames[static_cast<std::size_t>(i)],
                            s.placements[static_cast<std::size_t>(i)].x,
                            s.placements[static_cast<std::size_t>(i)].y);
        benchmark::DoNotOptimize(s.surface->pixels);
        benchmark::ClobberMemory();
    }
}

void BM_FullFrame_SDL(benchmark::State& state) {
    SdlScene& sdl = sdlScene();
    for (auto _ : state) {
        SdlScene::compose(sdl, false);
        benchmark::DoNotOptimize(sdl.screen->pixels);
        benchmark::ClobberMemory();
    }
}

void BM_UnclippedSprites_Zavelle(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        for (int i : s.unclipped)
            s.surface->blit(*s.sprites.frames[static_cast<std::size_t>(i)],
                            s.placements[static_cast<std::size_t>(i)].x,
                            s.placements[static_cast<std::size_t>(i)].y);
        benchmark::DoNotOptimize(s.surface->pixels);
        benchmark::ClobberMemory();
    }
}

void BM_UnclippedSprites_SDL(benchmark::State& state) {
    SdlScene& sdl = sdlScene();
    for (auto _ : state) {
        SdlScene::compose(sdl, true);
        benchmark::DoNotOptimize(sdl.screen->pixels);
        benchmark::ClobberMemory();
    }
}

void BM_ClippedSprites_Zavelle(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        for (int i = 0; i < kSprites; i += 3)
            s.surface->blit(*s.sprites.frames[static_cast<std::size_t>(i)],
                            s.placements[static_cast<std::size_t>(i)].x,
                            s.placements[static_cast<std::size_t>(i)].y);
        benchmark::DoNotOptimize(s.surface->pixels);
        benchmark::ClobberMemory();
    }
}

void BM_Background_Zavelle(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        s.surface->copyOpaque(*s.background, 0, 0);
        benchmark::DoNotOptimize(s.surface->pixels);
        benchmark::ClobberMemory();
    }
}

void BM_Background_memcpy(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        std::memcpy(s.surface->pixels, s.background->pixels,
                    static_cast<std::size_t>(kWidth) * kHeight);
        benchmark::DoNotOptimize(s.surface->pixels);
        benchmark::ClobberMemory();
    }
}

constexpr int kRepetitions = 15;
BENCHMARK(BM_FullFrame_Zavelle)->Repetitions(kRepetitions);
BENCHMARK(BM_FullFrame_SDL)->Repetitions(kRepetitions);
BENCHMARK(BM_UnclippedSprites_Zavelle)->Repetitions(kRepetitions);
BENCHMARK(BM_UnclippedSprites_SDL)->Repetitions(kRepetitions);
BENCHMARK(BM_ClippedSprites_Zavelle)->Repetitions(kRepetitions);
BENCHMARK(BM_Background_Zavelle)->Repetitions(kRepetitions);
BENCHMARK(BM_Background_memcpy)->Repetitions(kRepetitions);

// Keeps the median of each benchmark for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

void printRatio(const MedianReporter& r, const char* what, const std::string& a,
                const std::string& b, const char* goal) {
    auto ia = r.medians.find(a), ib = r.medians.find(b);
    if (ia == r.medians.end() || ib == r.medians.end() || ib->second <= 0) return;
    std::printf("%-44s %8.3f   (%s)\n", what, ia->second / ib->second, goal);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios of the medians (ours / theirs):\n");
    printRatio(reporter, "full frame: zavelle / SDL2 RLE", "BM_FullFrame_Zavelle",
               "BM_FullFrame_SDL", "info");
    printRatio(reporter, "unclipped transparent: zavelle / SDL2 RLE", "BM_UnclippedSprites_Zavelle",
               "BM_UnclippedSprites_SDL", "goal <= 1.0");
    printRatio(reporter, "opaque full screen: zavelle / memcpy", "BM_Background_Zavelle",
               "BM_Background_memcpy", "goal <= 1.2");
    SdlScene& sdl = sdlScene();
    std::printf("\nMedian of paired, alternating rounds (ours / theirs):\n");
    std::printf("%-44s %8.3f   (info)\n", "full frame: zavelle / SDL2 RLE",
                pairedRatio(composeZavelle, [&] { SdlScene::compose(sdl, false); }));
    std::printf("%-44s %8.3f   (goal <= 1.0)\n", "unclipped transparent: zavelle / SDL2 RLE",
                pairedRatio(unclippedZavelle, [&] { SdlScene::compose(sdl, true); }));
    std::printf("%-44s %8.3f   (goal <= 1.2)\n", "opaque full screen: zavelle / memcpy",
                pairedRatio(backgroundZavelle, backgroundMemcpy));
    benchmark::Shutdown();
    return 0;
}
