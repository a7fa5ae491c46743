// Geometry and raster helpers shared by the triangle rasterisers, the span
// kernels and the shader.
#include <algorithm>
#include <cmath>
#include <utility>

#include "Engine.h"
#include "ScaledCross.h"
#include "TurnAngles.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Direction of a -> e as an angle in 0..2 pi, from a quadrant and acos.
template <typename P>
float EdgeAngle(const P& a, const P& e) {
    // Angles come out as atan2 folded into 0..2 pi, each quadrant adding acos of the side along
    // its starting axis: with a=(0,0), e=(1,1) gives pi/4, (-1,1) gives 3 pi/4, (-1,-1) gives 5
    // pi/4 and (1,-1) gives 7 pi/4.
    static const float kQuadrant[4] = {0.0f, kPi / 2, kPi, 3 * kPi / 2};
    const float dx = e.x - a.x, dy = e.y - a.y;
    int q;
    if (e.x >= a.x)
        q = e.y > a.y ? 0 : 3;
    else
        q = e.y > a.y ? 1 : 2;
    const float h = std::hypot(std::fabs(dx), std::fabs(dy));
    // Coincident points take the quadrant base alone: e == a lands in quadrant 3 and gives 3 pi/2.
    if (h == 0.0f) return kQuadrant[q];
    return kQuadrant[q] + std::acos(((q & 1) ? std::fabs(dy) : std::fabs(dx)) / h);
}

// Swaps b and c (records and edge attributes) unless the triangle turns the
// chosen way; false, with nothing swapped, for a degenerate one when asked.
template <typename P>
bool FixTriangleOrder(EdgeTriple* edges, P* points, bool rejectDegenerate) {
    // Corner a is where edge 0 starts, and b and c are the two ends of edge 1; the third entry of
    // each triple is the edge's attribute.
    const int a = edges[0][0], b = edges[1][0], c = edges[1][1];
    turn::Order order = turn::QuickOrder(points[b].x - points[a].x, points[b].y - points[a].y,
                                         points[c].x - points[a].x, points[c].y - points[a].y);
    // When the quick sign test cannot decide, the order falls back to the difference between the
    // directions a->c and a->b.
    if (order == turn::kUnsure) {
        const float delta = EdgeAngle(points[a], points[c]) - EdgeAngle(points[a], points[b]);
        // Only __FixTriangleOrder asks for rejection; a near-zero difference means a->b and a->c
        // point the same way.
        if (rejectDegenerate && std::fabs(delta) < 0.00001f) return false;
        order = delta < 0.0f || delta > 3.141592f ? turn::kSwap : turn::kKeep;
    }
    if (order == turn::kSwap) {
        // Only the point records of b and c and the attributes of edges 0 and 2 are exchanged; the
        // vertex indices in the triples stay put.
        std::swap(points[b], points[c]);
        std::swap(edges[0][2], edges[2][2]);
    }
    return true;
}

// The crossing of the edge s-e with scan line y: the larger end x for a flat edge.
template <typename P>
float Crossing(const P& s, const P& e, float y) {
    // A rise under one unit would divide by less than one, so a near-horizontal edge reports its
    // right end: s=(2,5), e=(8,5.5) gives 8.
    if (std::fabs(e.y - s.y) < 1.0f) return std::max(s.x, e.x);
    // s=(0,0), e=(10,20), y=5 gives 5*10/20 = 2.5.
    return (y - s.y) * (e.x - s.x) / (e.y - s.y) + s.x;
}

template <typename P>
bool Straddles(const P& s, const P& e, int y) {
    // Ends are truncated to whole rows; an edge run upward counts both end rows, one run downward
    // omits its start row: 3.7 to 9.2 covers rows 3..9, 9.2 to 3.7 covers 3..8.
    const int ya = static_cast<int>(s.y), yb = static_cast<int>(e.y);
    return (yb >= y && y >= ya) || (ya > y && y >= yb);
}

