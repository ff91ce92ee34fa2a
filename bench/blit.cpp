// Composes one 440 x 330 frame (an opaque background, then 30 transparent sprites of about
// 50 x 75, a third of them cut at an edge: left, right, top, bottom in turn) with our blitter
// and with SDL2's RLE colour-key blit on the same 8-bit data (8-bit to 8-bit, one palette),
// and the background alone against a plain memcpy. Each figure is the median of paired,
// alternating rounds (ours / theirs) with min and max; the time of one compose beside it.
//   bench_blit [ROUNDS]
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Paired.h"
#include "engine/FrameSet.h"
#include "engine/Image.h"

namespace {

using zavelle::engine::Image;
constexpr int kWidth = 440, kHeight = 330;
constexpr int kSprites = 30;

std::uint32_t nextRandom(std::uint32_t& state) {
    // A linear congruential step; the unsigned product wraps modulo 2^32. The low bits of such a
    // generator repeat soonest, so the top 24 are returned. Fixed seeds give the same scene on
    // every run.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A figure: head and body as ellipses, arms as bars, the rest transparent.
std::unique_ptr<Image> makeSprite(int w, int h, std::uint32_t seed) {
    auto image = std::make_unique<Image>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Offsets are divided by the ellipse's radii, so a point is inside when the squares
            // sum to at most 1. The body below works the same way.
            const double hx = (x - w / 2.0) / (w * 0.22), hy = (y - h * 0.15) / (h * 0.14);
            const double bx = (x - w / 2.0) / (w * 0.42), by = (y - h * 0.62) / (h * 0.38);
            const bool arm = y > h * 0.35 && y < h * 0.42;
            // Only inside pixels draw a random number. Their index is 10 plus 0 to 7 of noise plus
            // 8 for every ten rows, so row 25 gets 26 to 33.
            const bool inside = hx * hx + hy * hy <= 1 || bx * bx + by * by <= 1 || arm;
            image->row(y)[x] =
                inside ? static_cast<std::uint8_t>(10 + (nextRandom(seed) % 8) + (y / 10) * 8)
                       : zavelle::engine::kTransparentIndex;
        }
    // Has to follow the last pixel write, since it scans the finished picture.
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
        // x / 8 and y / 6 each reach 54 and the noise 2, so the indices run from 10 to 120 and the
        // modulo does not wrap at this size.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                background->row(y)[x] =
                    static_cast<std::uint8_t>(10 + (x / 8 + y / 6 + nextRandom(seed) % 3) % 230);
        background->scanTransparency();
        for (int i = 0; i < kSprites; ++i) {
            // Sizes vary from 46 to 54 wide and 72 to 76 high, each sprite with its own seed.
            auto image = makeSprite(46 + i % 9, 72 + i % 5, 100u + static_cast<std::uint32_t>(i));
            sprites.addFrame(image.release());  // builds the run table and the masks
        }
        std::uint32_t s = 99;
        for (int i = 0; i < kSprites; ++i) {
            const Image& f = *sprites.frames[static_cast<std::size_t>(i)];
            // The remainder keeps the whole sprite inside the frame. Braces evaluate left to
            // right, so x always takes the first draw and y the second.
            Placement p{static_cast<int>(nextRandom(s) % (kWidth - f.width)),
                        static_cast<int>(nextRandom(s) % (kHeight - f.height))};
            // Sprites 0, 3, 6 and 9 go left, right, top and bottom, then 12 starts again at the
            // left; the others get -1 and keep their random place.
            switch (i % 3 == 0 ? (i / 3) % 4 : -1) {  // every third sprite crosses an edge
                case 0:
                    // Sprite 0 is 46 wide, so x is -15 and 31 columns stay visible.
                    p.x = -f.width / 3;
                    break;
                case 1:
                    // Sprite 3 is 49 wide: 32 columns fit, from x = 408.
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
        }
        surface = std::make_unique<Image>(kWidth, kHeight);
    }
    std::unique_ptr<Image> background;
    zavelle::engine::FrameSet sprites;
    std::vector<Placement> placements;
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
        // With one palette on both sides SDL has no colours to translate, so indices arrive
        // unchanged and main can compare the two pictures byte by byte.
        SDL_SetPaletteColors(palette, colours.data(), 0, 256);
        background = fromImage(*s.background);
        screen = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 8, SDL_PIXELFORMAT_INDEX8);
        SDL_SetSurfacePalette(screen, palette);
        for (const auto& f : s.sprites.frames) {
            SDL_Surface* sprite = fromImage(*f);
            SDL_SetColorKey(sprite, SDL_TRUE | SDL_RLEACCEL, zavelle::engine::kTransparentIndex);
            sprites.push_back(sprite);
        }
        // Doing it here keeps that one-off cost out of the timed rounds. What these blits leave on
        // the screen is covered by the background of the first full frame.
        for (SDL_Surface* sprite : sprites)  // the RLE encoding happens at the first blit
            SDL_BlitSurface(sprite, nullptr, screen, nullptr);
    }
    SDL_Surface* fromImage(const Image& image) {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 8, SDL_PIXELFORMAT_INDEX8);
        SDL_SetSurfacePalette(surface, palette);
        SDL_LockSurface(surface);
        // Copied row by row because SDL may pad its rows: a 46-pixel row can have a pitch of 48
        // bytes.
        for (int y = 0; y < image.height; ++y)
            std::memcpy(static_cast<Uint8*>(surface->pixels) + y * surface->pitch, image.row(y),
                        static_cast<std::size_t>(image.width));
        SDL_UnlockSurface(surface);
        return surface;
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

