// The rasteriser's geometry drawn for inspection: lines, coverage and filled
// polygons onto an RGB surface, through the same rules as the frame's edges.
// Under Windows the surface is a device context (win/DeviceContextSurface.h);
// anywhere an RgbRaster serves. Nothing in the render calls these.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine.h"

// RGB pixels read and written one at a time. Reads outside the surface fail;
// writes there are dropped.
class DebugSurface {
public:
    virtual ~DebugSurface() = default;
    virtual bool Get(int x, int y, uint8_t rgb[3]) const = 0;
    virtual void Set(int x, int y, const uint8_t rgb[3]) = 0;
};

// width x height pixels of three bytes (r, g, b), rows without padding.
class RgbRaster : public DebugSurface {
public:
    RgbRaster(int width, int height, uint8_t fill = 255)
        : width_(width), height_(height), px_(size_t(width > 0 ? width : 0) * (height > 0 ? height : 0) * 3, fill) {}
    bool Get(int x, int y, uint8_t rgb[3]) const override {
        if (!Inside(x, y)) return false;
        for (int k = 0; k < 3; ++k) rgb[k] = px_[Index(x, y) + k];
        return true;
    }
    void Set(int x, int y, const uint8_t rgb[3]) override {
        if (!Inside(x, y)) return;
        for (int k = 0; k < 3; ++k) px_[Index(x, y) + k] = rgb[k];
    }
    const uint8_t* At(int x, int y) const { return &px_[Index(x, y)]; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<uint8_t>& Pixels() const { return px_; }

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    size_t Index(int x, int y) const { return (size_t(y) * size_t(width_) + size_t(x)) * 3; }
    int width_, height_;
    std::vector<uint8_t> px_;
};

// The ink of the debug lines: the darkening blend below shows no lighter one.
constexpr float kDebugInk[3] = {0.0f, 0.0f, 0.0f};

// Each RGB byte of pixel (x, y) becomes min(old, f c + (1 - f) 255): colour c
// (0..255) at coverage f over white, darkening only.
void __BlendPixelDC(DebugSurface& dc, float c0, float c1, float c2, int x, int y, float f);
// A Bresenham line between two pixels in black, both ends drawn; nothing for
// a line of no length.
void __DrawLineDC(DebugSurface& dc, int x0, int y0, int x1, int y1);
// An anti-aliased line of half-width w: a Bresenham walk with a square brush
// of half-size trunc(w + 2.5), each pixel through __SegmentCoverageDC.
void __DrawThickLineDC(DebugSurface& dc, float x0, float y0, float x1, float y1, float w);
// LineCoverage of pixel (x, y) in the ink.
void __EdgeCoverageDC(DebugSurface& dc, float p, float q, float r, float root, int x, int y, float w);
// SegmentCoverage of pixel (x, y) in the ink.
void __SegmentCoverageDC(DebugSurface& dc, float p, float q, float r, float pq2, float root, int x, int y, float w,
                         float ex0, float ey0, float ex1, float ey1);
// Coverage clamp((w - |p x + q y + r| / root) x opacity, 0, 1) in colour c;
// the depth goes to ZBuff at `index` when that lies in it.
void __BlendEdgeCoverageDC(DebugSurface& dc, float opacity, float c0, float c1, float c2, float p, float q, float r,
                           float root, int x, int y, float w, float depth, ptrdiff_t index);
// __DrawEdgePixel onto the surface: beside the segment through
// __BlendEdgeCoverageDC, past its ends a round cap at coverage x opacity; the
// depth as above.
void __DrawEdgePixelDC(DebugSurface& dc, float opacity, float c0, float c1, float c2, float p, float q, float r,
                       float pq2, float root, int x, int y, float w, float ex0, float ey0, float ex1, float ey1,
                       float depth, ptrdiff_t index);
// Fills the convex polygon of n points (3..255, in order around it) row by
// row in a grey that __ShadeValue gives its normal under a light from
// (-0.2, -0.3, 0.5), with anti-aliased edges in the ink.
void __FillPolygonDC(DebugSurface& dc, int n, const __Point* points);