// From edge k on, the first edge (short of the last) that straddles scan
// line y, else the last.
template <typename P>
int StraddlingEdge(int n, int k, const P* points, const EdgeTriple* edges, int y) {
    // Edge n - 1 is never tested: it is the answer whenever no earlier edge from k straddles, and
    // also when k is already n - 1 or beyond.
    int i = k;
    while (i < n - 1 && !Straddles(points[edges[i][0]], points[edges[i][1]], y)) ++i;
    return i >= n - 1 ? n - 1 : i;
}

template <typename P>
float FindSpanEdge(int n, int k, const P* points, const EdgeTriple* edges, int y, SpanEdge& out) {
    const int i = StraddlingEdge(n, k, points, edges, y);
    const P& s = points[edges[i][0]];
    const P& e = points[edges[i][1]];
    const float x = Crossing(s, e, static_cast<float>(y));
    // The edge's line as p x + q y + r = 0; root is the length of (p, q), so dividing the line
    // value by it gives a signed distance in pixels.
    __LineEquation(s.x, s.y, e.x, e.y, out.p, out.q, out.r);
    out.pq2 = out.p * out.p + out.q * out.q;
    out.root = std::sqrt(out.pq2);
    out.start = edges[i][0];
    out.end = edges[i][1];

    // The crossing one row further along the edge gives the band's width.
    const P& lower = s.y < e.y ? s : e;
    const P& higher = s.y < e.y ? e : s;
    // y2 is the neighbouring row where the edge lies further right: if the lower-y end has the
    // larger x, x grows as y falls, so y - 1; otherwise y + 1.
    const int y2 = lower.x > higher.x ? y - 1 : y + 1;
    // Unlike StraddlingEdge, only an edge whose truncated start is at or before y2 and whose end
    // is at or after it matches; edge n - 1 is again the fallback.
    int j = k;
    while (j < n - 1) {
        const int ya = static_cast<int>(points[edges[j][0]].y), yb = static_cast<int>(points[edges[j][1]].y);
        if (yb >= y2 && y2 >= ya) break;
        ++j;
    }
    if (j >= n - 1) j = n - 1;
    const float x2 = Crossing(points[edges[j][0]], points[edges[j][1]], static_cast<float>(y2));
    // The band is never narrower than 3: crossings 10 and 11.5 give 3, crossings 10 and 16 give 6.
    out.band = std::max(3.0f, std::fabs(x2 - x));
    return x;
}

template <typename P>
int FindTopVertex(int n, const P* points, const EdgeTriple* edges, float& minY) {
    // The result is the index of the edge whose start has the largest y, the later one on ties;
    // with n <= 0 the loop never runs, so 1 is returned and minY keeps its sentinel.
    float maxY = -99999997952.0f;
    minY = 99999997952.0f;
    int top = 1;
    for (int i = 0; i < n; ++i) {
        const float y = points[edges[i][0]].y;
        if (y >= maxY) maxY = y, top = i;
        if (y < minY) minY = y;
    }
    return top;
}

// (p0 - p1) x (p2 - p1), unnormalised; a triangle too large for that in
// single precision gets it scaled down by a power of two (its direction and
// sign are what the fills and the culling take).
template <typename P>
void TriangleNormal(const P& p0, const P& p1, const P& p2, float& nx, float& ny, float& nz) {
    scaled::EdgeCross(p0, p1, p2, nx, ny, nz);
}

}  // namespace

// Only this variant rejects degenerate triangles; the XYZ one never does and drops the result.
bool __FixTriangleOrder(EdgeTriple* edges, __Point3ds* points) { return FixTriangleOrder(edges, points, true); }
void __FixTriangleOrderXYZ(EdgeTriple* edges, __Point* points) { FixTriangleOrder(edges, points, false); }

// p = dy and q = -dx put both end points on the line: for (0,0)-(2,1), p=1, q=-2, r=0, and (2,1)
// gives 2 - 2 + 0 = 0.
void __LineEquation(float x1, float y1, float x2, float y2, float& p, float& q, float& r) {
    p = y2 - y1;
    q = x1 - x2;
    r = -p * x1 - q * y1;
}