// Which sprites a compose draws.
enum class Set { All, Unclipped, Clipped };

bool inSet(int i, Set set) {
    // Must match the i % 3 test that places the sprites in Scene. Sprite 4 is unclipped, so it is
    // in Unclipped and All but not in Clipped.
    const bool clipped = i % 3 == 0;
    return set == Set::All || (set == Set::Clipped) == clipped;
}

void spritesZavelle(Set set) {
    Scene& s = scene();
    // Drawn in index order, as in spritesSdl; overlapping sprites would come out differently
    // otherwise. The background is left to the caller.
    for (int i = 0; i < kSprites; ++i)
        if (inSet(i, set))
            s.surface->blit(*s.sprites.frames[static_cast<std::size_t>(i)],
                            s.placements[static_cast<std::size_t>(i)].x,
                            s.placements[static_cast<std::size_t>(i)].y);
}

void spritesSdl(Set set) {
    Scene& s = scene();
    SdlScene& sdl = sdlScene();
    for (int i = 0; i < kSprites; ++i) {
        if (!inSet(i, set)) continue;
        // SDL takes only the position from this rectangle and writes the clipped result back into
        // it, so each blit gets a fresh one.
        SDL_Rect to{s.placements[static_cast<std::size_t>(i)].x,
                    s.placements[static_cast<std::size_t>(i)].y, 0, 0};
        SDL_BlitSurface(sdl.sprites[static_cast<std::size_t>(i)], nullptr, sdl.screen, &to);
    }
}

struct PairResult {
    // Ours divided by theirs within each round, so below 1 means ours is faster. Its median need
    // not equal the quotient of the two medians below.
    bench::Spread ratio;
    double oursNs = 0, theirsNs = 0;  // medians of one call
};

// Rounds of `calls` calls of a, then of b (b first in every other round).
PairResult paired(const std::function<void()>& a, const std::function<void()>& b, int rounds) {
    // The heading printed by main states this number as plain text, so change both together.
    constexpr int kCalls = 40;
    auto timeOf = [](const std::function<void()>& f) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            f();
            // Makes the compiler assume that memory is read here, so it cannot drop pixel writes
            // that the next call overwrites.
            benchmark::ClobberMemory();
        }
        return bench::secondsSince(start) / kCalls;
    };
    std::vector<double> ratios, ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        const bool aFirst = r % 2 == 0;
        const double first = timeOf(aFirst ? a : b);
        const double second = timeOf(aFirst ? b : a);
        // Puts the two times back under their owners: in round 1 b ran first, so first belongs to
        // tb.
        const double ta = aFirst ? first : second, tb = aFirst ? second : first;
        // 300 ns against 400 ns gives 0.75. Load that slows both halves of a round alike cancels
        // out here.
        ratios.push_back(ta / tb);
        ours.push_back(ta * 1e9);
        theirs.push_back(tb * 1e9);
    }
    return {bench::spreadOf(ratios), bench::spreadOf(ours).median, bench::spreadOf(theirs).median};
}

