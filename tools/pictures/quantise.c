/* Quantises the pictures of one screen together to one 256-entry palette.
 *
 * Entries 0-9 and 246-255 are the 20 standard system colours; 253 (magenta)
 * is the engine's transparent index and is given only to pixels whose alpha
 * is below one half. Entries 10-245 come from libimagequant.
 *
 * stdin:  "ZQ1\n", u32 count, then per image u32 width, u32 height, RGBA rows
 * stdout: 256 x RGB palette, then per image width x height indices
 * All integers little-endian. No dithering, fixed settings: deterministic.
 */
#include <libimagequant.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define TRANSPARENT 253

static const unsigned char systemColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

static int systemIndex(int i) { return i < 10 ? i : 236 + i; }

static int fail(const char* what) {
    fprintf(stderr, "quantise: %s\n", what);
    return 1;
}

static int readU32(uint32_t* v) {
    unsigned char b[4];
    if (fread(b, 1, 4, stdin) != 4) return 0;
    *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    return 1;
}

typedef struct {
    uint32_t width, height;
    unsigned char* rgba;
} Picture;

int main(void) {
    char magic[4];
    uint32_t count;
    if (fread(magic, 1, 4, stdin) != 4 || memcmp(magic, "ZQ1\n", 4) != 0) return fail("bad magic");
    if (!readU32(&count) || count == 0 || count > 64) return fail("bad picture count");
    Picture* pics = calloc(count, sizeof(Picture));
    for (uint32_t i = 0; i < count; ++i) {
        if (!readU32(&pics[i].width) || !readU32(&pics[i].height)) return fail("truncated header");
        if (pics[i].width == 0 || pics[i].height == 0 || pics[i].width > 4096 || pics[i].height > 4096)
            return fail("bad picture size");
        size_t n = (size_t)pics[i].width * pics[i].height * 4;
        pics[i].rgba = malloc(n);
        if (fread(pics[i].rgba, 1, n, stdin) != n) return fail("truncated pixels");
        /* Hard alpha threshold: edges are drawn, not faded. */
        for (size_t p = 0; p < n; p += 4) {
            if (pics[i].rgba[p + 3] < 128)
                memset(pics[i].rgba + p, 0, 4);
            else
                pics[i].rgba[p + 3] = 255;
        }
    }

    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, 256);
    liq_set_speed(attr, 1);
    liq_histogram* hist = liq_histogram_create(attr);
    liq_image** images = calloc(count, sizeof(liq_image*));
    for (uint32_t i = 0; i < count; ++i) {
        images[i] = liq_image_create_rgba(attr, pics[i].rgba, (int)pics[i].width, (int)pics[i].height, 0.0);
        if (!images[i] || liq_histogram_add_image(hist, attr, images[i]) != LIQ_OK)
            return fail("libimagequant rejected a picture");
    }
    /* The 19 opaque system colours and one fully transparent entry (in place of
     * magenta) are fixed, leaving exactly 236 free entries. */
    for (int s = 0; s < 20; ++s) {
        liq_color c = {systemColours[s][0], systemColours[s][1], systemColours[s][2], 255};
        if (systemIndex(s) == TRANSPARENT) c.r = c.g = c.b = c.a = 0;
        liq_histogram_add_fixed_color(hist, c, 0.0);
    }
    liq_result* result = NULL;
    if (liq_histogram_quantize(hist, attr, &result) != LIQ_OK) return fail("quantisation failed");
    const liq_palette* lp = liq_get_palette(result);

    unsigned char palette[256][3];
    int used[256];
    memset(palette, 0, sizeof palette);
    memset(used, 0, sizeof used);
    for (int s = 0; s < 20; ++s) {
        memcpy(palette[systemIndex(s)], systemColours[s], 3);
        used[systemIndex(s)] = systemIndex(s) != TRANSPARENT;
    }
    /* Free colours: every opaque liq entry that is not a system colour, sorted
     * by brightness so the table reads dark to light. */
    unsigned char freeColours[256][3];
    int freeCount = 0;
    for (unsigned k = 0; k < lp->count; ++k) {
        liq_color c = lp->entries[k];
        if (c.a < 128) continue;
        int isSystem = 0;
        for (int s = 0; s < 20; ++s)
            if (c.r == systemColours[s][0] && c.g == systemColours[s][1] && c.b == systemColours[s][2])
                isSystem = 1;
        int dup = 0;
        for (int f = 0; f < freeCount; ++f)
            if (freeColours[f][0] == c.r && freeColours[f][1] == c.g && freeColours[f][2] == c.b) dup = 1;
        if (isSystem || dup) continue;
        if (freeCount == 236) return fail("more than 236 free colours");
        freeColours[freeCount][0] = c.r;
        freeColours[freeCount][1] = c.g;
        freeColours[freeCount][2] = c.b;
        ++freeCount;
    }
    for (int a = 1; a < freeCount; ++a) {
        for (int b = a; b > 0; --b) {
            unsigned char* x = freeColours[b - 1];
            unsigned char* y = freeColours[b];
            int lx = x[0] * 3 + x[1] * 6 + x[2], ly = y[0] * 3 + y[1] * 6 + y[2];
            if (lx < ly || (lx == ly && memcmp(x, y, 3) <= 0)) break;
            unsigned char t[3];
            memcpy(t, x, 3);
            memcpy(x, y, 3);
            memcpy(y, t, 3);
        }
    }
    for (int f = 0; f < freeCount; ++f) {
        memcpy(palette[10 + f], freeColours[f], 3);
        used[10 + f] = 1;
    }
    fwrite(palette, 1, sizeof palette, stdout);

    /* Nearest entry for each drawn pixel (no dithering), never 253. */
    enum { CACHE = 1 << 16 };
    uint32_t* cacheKey = malloc(CACHE * sizeof(uint32_t));
    unsigned char* cacheVal = malloc(CACHE);
    for (int c = 0; c < CACHE; ++c) cacheKey[c] = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i) {
        size_t n = (size_t)pics[i].width * pics[i].height;
        unsigned char* out = malloc(n);
        for (size_t p = 0; p < n; ++p) {
            const unsigned char* px = pics[i].rgba + p * 4;
            if (px[3] == 0) {
                out[p] = TRANSPARENT;
                continue;
            }
            uint32_t key = (uint32_t)px[0] << 16 | (uint32_t)px[1] << 8 | px[2];
            uint32_t slot = (key * 2654435761u) >> 16;
            if (cacheKey[slot] == key) {
                out[p] = cacheVal[slot];
                continue;
            }
            long best = -1;
            int bestIndex = 0;
            for (int e = 0; e < 256; ++e) {
                if (!used[e]) continue;
                long dr = (long)px[0] - palette[e][0], dg = (long)px[1] - palette[e][1],
                     db = (long)px[2] - palette[e][2];
                long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (best < 0 || d < best) {
                    best = d;
                    bestIndex = e;
                }
            }
            cacheKey[slot] = key;
            cacheVal[slot] = (unsigned char)bestIndex;
            out[p] = (unsigned char)bestIndex;
        }
        fwrite(out, 1, n, stdout);
        free(out);
    }
    return fflush(stdout) == 0 ? 0 : fail("write failed");
}