// With k the squared normal components, S is the normal's squared length and the result is the
// foot of the perpendicular from (x0, y0, z0) to the plane nx x + ny y + nz z + d = 0.
void __IntersectPlane(float x0, float y0, float z0, float nx, float ny, float nz, float kx, float ky, float kz,
                      float d, float& x, float& y, float& z) {
    const float S = kx + ky + kz;
    x = x0, y = y0, z = z0;
    // A zero normal has no plane to meet.
    if (!(S != 0.0f) || !std::isfinite(S)) return;
    // Each branch divides only by a component known to be non-zero: ny when it outweighs nx, nz
    // when nx and hence ny are zero, else nx. Point (1,2,3) with n=(0,0,1), d=0 takes the middle
    // branch and gives (1,2,0).
    if (std::fabs(ny) > std::fabs(nx)) {
        y = ((kx + kz) * y0 - (x0 * nx + d + z0 * nz) * ny) / S;
        x = (y - y0) * nx / ny + x0;
        z = (y - y0) * nz / ny + z0;
    } else if (nx == 0.0f) {
        z = ((kx + ky) * z0 - (x0 * nx + d + y0 * ny) * nz) / S;
        x = (z - z0) * nx / nz + x0;
        y = (z - z0) * ny / nz + y0;
    } else {
        x = ((ky + kz) * x0 - (y0 * ny + d + z0 * nz) * nx) / S;
        y = (x - x0) * ny / nx + y0;
        z = (x - x0) * nz / nx + z0;
    }
}

void ProjectOntoTangentPlane(const float point[3], const float on[3], const float n[3], float out[3]) {
    // d puts `on` in the plane; passing squared components means n need not be unit length.
    const float d = -(n[0] * on[0] + n[1] * on[1] + n[2] * on[2]);
    __IntersectPlane(point[0], point[1], point[2], n[0], n[1], n[2], n[0] * n[0], n[1] * n[1], n[2] * n[2], d,
                     out[0], out[1], out[2]);
}

void __TriangleNormal(const __Point3ds* p, float& nx, float& ny, float& nz) {
    TriangleNormal(p[0], p[1], p[2], nx, ny, nz);
}
void __TriangleNormal9(const __Point* p, float& nx, float& ny, float& nz) { TriangleNormal(p[0], p[1], p[2], nx, ny, nz); }

void __FaceNormal(const __Point3ds& a, const __Point3ds& b, const __Point3ds& c, float& nx, float& ny,
                  float& nz) {
    // Listing the corners as c, b, a swaps p0 and p2 of the cross product, which flips the
    // normal's sign against __TriangleNormal on a, b, c.
    const __Point3ds p[3] = {c, b, a};
    __TriangleNormal(p, nx, ny, nz);
}

float __FindSpanEdge(int n, int k, const __Point3ds* points, const EdgeTriple* edges, int y, SpanEdge& out) {
    return FindSpanEdge(n, k, points, edges, y, out);
}
float __FindSpanEdgeXYZ(int n, int k, const __Point* points, const EdgeTriple* edges, int y, SpanEdge& out) {
    return FindSpanEdge(n, k, points, edges, y, out);
}
float __FindSpanEdgeXY(int n, int k, const PointXY* points, const EdgeTriple* edges, int y, SpanEdge& out) {
    return FindSpanEdge(n, k, points, edges, y, out);
}
float __FindSpanX(int n, int k, const __Point* points, const EdgeTriple* edges, int y) {
    const int i = StraddlingEdge(n, k, points, edges, y);
    return Crossing(points[edges[i][0]], points[edges[i][1]], static_cast<float>(y));
}

int __FindTopVertex(int n, const __Point3ds* points, const EdgeTriple* edges, float& minY) {
    return FindTopVertex(n, points, edges, minY);
}
int __FindTopVertexXYZ(int n, const __Point* points, const EdgeTriple* edges, float& minY) {
    return FindTopVertex(n, points, edges, minY);
}

