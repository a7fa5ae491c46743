/*
 * Keeps a conservative far depth per 8 x 8 tile of one band, plus a one-byte mark per tile, in a
 * single block the caller supplies: Bytes sizes it, Place lays floats then marks in it, Begin
 * resets every tile of a band, and Behind answers queries. Behind trusts a tile's stored value
 * first and only re-reads a marked tile's depths through Far. Place must come before Begin, and a
 * band may be no taller than the rows given to Place.
 */
#include "CoarseDepth.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "Engine.h"

size_t CoarseDepth::Bytes(int width, int rows) {
    // For example, width 100 and rows 20 give 13 x 3 = 39 tiles, so 39 x 5 = 195 bytes.
    const size_t tiles = size_t((width + kTile - 1) / kTile) * size_t((rows + kTile - 1) / kTile);
    return tiles * (sizeof(float) + 1);
}

void CoarseDepth::Place(void* memory, int width, int rows) {
    width_ = width;
    across_ = (width + kTile - 1) / kTile;
    const size_t tiles = size_t(across_) * size_t((rows + kTile - 1) / kTile);
    far_ = static_cast<float*>(memory);
    // The marks follow the floats, so a float-aligned block keeps far_ aligned.
    dirty_ = reinterpret_cast<uint8_t*>(far_ + tiles);
    depth_ = nullptr;
}

void CoarseDepth::Begin(const float* depth, int y0, int y1, bool farthest) {
    // Without placed tiles the band stays inactive, whatever depth is passed.
    depth_ = far_ != nullptr ? depth : nullptr;
    y0_ = y0, y1_ = y1;
    if (depth_ == nullptr) return;
    const size_t tiles = size_t(across_) * size_t((y1 - y0 + kTile - 1) / kTile);
    // Unknown tiles: nothing is behind them until they are read.
    std::fill_n(far_, tiles, farthest ? kDepthFill : -std::numeric_limits<float>::infinity());
    // With farthest, tiles start unmarked at kDepthFill; otherwise they start at minus infinity
    // and marked, so the first query reads them.
    std::memset(dirty_, farthest ? 0 : 1, tiles);
}

float CoarseDepth::Far(ptrdiff_t tile, int tx, int ty) {
    if (!dirty_[tile]) return far_[tile];
    dirty_[tile] = 0;
    // Tiles on the right edge or the band's last rows are cut to the width and to y1_.
    const int x0 = tx * kTile, x1 = std::min(x0 + kTile, width_);
    const int y0 = y0_ + ty * kTile, y1 = std::min(y0 + kTile, y1_);
    // The farthest of the tile's depths; a NaN lets nothing pass and is
    // passed over (the minimum keeps its second operand then).
    __m128 m = _mm_set1_ps(std::numeric_limits<float>::infinity());
    float rest = std::numeric_limits<float>::infinity();
    for (int y = y0; y < y1; ++y) {
        const float* row = depth_ + ptrdiff_t(y) * width_;
        int x = x0;
        for (; x + 4 <= x1; x += 4) m = _mm_min_ps(_mm_loadu_ps(row + x), m);
        for (; x < x1; ++x) rest = row[x] < rest ? row[x] : rest;
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, m);
    for (float v : lanes) rest = v < rest ? v : rest;
    // The read value is cached, so the tile stays unmarked until the next write.
    return far_[tile] = rest;
}

bool CoarseDepth::Behind(int x0, int y0, int x1, int y1, float nearest) {
    if (depth_ == nullptr) return false;
    // Tile rows count from the band's first row, matching Tile.
    for (int ty = (y0 - y0_) / kTile; ty <= (y1 - y0_) / kTile; ++ty)
        for (int tx = x0 / kTile; tx <= x1 / kTile; ++tx) {
            const ptrdiff_t tile = ptrdiff_t(ty) * across_ + tx;
            // A NaN nearest fails both comparisons and so is never behind. Far is reached only
            // when the cached value fails, and it may raise that value.
            if (!(nearest <= far_[tile]) && !(nearest <= Far(tile, tx, ty))) return false;
        }
    return true;
}