// The goal is only printed beside the figures; nothing is checked against it.
void report(const char* what, const PairResult& r, const char* goal) {
    std::printf("%-40s %7.3f %7.3f %7.3f %10.0f %10.0f   %s\n", what, r.ratio.median, r.ratio.min,
                r.ratio.max, r.oursNs, r.theirsNs, goal);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to one round. The default is odd, so the
    // median is one actual round, the 151st in order.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 301;
    // Both scenes are built on first use, so asking for them here keeps that work out of the
    // timings.
    Scene& s = scene();
    SdlScene& sdl = sdlScene();
    std::printf(
        "bench_blit: %d sprites (%d cut at an edge) on %d x %d, %d paired rounds of 40 "
        "calls, %u cores\n",
        kSprites, (kSprites + 2) / 3, kWidth, kHeight, rounds, bench::coreCount());
    // Both draw the same picture.
    auto fullFrameZavelle = [&] {
        // The opaque background covers the whole surface, so nothing from earlier drawing shows
        // through in the comparison.
        s.surface->blit(*s.background, 0, 0);
        spritesZavelle(Set::All);
    };
    auto fullFrameSdl = [&] {
        SDL_BlitSurface(sdl.background, nullptr, sdl.screen, nullptr);
        spritesSdl(Set::All);
    };
    // Each side draws one full frame just before the comparison; the timed runs further down draw
    // over both pictures.
    fullFrameZavelle();
    fullFrameSdl();
    bool same = true;
    // Compared by rows, and only over kWidth bytes, so padding in SDL's pitch does not count.
    // After the first mismatch the remaining rows are skipped.
    for (int y = 0; y < kHeight; ++y)
        same = same &&
               std::memcmp(s.surface->row(y),
                           static_cast<const Uint8*>(sdl.screen->pixels) + y * sdl.screen->pitch,
                           kWidth) == 0;
    std::printf("the two full frames are %s\n\n", same ? "identical" : "DIFFERENT");
    std::printf("%-40s %7s %7s %7s %10s %10s\n", "ours / theirs", "median", "min", "max", "ours ns",
                "theirs ns");
    // The sprite runs do not repaint the background, so they time the sprites alone, over whatever
    // the last run left.
    report(
        "unclipped sprites: zavelle / SDL2 RLE",
        paired([] { spritesZavelle(Set::Unclipped); }, [] { spritesSdl(Set::Unclipped); }, rounds),
        "goal <= 1.0");
    report("clipped sprites: zavelle / SDL2 RLE",
           paired([] { spritesZavelle(Set::Clipped); }, [] { spritesSdl(Set::Clipped); }, rounds),
           "goal <= 1.0");
    report("all sprites: zavelle / SDL2 RLE",
           paired([] { spritesZavelle(Set::All); }, [] { spritesSdl(Set::All); }, rounds),
           "goal <= 1.0");
    report("full frame: zavelle / SDL2 RLE", paired(fullFrameZavelle, fullFrameSdl, rounds),
           "info");
    report("opaque full screen: zavelle / memcpy",
           paired([&] { s.surface->copyOpaque(*s.background, 0, 0); },
                  [&] {
                      // One copy of 440 * 330 = 145200 bytes, which relies on both images storing
                      // their rows without gaps.
                      std::memcpy(s.surface->pixels, s.background->pixels,
                                  static_cast<std::size_t>(kWidth) * kHeight);
                  },
                  rounds),
           "goal <= 1.2");
    // The exit code reflects only whether the pictures matched; a missed speed goal does not
    // change it.
    return same ? 0 : 1;
}