void __RotateTriples(int n, int k, EdgeTriple* edges) {
    if (n <= 0) return;
    // Triangles only ever rotate three entries; no allocation on the hot path.
    EdgeTriple small[8];
    EdgeTriple* tmp = small;
    EdgeTriple* heap = nullptr;
    // Up to eight entries use the stack array; more go through a heap buffer released before
    // returning.
    if (n > 8) tmp = heap = new EdgeTriple[n];
    // k is folded into 0..n-1, so n = 3, k = -1 becomes 2; entry j takes old entry j + k, so k = 1
    // turns [e0, e1, e2] into [e1, e2, e0].
    k = ((k % n) + n) % n;
    for (int j = 0; j < n; ++j) std::memcpy(tmp[j], edges[(j + k) % n], 3);
    std::memcpy(edges, tmp, 3 * static_cast<size_t>(n));
    delete[] heap;
}

float __Distance3(float x1, float y1, float z1, float x2, float y2, float z2) {
    const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void __InterpolateSegment(const __Point3ds& a, const __Point3ds& b, float z, bool withUV, __Point3ds& out) {
    out = a;
    const float dz = b.z - a.z;
    if (!(std::fabs(dz) > 0.01f)) return;
    // t is not clamped, so a z outside the segment extrapolates: a.z = 0, b.z = 10, z = 2.5 gives
    // t = 0.25. A depth change of 0.01 or less returns a unchanged.
    const float t = (z - a.z) / dz;
    out.x = a.x + t * (b.x - a.x);
    out.y = a.y + t * (b.y - a.y);
    out.z = a.z + t * dz;
    if (withUV) out.u = a.u + t * (b.u - a.u), out.v = a.v + t * (b.v - a.v);
}

float __ShadeValue(float value, const float n[3], const float l[3]) {
    // Facing away clamps d to 0, leaving the 0.1 floor; d = 1 gives 100.1 times value, d = 0.5
    // gives 3.125 + 0.1 = 3.225 times.
    const float d = std::max(n[0] * l[0] + n[1] * l[1] + n[2] * l[2], 0.0f);
    return value * (d * d * d * d * d * 100.0f + 0.1f);
}

void __ProjectPersp(float x, float y, float z, float& ox, float& oy) {
    // Undoes __AddPersp: back from the divided position to the flat one.
    const float f = 1.0f - z / _Persp_Far;
    ox = f * (x - _Persp_x) + _Persp_x;
    oy = f * (y - _Persp_y) + _Persp_y;
}

namespace {

void BlendPixel(uint8_t* frame, float c0, float c1, float c2, int x, int y, float a, bool tracks) {
    // The clip is half-open; a zero, negative or NaN alpha draws nothing and marks nothing dirty.
    if (x < _FrameClip.x0 || y < _FrameClip.y0 || x >= _FrameClip.x1 || y >= _FrameClip.y1) return;
    if (!(a > 0.0f)) return;
    if (tracks) {
        // The row's dirty span widens to take in x, x1 staying one past the last touched pixel.
        RowSpan& dirty = _RowDirty[y];
        dirty.x0 = std::min(dirty.x0, x), dirty.x1 = std::max(dirty.x1, x + 1);
    }
    const float cm = static_cast<float>(_ColorMax);
    const float c[3] = {Clamp(c0, 0.0f, cm), Clamp(c1, 0.0f, cm), Clamp(c2, 0.0f, cm)};
    if (_Deep)
        BlendChannels<uint16_t>(frame, PixelIndex(x, y), c, a, cm);
    else
        BlendChannels<uint8_t>(frame, PixelIndex(x, y), c, a, cm);
}

}  // namespace

void __BlendPixel(uint8_t* frame, float c0, float c1, float c2, int x, int y, float a) {
    // Dirty rows are recorded only when the target is the triangle buffer itself;
    // BlendTriangleBufferPixel records them for any frame.
    BlendPixel(frame, c0, c1, c2, x, y, a, frame == _TriangleBuffer);
}

void BlendTriangleBufferPixel(uint8_t* frame, float c0, float c1, float c2, int x, int y, float a) {
    BlendPixel(frame, c0, c1, c2, x, y, a, true);
}

bool BesideSegment(float p, float q, float r, float pq2, float x, float y, float ex0, float ey0, float ex1, float ey1,
                   float& capDistance) {
    // t (p, q) is the offset to the foot on the infinite line, which is checked against the
    // segment's box. Segment (0,0)-(10,0) has p=0, q=-10, pq2=100: point (4,3) gives t = -0.3,
    // foot (4,0), beside; point (13,2) gives foot (13,0) and capDistance hypot(3,2) = 3.61.
    const float t = (p * x + q * y + r) / pq2;
    float ox = t * p, oy = t * q;
    // A residue under 0.0001 in the offset is dropped when p or q is zero.
    if (p == 0.0f && std::fabs(oy) < 0.0001f) oy = 0.0f;
    if (q == 0.0f && std::fabs(ox) < 0.0001f) ox = 0.0f;
    const float fx = x - ox, fy = y - oy;
    const bool inX = fx >= std::min(ex0, ex1) && fx <= std::max(ex0, ex1);
    const bool inY = fy >= std::min(ey0, ey1) && fy <= std::max(ey0, ey1);
    // A segment thin in x or y is checked along its other axis only.
    const bool thinX = std::fabs(ex1 - ex0) < 0.0001f, thinY = std::fabs(ey1 - ey0) < 0.0001f;
    const bool beside = thinX ? inY : (thinY ? inX : inX && inY);
    if (beside) return true;
    // Past an end: the distance to the end point nearer the foot gives a round cap.
    const bool first = std::fabs(fx - ex0) + std::fabs(fy - ey0) <= std::fabs(fx - ex1) + std::fabs(fy - ey1);
    capDistance = std::hypot(x - (first ? ex0 : ex1), y - (first ? ey0 : ey1));
    return false;
}

float SegmentCoverage(float p, float q, float r, float pq2, float root, float x, float y, float w, float ex0,
                      float ey0, float ex1, float ey1) {
    // An edge with pq2 of 0.01 or less, or NaN, covers nothing.
    if (!(pq2 > 0.01f)) return 0.0f;
    float cap;
    if (BesideSegment(p, q, r, pq2, x, y, ex0, ey0, ex1, ey1, cap)) return LineCoverage(p, q, r, root, x, y, w);
    // Past the ends coverage falls off with cap distance: w = 4 and cap 3.61 give 0.39; any cap
    // beyond w gives 0.
    return Clamp(w - cap, 0.0f, 1.0f);
}

float __BlendEdgeCoverage(uint8_t* frame, float opacity, float c0, float c1, float c2, float p, float q, float r,
                          float root, int x, int y, float w) {
    const float coverage = LineCoverage(p, q, r, root, static_cast<float>(x), static_cast<float>(y), w);
    // The coverage comes back before opacity, whether or not a pixel was written.
    if (coverage != 0.0f) __BlendPixel(frame, c0, c1, c2, x, y, coverage * opacity);
    return coverage;
}

float __DrawEdgePixel(uint8_t* frame, float opacity, float c0, float c1, float c2, float p, float q, float r,
                      float pq2, float root, int x, int y, float w, float ex0, float ey0, float ex1, float ey1) {
    // Same decision as SegmentCoverage, with the pixel also blended at coverage times opacity.
    if (!(pq2 > 0.01f)) return 0.0f;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    float cap;
    if (BesideSegment(p, q, r, pq2, fx, fy, ex0, ey0, ex1, ey1, cap))
        return __BlendEdgeCoverage(frame, opacity, c0, c1, c2, p, q, r, root, x, y, w);
    const float coverage = Clamp(w - cap, 0.0f, 1.0f);
    if (coverage != 0.0f) __BlendPixel(frame, c0, c1, c2, x, y, coverage * opacity);
    return coverage;
}
