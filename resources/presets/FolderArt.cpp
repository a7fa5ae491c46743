#include "FolderArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace frostel {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

void Put(hostutil::RgbaImage& img, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    uint8_t* p = &img.pixels[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
}

}  // namespace

hostutil::RgbaImage FolderGlyph(bool up, double scale) {
    // Places of the 16 x 14 design on the glyph's pixels; lines t pixels wide.
    const auto at = [scale](int v) { return int(std::lround(v * scale)); };
    const int t = std::max(1, int(scale));
    hostutil::RgbaImage img;
    img.width = at(16);
    img.height = at(14);
    img.pixels.assign(size_t(img.width) * size_t(img.height) * 4, 0);
    const Rgb window{255, 255, 255}, edge{86, 104, 128}, light{206, 222, 240}, body{150, 180, 214};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) Put(img, x, y, window);
    const auto in = [](int v, int from, int to) { return v >= from && v < to; };
    // The tab, then the body with a lighter top rim and a darker outline;
    // the tab's inside is lit.
    for (int y = at(2); y < at(2) + t; ++y)
        for (int x = at(1); x < at(7); ++x) Put(img, x, y, edge);
    for (int y = at(2) + t; y < at(13); ++y)
        for (int x = at(1); x < at(15); ++x) {
            if (y < at(3) && x >= at(7)) continue;  // beside the tab
            const bool outline = x < at(1) + t || x >= at(15) - t || y >= at(13) - t ||
                                 (y < at(3) + t && x >= at(7)) || in(y, at(4), at(4) + t);
            const bool lit = in(y, at(4) + t, at(4) + 2 * t) || (y < at(3) + t && in(x, at(2), at(6)));
            Put(img, x, y, outline ? edge : lit ? light : body);
        }
    if (up) {
        // An arrow pointing up, in the middle of the body.
        const Rgb arrow{24, 48, 96};
        const int cx = at(8), top = at(6);
        for (int y = top; y < at(12); ++y)
            for (int w = 0; w < t; ++w) Put(img, cx + w, y, arrow);
        for (int d = 1; d <= at(3); ++d)
            for (int w = 0; w < t; ++w) {
                Put(img, cx - d, top + d + w, arrow);
                Put(img, cx + t - 1 + d, top + d + w, arrow);
            }
    }
    return img;
}

}  // namespace frostel
