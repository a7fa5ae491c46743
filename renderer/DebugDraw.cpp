// The debug drawing onto an RGB surface; its coverage rules are the frame's
// own (LineCoverage, SegmentCoverage, BesideSegment).
#include "DebugDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Far beyond any surface drawn on; keeps the walks finite.
constexpr int kReach = 1 << 16;

// Clamping keeps a huge or negative float from overflowing the int loops that walk these
// coordinates.
int Coordinate(float v) { return TruncClamp(v, -kReach, kReach); }

// Pixels from (x0, y0) to (x1, y1), both ends included: unit steps along the
// major axis, the minor one moved by an error term that starts at
// 2 minor - major.
template <typename Visit>
void Bresenham(int x0, int y0, int x1, int y1, Visit&& visit) {
    // Differences in 64 bits, so ends near the int limits cannot overflow. For example, (0,0) to
    // (4,2) starts with error 0 and visits (0,0), (1,0), (2,1), (3,1) and (4,2).
    const int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int64_t error = 2 * minor - major;
    int x = x0, y = y0;
    for (int64_t i = 0; i <= major; ++i) {
        visit(x, y);
        if (error > 0) {
            if (xMajor)
                y += sy;
            else
                x += sx;
            error -= 2 * major;
        }
        error += 2 * minor;
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
}

void StoreDepth(float depth, ptrdiff_t index) {
    // An index of -1, which the polygon fill passes, or any index outside the buffer stores
    // nothing.
    if (ZBuff != nullptr && index >= 0 && index < static_cast<ptrdiff_t>(Zwidth) * Zheight) ZBuff[index] = depth;
}

// The grey of a polygon facing the light squarely comes out near white.
constexpr float kGreyLevel = 28.0f;
constexpr float kLight[3] = {-0.2f, -0.3f, 0.5f};

}  // namespace

void __BlendPixelDC(DebugSurface& dc, float c0, float c1, float c2, int x, int y, float f) {
    uint8_t rgb[3];
    if (!dc.Get(x, y, rgb)) return;
    f = Clamp(f, 0.0f, 1.0f);
    const float c[3] = {c0, c1, c2};
    for (int k = 0; k < 3; ++k) {
        // For example, f = 0.5 and c = 0 give 127. The new value depends only on f and c, so
        // drawing a pixel again at the same coverage leaves it unchanged.
        const int over = static_cast<int>(f * Clamp(c[k], 0.0f, 255.0f) + (1.0f - f) * 255.0f);
        rgb[k] = static_cast<uint8_t>(std::min<int>(rgb[k], over));
    }
    dc.Set(x, y, rgb);
}

void __DrawLineDC(DebugSurface& dc, int x0, int y0, int x1, int y1) {
    // Without this check, a single-pixel line would still draw its one pixel.
    if (x0 == x1 && y0 == y1) return;
    static const uint8_t kBlack[3] = {0, 0, 0};
    Bresenham(x0, y0, x1, y1, [&](int x, int y) { dc.Set(x, y, kBlack); });
}

void __EdgeCoverageDC(DebugSurface& dc, float p, float q, float r, float root, int x, int y, float w) {
    const float coverage = LineCoverage(p, q, r, root, static_cast<float>(x), static_cast<float>(y), w);
    __BlendPixelDC(dc, kDebugInk[0], kDebugInk[1], kDebugInk[2], x, y, coverage);
}

void __SegmentCoverageDC(DebugSurface& dc, float p, float q, float r, float pq2, float root, int x, int y, float w,
                         float ex0, float ey0, float ex1, float ey1) {
    const float coverage =
        SegmentCoverage(p, q, r, pq2, root, static_cast<float>(x), static_cast<float>(y), w, ex0, ey0, ex1, ey1);
    __BlendPixelDC(dc, kDebugInk[0], kDebugInk[1], kDebugInk[2], x, y, coverage);
}

void __DrawThickLineDC(DebugSurface& dc, float x0, float y0, float x1, float y1, float w) {
    // All five inputs must be finite; the 0.0f only fills the second call's third slot.
    if (!IsFinite3(x0, y0, x1) || !IsFinite3(y1, w, 0.0f)) return;
    float p, q, r;
    __LineEquation(x0, y0, x1, y1, p, q, r);
    // Computed once per line and shared by every brush pixel.
    const float pq2 = p * p + q * q, root = std::sqrt(pq2);
    // For example, w = 1 gives half 3, a 7 x 7 brush. Neighbouring steps overlap, which the min
    // blend tolerates.
    const int half = TruncClamp(ClampD(w, 0.0, 4096.0) + 2.5, 0, 4099);
    Bresenham(Coordinate(x0), Coordinate(y0), Coordinate(x1), Coordinate(y1), [&](int bx, int by) {
        for (int j = -half; j <= half; ++j)
            for (int i = -half; i <= half; ++i)
                __SegmentCoverageDC(dc, p, q, r, pq2, root, bx + i, by + j, w, x0, y0, x1, y1);
    });
}

