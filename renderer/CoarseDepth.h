// A coarse view of one band's depths, for passing over surfaces that lie
// wholly behind what is drawn: per tile of 8 x 8 pixels a depth no nearer
// than any depth stored in the tile. A candidate depth at or behind it
// cannot pass there (the test wants strictly nearer). Stored depths only
// ever come nearer, so a tile's value never becomes wrong, only too far: a
// write marks its tile, and a marked tile is read again from the depths
// when a query would otherwise fail on it.
#pragma once

#include <cstddef>
#include <cstdint>

class CoarseDepth {
public:
    static constexpr int kTile = 8;

    // Bytes of tiles for bands up to `rows` high over `width` columns.
    static size_t Bytes(int width, int rows);
    // Lays the tiles in `memory` (Bytes(width, rows) of it, float-aligned).
    void Place(void* memory, int width, int rows);

    // Starts a band: rows [y0, y1) of `depth`, addressed y x width + x
    // (null: no depths, nothing is ever behind). With `farthest` every depth
    // the band's triangles can reach holds the farthest depth; otherwise
    // they are read when first asked about.
    void Begin(const float* depth, int y0, int y1, bool farthest);

    bool Active() const { return depth_ != nullptr; }

    // A depth was written at (x, y) / in row y over columns x0..x1.
    void Wrote(int x, int y) { dirty_[Tile(x, y)] = 1; }
    void WroteRow(int y, int x0, int x1) {
        uint8_t* d = dirty_ + Tile(x0, y);
        for (int n = x1 / kTile - x0 / kTile; n >= 0; --n) *d++ = 1;
    }

    // True when no depth of at most `nearest` can pass anywhere in columns
    // x0..x1 of rows y0..y1 (inclusive, within the band and the frame). A
    // NaN is never behind.
    bool Behind(int x0, int y0, int x1, int y1, float nearest);

private:
    // x and y lie in the band: no sign to round towards zero.
    ptrdiff_t Tile(int x, int y) const {
        return ptrdiff_t(unsigned(y - y0_) / kTile) * across_ + unsigned(x) / kTile;
    }
    // The tile's value, read again from the depths when it is marked.
    float Far(ptrdiff_t tile, int tx, int ty);

    const float* depth_ = nullptr;
    float* far_ = nullptr;
    uint8_t* dirty_ = nullptr;
    int width_ = 0, across_ = 0, y0_ = 0, y1_ = 0;
};