void __BlendEdgeCoverageDC(DebugSurface& dc, float opacity, float c0, float c1, float c2, float p, float q, float r,
                           float root, int x, int y, float w, float depth, ptrdiff_t index) {
    const float s = (p * static_cast<float>(x) + q * static_cast<float>(y) + r) / root;
    // s is the signed distance of the pixel from the line, in pixels.
    const float coverage = Clamp((w - std::fabs(s)) * opacity, 0.0f, 1.0f);
    // Zero coverage leaves the surface untouched, but the depth is still stored.
    if (coverage != 0.0f) __BlendPixelDC(dc, c0, c1, c2, x, y, coverage);
    StoreDepth(depth, index);
}

void __DrawEdgePixelDC(DebugSurface& dc, float opacity, float c0, float c1, float c2, float p, float q, float r,
                       float pq2, float root, int x, int y, float w, float ex0, float ey0, float ex1, float ey1,
                       float depth, ptrdiff_t index) {
    float cap;
    // A nearly degenerate edge draws nothing, but it still stores its depth.
    if (pq2 > 0.01f) {
        if (BesideSegment(p, q, r, pq2, static_cast<float>(x), static_cast<float>(y), ex0, ey0, ex1, ey1, cap))
            return __BlendEdgeCoverageDC(dc, opacity, c0, c1, c2, p, q, r, root, x, y, w, depth, index);
        // Past the segment the coverage falls with the value BesideSegment leaves in cap.
        const float coverage = Clamp(w - cap, 0.0f, 1.0f);
        if (coverage != 0.0f) __BlendPixelDC(dc, c0, c1, c2, x, y, coverage * opacity);
    }
    StoreDepth(depth, index);
}

void __FillPolygonDC(DebugSurface& dc, int n, const __Point* points) {
    // The limit of 255 fits the vertex indices into the uint8_t triples.
    if (points == nullptr || n < 3 || n > 255) return;
    for (int i = 0; i < n; ++i)
        if (!IsFinite3(points[i].x, points[i].y, points[i].z)) return;
    EdgeTriple edges[255];
    for (int i = 0; i < n; ++i)
        edges[i][0] = uint8_t(i), edges[i][1] = uint8_t((i + 1) % n), edges[i][2] = uint8_t(i);
    // From the top vertex down one side to the bottom one, then up the other.
    float minY;
    __RotateTriples(n, __FindTopVertexXYZ(n, points, edges, minY), edges);
    const float maxY = points[edges[0][0]].y;
    // bottom is the triple whose start vertex has the least y; the second span walk begins there.
    int bottom = 0;
    for (int i = 1; i < n; ++i)
        if (points[edges[i][0]].y < points[edges[bottom][0]].y) bottom = i;

    float normal[3];
    // One normal, normalised and shaded, gives the whole polygon a single grey.
    __TriangleNormal9(points, normal[0], normal[1], normal[2]);
    __Normalize3(normal);
    const float grey = Clamp(__ShadeValue(kGreyLevel, normal, kLight), 0.0f, 255.0f);
    auto edgePixel = [&](const SpanEdge& e, int x, int y) {
        const __Point& a = points[e.start];
        const __Point& b = points[e.end];
        __DrawEdgePixelDC(dc, 1.0f, kDebugInk[0], kDebugInk[1], kDebugInk[2], e.p, e.q, e.r, e.pq2, e.root, x, y,
                          1.0f, a.x, a.y, b.x, b.y, 0.0f, -1);
    };
    for (int y = Coordinate(minY); y <= Coordinate(maxY); ++y) {
        SpanEdge one, other;
        const float x1 = __FindSpanEdgeXYZ(n, 0, points, edges, y, one);
        const float x2 = __FindSpanEdgeXYZ(n, bottom, points, edges, y, other);
        // Whichever walk lies further left supplies the left edge and its band.
        const bool oneLeft = x1 <= x2;
        const SpanEdge& left = oneLeft ? one : other;
        const SpanEdge& right = oneLeft ? other : one;
        const float xl = std::min(x1, x2), xr = std::max(x1, x2);
        // The three ranges do not overlap: the interior starts one past Coordinate(xl) and ends at
        // Coordinate(xr), and the right band begins after it.
        for (int x = Coordinate(xl - left.band); x <= Coordinate(xl); ++x) edgePixel(left, x, y);
        for (int x = Coordinate(xl) + 1; x <= Coordinate(xr); ++x) __BlendPixelDC(dc, grey, grey, grey, x, y, 1.0f);
        for (int x = Coordinate(xr) + 1; x <= Coordinate(xr + right.band); ++x) edgePixel(right, x, y);
    }
}
