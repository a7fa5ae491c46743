// The per-mode loops over the triangle array: culling, the triangle buffer
// boxes, and the rasterisers that prepare each triangle for its kernel.
#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "Engine.h"
#include "Shading.h"

namespace {

bool Facing(float nz) {
    return _DubleSide || (!_DrawBackFaces1 && nz >= 0.0f) || (_DrawBackFaces1 && nz < 0.0f);
}
// The fills also draw the back faces in the front pass for full multiple refraction.
bool RefractionFacing(float nz) { return Facing(nz) || (!_DrawBackFaces1 && _UseMultyRefract == 2); }
// Curved wire edges that turn slightly away still show.
bool WireAdmits(float nz) {
    return _DubleSide || (!_DrawBackFaces1 && nz >= -0.2f) || (_DrawBackFaces1 && nz < 0.0f);
}

float FaceNz(const __Point3ds& a, const __Point3ds& b, const __Point3ds& c) {
    float nx, ny, nz;
    __FaceNormal(a, b, c, nx, ny, nz);
    return nz;
}

// Local copy with the offset added, ordered from the top vertex in one
// turning direction, with the plane over frame pixels.
bool PrepareFill(const SceneArgs& s, __Triangle3ds* tri, const __Point3ds& a, const __Point3ds& b,
                 const __Point3ds& c, bool withPlane, FillTriangle& out) {
    __Point3ds local[3] = {a, b, c};
    for (__Point3ds& p : local) p.x += static_cast<float>(s.offX), p.y += static_cast<float>(s.offY);
    float face[3];
    __FaceNormal(local[0], local[1], local[2], face[0], face[1], face[2]);
    __Normalize3(face);
    out.faceNormal = {face[0], face[1], face[2]};

    EdgeTriple edges[3] = {{0, 1, 0}, {1, 2, 1}, {2, 0, 2}};
    const int top = __FindTopVertex(3, local, edges, out.minY);
    __RotateTriples(3, top, edges);
    if (!__FixTriangleOrder(edges, local)) return false;
    out.v[0] = local[edges[0][0]];
    out.v[1] = local[edges[1][0]];
    out.v[2] = local[edges[1][1]];
    out.tri = tri;
    out.plane[0] = out.plane[1] = 0.0f, out.plane[2] = -1.0f, out.plane[3] = 0.0f;
    if (!withPlane) return true;
    float n[3];
    __TriangleNormal(out.v, n[0], n[1], n[2]);
    if (n[2] > 0.0f) return false;
    if (__Normalize3(n) == 0.0f) n[2] = -1.0f;
    out.plane[0] = n[0], out.plane[1] = n[1], out.plane[2] = n[2];
    out.plane[3] = -(n[0] * out.v[0].x + n[1] * out.v[0].y + n[2] * out.v[0].z);
    return true;
}

// The box a triangle is drawn apart in: its frame-pixel bounds grown by
// (growX, growY), clipped to the frame. Returns false when it is empty.
bool TriangleBox(const SceneArgs& s, const __Point3ds* const c[3], bool growByExtent, EngineClip& box) {
    const Box b = __TriangleBBox(c);
    const double x0 = b.x0 + s.offX, x1 = b.x1 + s.offX, y0 = b.y0 + s.offY, y1 = b.y1 + s.offY;
    const double gx = growByExtent ? std::max(3.0, x1 - x0) : 3.0;
    const double gy = growByExtent ? std::max(3.0, y1 - y0) : 3.0;
    box.x0 = FloorClamp(x0 - gx, 0, s.width);
    box.y0 = FloorClamp(y0 - gy, 0, s.height);
    box.x1 = FloorClamp(x1 + gx + 1, 0, s.width);
    box.y1 = FloorClamp(y1 + gy + 1, 0, s.height);
    return box.x0 < box.x1 && box.y0 < box.y1;
}

constexpr RowSpan kEmptySpan = {INT_MAX, INT_MIN};

// Draws one triangle apart in the triangle buffer, clipped to its box within
// the band, and composes it into the destination, so that shared edges blend
// without seams. The buffer is all zeros between triangles: only what was
// written is composed and cleared again.
template <typename Draw>
void DrawApart(const SceneArgs& s, const __Point3ds* const c[3], bool growByExtent, Draw&& draw) {
    EngineClip box;
    if (!TriangleBox(s, c, growByExtent, box)) return;
    const EngineClip band = _Clip;
    box.x0 = std::max(box.x0, band.x0), box.y0 = std::max(box.y0, band.y0);
    box.x1 = std::min(box.x1, band.x1), box.y1 = std::min(box.y1, band.y1);
    if (box.x0 >= box.x1 || box.y0 >= box.y1) return;
    uint8_t* const triangle = s.band != nullptr ? s.band->triangle : _TriangleBuffer;
    uint8_t* const edges = s.band != nullptr ? s.band->edges : _EdgeMemory;
    _Clip = box;
    draw(triangle);
    _Clip = band;
    for (int y = box.y0; y < box.y1; ++y) {
        RowSpan& dirty = _RowDirty[y];
        if (dirty.x0 < dirty.x1) {
            ComposeTriangleRect(s.dst, triangle, edges, dirty.x0, y, dirty.x1, y + 1);
            ClearTriangleRect(triangle, dirty.x0, y, dirty.x1, y + 1);
        }
        dirty = kEmptySpan;
    }
}

// Half the width of the wire modes' lines in whole pixels, as the line kernel
// takes it.
int WireRadius() { return _Quality ? TruncClamp(ClampD(_WireSize, 0.0, 4096.0) + 2.5, 0, 4099) : 0; }

void WireFromFace(const SceneArgs& s, const __Point3ds& a, const __Point3ds& b, const __Point3ds& c,
                  WireShading& w) {
    float face[3];
    __FaceNormal(a, b, c, face[0], face[1], face[2]);
    if (__Normalize3(face) == 0.0f) face[2] = 1.0f;
    w.normal = {face[0], face[1], face[2]};
    // The plane over frame pixels with its normal facing away, as the fills have it.
    w.plane[0] = -face[0], w.plane[1] = -face[1], w.plane[2] = -face[2];
    w.plane[3] = face[0] * (a.x + s.offX) + face[1] * (a.y + s.offY) + face[2] * a.z;
}

void __RasterTriangleRough(const SceneArgs& s, const __Point3ds* const c[3]) {
    for (int i = 0; i < 3; ++i) {
        const __Point3ds& p = *c[i];
        const __Point3ds& q = *c[(i + 1) % 3];
        __DrawLineInverted(s.dst, s.src, s.width, s.height, p.x + s.offX, p.y + s.offY, q.x + s.offX,
                           q.y + s.offY);
    }
}

void __RasterTriangleLine(const SceneArgs& s, __Triangle3ds* tri, const __Point3ds* const c[3]) {
    WireShading w(s, tri);
    WireFromFace(s, *c[0], *c[1], *c[2], w);
    for (int i = 0; i < 3; ++i) {
        const __Point3ds& p = *c[i];
        const __Point3ds& q = *c[(i + 1) % 3];
        __SpanWire(w, p.x + s.offX, p.y + s.offY, p.z, q.x + s.offX, q.y + s.offY, q.z, _WireSize);
    }
}

// Integer sample counts along s or t: `perPixel` per pixel of the patch's
// reach. Only the samples that can reach the clip are ever evaluated, so a
// patch far larger than the frame costs what its visible part does.
int64_t SampleSteps(float length, float perPixel) {
    if (!(length > 0.0f)) return 1;
    return static_cast<int64_t>(std::ceil(ClampD(static_cast<double>(length) * perPixel, 1.0, double(1 << 30))));
}

// How far float or double evaluation of a patch may stray from the exact
// surface: a little of the largest coordinate involved.
double RoundingReach(const CurvedPatch& patch, const SceneArgs& s, double relative) {
    double m = std::max(std::fabs(double(s.offX)), std::fabs(double(s.offY)));
    for (const auto& q : patch.p) m = std::max({m, std::fabs(double(q[0])), std::fabs(double(q[1]))});
    return m * relative;
}

bool ReachesClip(double x, double y, double reach, const EngineClip& clip) {
    return x + reach >= clip.x0 && x - reach < clip.x1 && y + reach >= clip.y0 && y - reach < clip.y1;
}

// One curved edge of the patch (pass 0: b-c, 1: a-c, 2: a-b) as a chain of
// segments about four pixels long; runs of segments that cannot reach the
// clip are skipped unevaluated.
void __RasterTriangleWirePass(const SceneArgs& s, WireShading& w, const EdgeCurve& curve, int pass) {
    const CurvedPatch& patch = curve.patch;
    // The edge's own cubic, from its t = 0 end: a bound on its speed.
    static const int kEdge[3][4] = {{2, 6, 5, 1}, {2, 7, 8, 0}, {0, 3, 4, 1}};
    double speed = 0.0;
    for (int q = 0; q < 3; ++q) {
        const float* a = patch.p[kEdge[pass][q]];
        const float* b = patch.p[kEdge[pass][q + 1]];
        speed = std::max(speed, 3.0 * std::hypot(double(b[0]) - a[0], double(b[1]) - a[1]));
    }
    // Segments of the patch's step, but none much shorter than a pixel of
    // this edge (a short edge of a patch reaching far off the frame).
    const int64_t steps = std::min(SampleSteps(std::max(patch.lengthS, patch.lengthT), 0.25f),
                                   SampleSteps(static_cast<float>(speed), 1.0f) + 1);
    const float k = 1.0f / static_cast<float>(steps);
    const double margin = 2.0 * WireRadius() + 4.0;
    const EngineClip clip = _Clip;
    auto weights = [&](int64_t i) {
        const float t = i == steps ? 1.0f : static_cast<float>(i) * k;
        if (pass == 0) return std::array<float, 2>{0, t};
        return pass == 1 ? std::array<float, 2>{t, 0} : std::array<float, 2>{1 - t, t};
    };
    // A point's position, and its normal only where a segment is drawn.
    auto point = [&](int64_t i, float pos[3]) {
        const std::array<float, 2> w = weights(i);
        curve.Sum(curve.patch.p, w[0], w[1], pos);
        pos[0] += static_cast<float>(s.offX), pos[1] += static_cast<float>(s.offY);
    };
    auto normal = [&](int64_t i, float n[3]) {
        const std::array<float, 2> w = weights(i);
        curve.Sum(curve.patch.n, w[0], w[1], n);
    };
    auto param = [&](int64_t i) { return i == steps ? 1.0 : double(static_cast<float>(i) * k); };
    // The edge's control points weighted by their Bernstein weights at t, in
    // size (|x| + |y|, no less than their distance from the origin).
    double size[4];
    for (int q = 0; q < 4; ++q) {
        const float* a = patch.p[kEdge[pass][q]];
        size[q] = std::fabs(double(a[0]) + s.offX) + std::fabs(double(a[1]) + s.offY);
    }
    auto Magnitude = [&](double t) {
        const double u = 1 - t;
        return u * u * u * size[0] + 3 * u * u * t * size[1] + 3 * u * t * t * size[2] + t * t * t * size[3];
    };
    // Segments first..last, segment i joining points i - 1 and i.
    auto run = [&](auto&& self, int64_t first, int64_t last) -> void {
        if (s.band != nullptr && s.band->Stopped()) return;
        float pos[3], n[3];
        point(first - 1, pos);
        // The segments lie within `along` of the anchor on the exact curve; the
        // points drawn stray from it by what float evaluation can lose, a
        // little of the weighted size of the control points there.
        const double along = speed * (param(last) - param(first - 1));
        const double reach = along * (1 + 1e-6) + margin + 1e-6 * (Magnitude(param(first - 1)) + 1.0);
        if (!ReachesClip(pos[0], pos[1], reach, clip)) return;
        if (last - first >= 16 && reach > 32.0) {
            const int64_t mid = first + (last - first) / 2;
            self(self, first, mid);
            self(self, mid + 1, last);
            return;
        }
        float prev[3] = {pos[0], pos[1], pos[2]};
        for (int64_t i = first; i <= last; ++i) {
            point(i, pos);
            // A segment draws nothing further than the margin off the clip.
            const bool near = std::max(prev[0], pos[0]) + margin >= clip.x0 &&
                              std::min(prev[0], pos[0]) - margin < clip.x1 &&
                              std::max(prev[1], pos[1]) + margin >= clip.y0 &&
                              std::min(prev[1], pos[1]) - margin < clip.y1;
            if (near && (normal(i, n), __Normalize3(n), WireAdmits(n[2]))) {
                w.normal = {n[0], n[1], n[2]};
                w.plane[0] = -n[0], w.plane[1] = -n[1], w.plane[2] = -n[2];
                w.plane[3] = n[0] * pos[0] + n[1] * pos[1] + n[2] * pos[2];
                __SpanWire(w, prev[0], prev[1], prev[2], pos[0], pos[1], pos[2], _WireSize);
            }
            for (int q = 0; q < 3; ++q) prev[q] = pos[q];
        }
    };
    run(run, 1, steps);
}

// The nearest float no nearer than a bound on depths; NaN stays NaN.
float NoNearerThan(double bound) {
    if (!(bound < 3e38)) return bound > 0 ? HUGE_VALF : NAN;
    const float f = static_cast<float>(bound);
    return static_cast<double>(f) >= bound ? f : std::nextafter(f, HUGE_VALF);
}

// The sample lattice of the curved modes over one patch (weights s, t,
// 1 - s - t of the corners a, b, c): s = i / ns (i = 0..ns), t = j / nt
// (j = 0..jLast), s + t <= 1, neighbours at most half a pixel apart on the
// screen. Walk hands over every sample whose pixel may lie in a clip in the
// lattice's own order, by i and then by j, so that any band of the frame sees
// its samples alike and in the same order; parts of the lattice that cannot
// reach the clip, or that the caller finds hidden, are passed over before a
// sample of theirs is worked out. A sample is handed as its lattice index,
// its frame position plus one half (its pixel is their floor) and the
// channels the rows step: its position about the origin and its normal's z.
// The other channels (the normal's x and y, u and v) are worked out for the
// samples that need them, from their index.
class PatchLattice {
public:
    static constexpr int kChannels = 4;  // stepped along the rows, two to a lane pair
    static constexpr int kAll = 8;

    // The patch is built about an origin: (originX, originY) in scene
    // coordinates. The samples lie 1 / (2 length) apart along s and t.
    PatchLattice(const CurvedPatch& patch, const SceneArgs& s, bool closedT, float originX, float originY,
                 float lengthS, float lengthT)
        : ns_(SampleSteps(lengthS, 2.0f)),
          nt_(SampleSteps(lengthT, 2.0f)),
          jLast_(closedT ? nt_ : nt_ - 1),
          ds_(1.0 / double(ns_)),
          dt_(1.0 / double(nt_)),
          speedS_(patch.lengthS),
          speedT_(patch.lengthT) {
        double x0, y0, x1, y1;
        drawable_ = patch.Hull(x0, y0, x1, y1) && std::isfinite(speedS_) && std::isfinite(speedT_);
        // Double evaluation strays from the exact surface by far less than a
        // pixel for any patch that fits in float coordinates.
        margin_ = 1.0 + RoundingReach(patch, s, 1e-12) + (std::fabs(originX) + std::fabs(originY)) * 1e-12;
        // Added to each sample, not to the patch: the same surface anywhere in
        // the frame gives the same pixels.
        offX_ = s.offX + 0.5 + double(originX), offY_ = s.offY + 0.5 + double(originY);
        hull_ = {x0 + offX_ - margin_, y0 + offY_ - margin_, x1 + offX_ + margin_, y1 + offY_ + margin_};
        // The Bernstein weights of the ten control points in powers of s and t.
        static const double kPower[10][10] = {
            // 1, s, t, s2, st, t2, s3, s2t, st2, t3
            {0, 0, 0, 0, 0, 0, 1, 0, 0, 0},         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
            {1, -3, -3, 3, 6, 3, -1, -3, -3, -1},   {0, 0, 0, 0, 0, 0, 0, 3, 0, 0},
            {0, 0, 0, 0, 0, 0, 0, 0, 3, 0},         {0, 0, 0, 0, 0, 3, 0, 0, -3, -3},
            {0, 0, 3, 0, -6, -6, 0, 3, 6, 3},       {0, 3, 0, -6, -6, 0, 3, 6, 3, 0},
            {0, 0, 0, 3, 0, 0, -3, -3, 0, 0},       {0, 0, 0, 0, 6, 0, 0, -6, -6, 0}};
        auto control = [&](int i, int c) -> double {
            if (c < 3) return patch.p[i][c];
            if (c == 3) return patch.n[i][2];
            if (c < 6) return patch.n[i][c - 4];
            return patch.hasTexCoords ? patch.uv[i][c - 6] : 0.0;
        };
        double size[kAll] = {};
        for (int m = 0; m < 10; ++m)
            for (int c = 0; c < kAll; ++c) {
                double sum = 0;
                for (int i = 0; i < 10; ++i) sum += kPower[i][m] * control(i, c);
                c_[m][c] = sum;
                size[c] += std::fabs(sum);
            }
        // The depth and the normal's z on the patch stray from the exact ones
        // by far less than this.
        depthMargin_ = 1e-7 * (size[2] + 1.0), facingMargin_ = 1e-7 * (size[3] + 1.0);
        longestNormal_ = 0.0;
        for (const auto& q : patch.n)
            longestNormal_ = std::max(longestNormal_, std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2]));
        // 0.3 with a margin for rounding: what the outline band reads up to.
        unfaded_ = std::isfinite(longestNormal_) ? 0.2 * 1.001 * longestNormal_ : HUGE_VAL;
        longestNormal_ = std::isfinite(longestNormal_) ? 0.3 * 1.001 * longestNormal_ : HUGE_VAL;
        depthTop_ = -std::numeric_limits<double>::infinity();
        for (const auto& q : patch.p) depthTop_ = std::max(depthTop_, double(q[2]));
        depthTop_ += depthMargin_;
        // The control net's legs along s (from k to i) and t (from k to j): on
        // the screen, in depth and in the normal's z.
        static const int kNet[3][3] = {{2, 6, 5}, {7, 9, -1}, {8, -1, -1}};  // net index (i, j), k = 3 - i - j
        static const int kUpS[3][3] = {{7, 9, 4}, {8, 3, -1}, {0, -1, -1}};  // (i + 1, j)
        static const int kUpT[3][3] = {{6, 5, 1}, {9, 4, -1}, {3, -1, -1}};  // (i, j + 1)
        for (int i = 0; i <= 2; ++i)
            for (int j = 0; i + j <= 2; ++j) {
                const int base = kNet[i][j], up = kUpS[i][j], side = kUpT[i][j];
                const float *p = patch.p[base], *ps = patch.p[up], *pt = patch.p[side];
                legS_[0][i][j] = std::hypot(double(ps[0]) - p[0], double(ps[1]) - p[1]);
                legT_[0][i][j] = std::hypot(double(pt[0]) - p[0], double(pt[1]) - p[1]);
                legS_[1][i][j] = std::fabs(double(ps[2]) - p[2]);
                legT_[1][i][j] = std::fabs(double(pt[2]) - p[2]);
                legS_[2][i][j] = std::fabs(double(patch.n[up][2]) - patch.n[base][2]);
                legT_[2][i][j] = std::fabs(double(patch.n[side][2]) - patch.n[base][2]);
            }
    }
    bool Drawable() const { return drawable_; }
    int64_t LastColumn() const { return jLast_; }
    // Channels c and c + 1 of sample (i, j) as floats: 4, 5 the normal's x
    // and y, 6, 7 u and v.
    void Values(int c, int64_t i, int64_t j, float out[2]) const {
        _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(AtPair(c, S(i), T(j))));
    }
    // The z of sample (i, j)'s normal made unit, given the normal's z.
    // Where the corners' normals part, the patch's normal is far shorter than
    // they are: the grazing fade and the outline band are taken on the unit
    // normal, or surfaces that face the viewer would fade as if seen edge-on.
    float UnitNormalZ(int64_t i, int64_t j, float nz) const {
        // The normal is no longer than the longest control normal: a z past
        // 0.3 of that stays past 0.3 made unit, beyond both thresholds, and
        // the callers take no more from it than its sign.
        if (std::fabs(nz) >= longestNormal_) return nz >= 0.0f ? 1.0f : -1.0f;
        float n[3];
        Values(4, i, j, n);
        n[2] = nz;
        __Normalize3(n);
        return n[2];
    }

    // Whether a sample whose normal's z is nz is sure to be clear of the
    // grazing fade (its unit normal's z at least 0.2 either way).
    bool Unfaded(float nz) const { return std::fabs(nz) >= unfaded_; }

    // Whether a sample can reach the clip.
    bool Reaches(const EngineClip& clip) const {
        return drawable_ && hull_.x1 >= clip.x0 && hull_.x0 < clip.x1 && hull_.y1 >= clip.y0 && hull_.y0 < clip.y1;
    }
    // Whether every sample that can reach the clip lies behind the depths
    // over the pixels of the clip it can reach.
    bool Behind(const EngineClip& clip, CoarseDepth& coarse) const {
        return coarse.Behind(FloorClamp(hull_.x0, clip.x0, clip.x1 - 1), FloorClamp(hull_.y0, clip.y0, clip.y1 - 1),
                             FloorClamp(hull_.x1, clip.x0, clip.x1 - 1), FloorClamp(hull_.y1, clip.y0, clip.y1 - 1),
                             NoNearerThan(depthTop_));
    }

    // sample.Take(run, inside, adjacent, i, j, xy, v) for each sample, with
    // run the state sample.Begin(i, j, step) gave for the row of samples from
    // (i, j) a step of columns apart (handed back to sample.End with its
    // last); inside is std::true_type when its pixel is known to lie in the
    // clip, adjacent when the step is one column (when sample::kAsksAdjacent);
    // xy its frame position plus one half, v[0] its position about the
    // origin and v[1] its depth and normal's z.
    // A part of the lattice is
    // passed over when hidden(x0, y0, x1, y1, depth, nzLow, nzHigh) says so,
    // given the clip's pixels [x0, x1] x [y0, y1] its samples can reach, a
    // bound their depths do not pass and one their normals' z keeps within.
    template <typename Sample, typename Hidden>
    void Walk(const EngineClip& clip, const BandState* band, Sample&& sample, Hidden&& hidden) const {
        // However the patch folds or stretches, a walk costs at most a bounded
        // number of nodes and samples for each pixel of the clip; a patch that
        // needs more (one far larger in depth than on the screen) is drawn only
        // as far as that goes.
        const int64_t pixels = int64_t(std::max(0, clip.x1 - clip.x0)) * int64_t(std::max(0, clip.y1 - clip.y0));
        work_ = kWorkPerPixel * pixels + kWorkBase;
        if (!drawable_) return;
        static thread_local std::vector<Leaf> leaves;
        static thread_local std::vector<int32_t> order;
        leaves.clear();
        Node(0, ns_, 0, jLast_, clip, band, hidden, leaves);
        Sweep(leaves, order, clip, band, sample);
    }

private:
    static constexpr double kDomain = 1.0 + 1e-12;  // s + t <= 1, forgiving rounding
    static constexpr double kLeafReach = 16.0;     // pixels
    // Far more than any patch that fits its lattice needs (about 16 samples a
    // pixel where it is drawn).
    static constexpr int64_t kWorkPerPixel = 256, kWorkBase = 1 << 16;

    double S(int64_t i) const { return double(i) * ds_; }
    double T(int64_t j) const { return double(j) * dt_; }

    // Channel c of the patch at (s, t).
    double At(int c, double s, double t) const {
        const double (&k)[10][kAll] = c_;
        return k[0][c] + s * (k[1][c] + s * (k[3][c] + s * k[6][c])) +
               t * (k[2][c] + s * (k[4][c] + s * k[7][c]) + t * (k[5][c] + s * k[8][c] + t * k[9][c]));
    }

    // At for channels c and c + 1 in the two lanes, each lane with the very
    // operations At takes.
    __m128d AtPair(int c, double s, double t) const {
        auto k = [&](int m) { return _mm_loadu_pd(&c_[m][c]); };
        const __m128d S = _mm_set1_pd(s), T = _mm_set1_pd(t);
        const __m128d sPart = _mm_add_pd(k(0), _mm_mul_pd(S, _mm_add_pd(k(1), _mm_mul_pd(S, _mm_add_pd(k(3), _mm_mul_pd(S, k(6)))))));
        const __m128d tPart = _mm_add_pd(
            _mm_add_pd(k(2), _mm_mul_pd(S, _mm_add_pd(k(4), _mm_mul_pd(S, k(7))))),
            _mm_mul_pd(T, _mm_add_pd(_mm_add_pd(k(5), _mm_mul_pd(S, k(8))), _mm_mul_pd(T, k(9)))));
        return _mm_add_pd(sPart, _mm_mul_pd(T, tPart));
    }

    // Bounds of how fast the patch moves along s and t over the rectangle
    // [s0, s1] x [t0, t1]: on the screen, in depth and in the normal's z. The
    // derivatives are the control net's legs weighted by quadratic Bernstein
    // weights, each at most its largest value in the rectangle.
    struct Speeds {
        double s[3], t[3];
    };
    Speeds LocalSpeeds(double s0, double s1, double t0, double t1) const {
        const double s = std::min(s1, 1.0), t = std::min(t1, 1.0), r = ClampD(1.0 - s0 - t0, 0.0, 1.0);
        // Weights of the legs at net index (i, j), k = 2 - i - j.
        const double w[3][3] = {{r * r, 2 * t * r, t * t}, {2 * s * r, 2 * s * t, 0}, {s * s, 0, 0}};
        Speeds out;
        for (int q = 0; q < 3; ++q) {
            double bs = 0, bt = 0;
            for (int i = 0; i <= 2; ++i)
                for (int j = 0; i + j <= 2; ++j) bs += w[i][j] * legS_[q][i][j], bt += w[i][j] * legT_[q][i][j];
            out.s[q] = 3 * bs, out.t[q] = 3 * bt;
        }
        // Never above the bounds for the whole patch.
        out.s[0] = std::min(speedS_, out.s[0]), out.t[0] = std::min(speedT_, out.t[0]);
        return out;
    }

    // A row's samples from its first: the value and the three differences of
    // its cubic in t over the lattice's steps.
    struct RowStart {
        double v[kChannels], d1[kChannels], d2[kChannels], d3[kChannels];
    };
    // A rectangle of the lattice whose samples are taken: rows first + n ms
    // (n < rows), columns firstJ + k mt up to j1; its rows follow each other by
    // forward differences from its first.
    struct Leaf {
        int64_t j0;                     // its first column, for the order within a row
        int64_t first, ms, rows, n;     // n: the next row to take
        int64_t firstJ, mt, j1;
        double u, h;                    // t at column firstJ, and between the columns taken
        bool inside;                    // within the clip all over
        RowStart row, step[3];
        int64_t Next() const { return first + n * ms; }
    };

    template <typename Hidden>
    void Node(int64_t i0, int64_t i1, int64_t j0, int64_t j1, const EngineClip& clip, const BandState* band,
              Hidden& hidden, std::vector<Leaf>& leaves) const {
        if (band != nullptr && band->Stopped()) return;
        if (--work_ < 0) return;
        const double s0 = S(i0), t0 = T(j0);
        if (s0 + t0 > kDomain) return;
        const double spanS = S(i1) - s0, spanT = T(j1) - t0;
        const Speeds speed = LocalSpeeds(s0, S(i1), t0, T(j1));
        // Every sample of the node lies within `reach` of the anchor, a point of
        // the patch: the middle when that lies on the patch, else the corner.
        double as = s0 + spanS / 2, at = t0 + spanT / 2, part = 0.5;
        if (as + at > 1.0) as = s0, at = t0, part = 1.0;
        auto reachOf = [&](int q) { return (speed.s[q] * spanS + speed.t[q] * spanT) * part; };
        const double reach = reachOf(0);
        const double ax = At(0, as, at) + offX_, ay = At(1, as, at) + offY_, around = reach + margin_;
        if (!ReachesClip(ax, ay, around, clip)) return;
        {
            const double depth = std::min(depthTop_, At(2, as, at) + reachOf(1) + depthMargin_);
            const double nz = At(3, as, at), nzReach = reachOf(2) + facingMargin_;
            if (hidden(FloorClamp(ax - around, clip.x0, clip.x1 - 1), FloorClamp(ay - around, clip.y0, clip.y1 - 1),
                       FloorClamp(ax + around, clip.x0, clip.x1 - 1), FloorClamp(ay + around, clip.y0, clip.y1 - 1),
                       depth, nz - nzReach, nz + nzReach))
                return;
        }
        if (reach > kLeafReach && (i1 > i0 || j1 > j0)) {
            if (i1 > i0 && (speed.s[0] * spanS >= speed.t[0] * spanT || j1 == j0)) {
                const int64_t mid = i0 + (i1 - i0) / 2;
                Node(i0, mid, j0, j1, clip, band, hidden, leaves);
                Node(mid + 1, i1, j0, j1, clip, band, hidden, leaves);
            } else {
                const int64_t mid = j0 + (j1 - j0) / 2;
                Node(i0, i1, j0, mid, clip, band, hidden, leaves);
                Node(i0, i1, mid + 1, j1, clip, band, hidden, leaves);
            }
            return;
        }
        // Where the lattice is far denser than the surface needs (a patch
        // reaching far off the frame, seen near a short edge of its), only
        // every m-th row or column is taken, those at multiples of m, a quarter
        // of a pixel apart at most.
        const int64_t ms = Stride(speed.s[0] * ds_), mt = Stride(speed.t[0] * dt_);
        int64_t first = (i0 + ms - 1) / ms * ms, firstJ = (j0 + mt - 1) / mt * mt;
        if (first > i1) first = i0;
        if (firstJ > j1) firstJ = j0;
        Leaf& leaf = leaves.emplace_back();
        leaf.j0 = j0;
        leaf.first = first, leaf.ms = ms, leaf.rows = (i1 - first) / ms + 1, leaf.n = 0;
        leaf.firstJ = firstJ, leaf.mt = mt, leaf.j1 = j1;
        leaf.u = T(firstJ), leaf.h = double(mt) * dt_;
        leaf.inside = ax - around >= clip.x0 && ax + around < clip.x1 && ay - around >= clip.y0 &&
                      ay + around < clip.y1;
        // The values and differences along t follow the rows as polynomials
        // of degree 3, 2 and 1 in s, by forward differences down the rows.
        RowStart start[4];
        for (int q = 0; q < 4 && q < leaf.rows; ++q) start[q] = RowAt(S(first + q * ms), leaf.u, leaf.h);
        leaf.row = start[0];
        if (leaf.rows >= 4) {
            for (int c = 0; c < kChannels; ++c) {
                const double* f[4] = {start[0].v, start[1].v, start[2].v, start[3].v};
                leaf.step[0].v[c] = f[1][c] - f[0][c];
                leaf.step[1].v[c] = f[2][c] - 2 * f[1][c] + f[0][c];
                leaf.step[2].v[c] = f[3][c] - 3 * f[2][c] + 3 * f[1][c] - f[0][c];
                leaf.step[0].d1[c] = start[1].d1[c] - start[0].d1[c];
                leaf.step[1].d1[c] = start[2].d1[c] - 2 * start[1].d1[c] + start[0].d1[c];
                leaf.step[0].d2[c] = start[1].d2[c] - start[0].d2[c];
            }
        }
    }

    // Takes the leaves' rows in the lattice's order: row by row, and within a
    // row the leaves by their columns (the leaves meeting one row never share
    // a column).
    template <typename Sample>
    void Sweep(std::vector<Leaf>& leaves, std::vector<int32_t>& order, const EngineClip& clip, const BandState* band,
               Sample& sample) const {
        order.resize(leaves.size());
        for (size_t k = 0; k < leaves.size(); ++k) order[k] = int32_t(k);
        std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return leaves[a].first != leaves[b].first ? leaves[a].first < leaves[b].first : leaves[a].j0 < leaves[b].j0;
        });
        static thread_local std::vector<Leaf*> active;  // those meeting the row, by column
        active.clear();
        size_t next = 0;
        while (next < order.size() || !active.empty()) {
            if (band != nullptr && band->Stopped()) return;
            int64_t i = next < order.size() ? leaves[order[next]].first : INT64_MAX;
            for (const Leaf* leaf : active) i = std::min(i, leaf->Next());
            for (; next < order.size() && leaves[order[next]].first == i; ++next) {
                Leaf* leaf = &leaves[order[next]];
                active.push_back(leaf);
                for (size_t k = active.size() - 1; k > 0 && active[k - 1]->j0 > leaf->j0; --k)
                    std::swap(active[k - 1], active[k]);
            }
            size_t kept = 0;
            for (Leaf* leaf : active) {
                if (leaf->Next() == i && !TakeRow(*leaf, clip, sample)) return;
                if (leaf->n < leaf->rows) active[kept++] = leaf;
            }
            active.resize(kept);
        }
    }

    // The leaf's next row; false once the walk has cost all it may.
    template <typename Sample>
    bool TakeRow(Leaf& leaf, const EngineClip& clip, Sample& sample) const {
        if (leaf.n > 0) {
            if (leaf.rows >= 4) {
                RowStart& row = leaf.row;
                RowStart* step = leaf.step;
                for (int c = 0; c < kChannels; ++c) {
                    row.v[c] += step[0].v[c], step[0].v[c] += step[1].v[c], step[1].v[c] += step[2].v[c];
                    row.d1[c] += step[0].d1[c], step[0].d1[c] += step[1].d1[c];
                    row.d2[c] += step[0].d2[c];
                }
            } else {
                leaf.row = RowAt(S(leaf.Next()), leaf.u, leaf.h);
            }
        }
        const int64_t i = leaf.Next();
        ++leaf.n;
        const double sv = S(i);
        const double room = kDomain - sv;
        if (room < leaf.u) {
            leaf.n = leaf.rows;  // the rows only get shorter
            return true;
        }
        // Column firstJ lies on the patch (room >= u); the last one is found
        // by division, then made sure of.
        const int64_t most = (leaf.j1 - leaf.firstJ) / leaf.mt;
        int64_t count = room >= T(leaf.j1) ? most : std::clamp<int64_t>(int64_t((room - leaf.u) / leaf.h), 0, most);
        while (count > 0 && sv + T(leaf.firstJ + count * leaf.mt) > kDomain) --count;
        work_ -= count + 1;
        if (work_ < 0) return false;
        const Reach reach = leaf.inside ? Reach::kWithin : RowReach(leaf.row, count, clip);
        if (reach == Reach::kWithin)
            Row(std::true_type{}, i, leaf.firstJ, leaf.mt, count, leaf.row, sample);
        else if (reach == Reach::kCrosses)
            Row(std::false_type{}, i, leaf.firstJ, leaf.mt, count, leaf.row, sample);
        return true;
    }

    // Rows or columns to step for samples a quarter of a pixel apart where a
    // step covers `step` pixels: 1 unless that is 8 or more.
    static int64_t Stride(double step) {
        if (!(step > 0)) return 1 << 20;
        const double m = std::floor(0.25 / step);
        return m >= 8 ? static_cast<int64_t>(std::min(m, double(1 << 20))) : 1;
    }

    RowStart RowAt(double s, double u, double h) const {
        RowStart r;
        for (int c = 0; c < kChannels; ++c) {
            // The row's cubic A0 + A1 t + A2 t^2 + A3 t^3, then in steps k from u.
            const double A0 = c_[0][c] + s * (c_[1][c] + s * (c_[3][c] + s * c_[6][c]));
            const double A1 = c_[2][c] + s * (c_[4][c] + s * c_[7][c]);
            const double A2 = c_[5][c] + s * c_[8][c];
            const double A3 = c_[9][c];
            const double B1 = h * (A1 + u * (2 * A2 + 3 * A3 * u));
            const double B2 = h * h * (A2 + 3 * A3 * u);
            const double B3 = h * h * h * A3;
            r.v[c] = A0 + u * (A1 + u * (A2 + u * A3));
            r.d1[c] = B1 + B2 + B3;
            r.d2[c] = 2 * B2 + 6 * B3;
            r.d3[c] = 6 * B3;
        }
        return r;
    }

    // Where the row's n + 1 samples lie against the clip, by the box of its
    // cubic's Bezier points (a row of a rectangle on the clip's edge often
    // lies wholly on one side, or wholly within).
    enum class Reach { kMisses, kCrosses, kWithin };
    Reach RowReach(const RowStart& r, int64_t n, const EngineClip& clip) const {
        double lo[2], hi[2];
        for (int c = 0; c < 2; ++c) {
            const double B3 = r.d3[c] / 6, B2 = (r.d2[c] - r.d3[c]) / 2, B1 = r.d1[c] - B2 - B3;
            const double m = double(n), b1 = B1 * m, b2 = B2 * m * m, b3 = B3 * m * m * m, b0 = r.v[c];
            const double p1 = b0 + b1 / 3, p2 = b0 + (2 * b1 + b2) / 3, p3 = b0 + b1 + b2 + b3;
            // The samples, stepped by n additions each of which rounds, stray
            // from the cubic by far less than the margin; a bound on that,
            // some forty times what they can reach, is added all the same.
            const double k = m + 1, stray = 1e-14 * k * (std::fabs(b0) + k * (std::fabs(r.d1[c]) + k * (std::fabs(r.d2[c]) + k * std::fabs(r.d3[c]))));
            const double off = c == 0 ? offX_ : offY_;
            lo[c] = std::min({b0, p1, p2, p3}) + off - margin_ - stray, hi[c] = std::max({b0, p1, p2, p3}) + off + margin_ + stray;
        }
        if (!(hi[0] >= clip.x0 && lo[0] < clip.x1 && hi[1] >= clip.y0 && lo[1] < clip.y1)) return Reach::kMisses;
        return lo[0] >= clip.x0 && hi[0] < clip.x1 && lo[1] >= clip.y0 && hi[1] < clip.y1 ? Reach::kWithin : Reach::kCrosses;
    }

    // One row of samples by forward differences (in double, so that they stay
    // on the surface): samples j0 + k mt for k = 0..count.
    template <typename Inside, typename Sample>
    void Row(Inside inside, int64_t i, int64_t j0, int64_t mt, int64_t count, const RowStart& start,
             Sample& sample) const {
        // Two channels a lane pair: each lane takes its channel's own additions.
        constexpr int kPairs = kChannels / 2;
        __m128d v[kPairs], d1[kPairs], d2[kPairs], d3[kPairs];
        for (int c = 0; c < kPairs; ++c) {
            v[c] = _mm_loadu_pd(start.v + 2 * c), d1[c] = _mm_loadu_pd(start.d1 + 2 * c);
            d2[c] = _mm_loadu_pd(start.d2 + 2 * c), d3[c] = _mm_loadu_pd(start.d3 + 2 * c);
        }
        const __m128d offset = _mm_set_pd(offY_, offX_);
        // The sampler's state for the row, kept where the loop can hold it.
        auto run = sample.Begin(i, j0, mt);
        // adjacent: whether each sample after the first is the lattice's next
        // after the one before, for a sampler that asks.
        auto take = [&](auto adjacent) {
            for (int64_t k = 0;; ++k) {
                sample.Take(run, inside, adjacent, i, j0 + k * mt, _mm_add_pd(v[0], offset),
                            static_cast<const __m128d*>(v));
                if (k == count) break;
                for (int c = 0; c < kPairs; ++c) {
                    v[c] = _mm_add_pd(v[c], d1[c]);
                    d1[c] = _mm_add_pd(d1[c], d2[c]);
                    d2[c] = _mm_add_pd(d2[c], d3[c]);
                }
            }
        };
        if (mt == 1 || !std::decay_t<Sample>::kAsksAdjacent)
            take(std::true_type{});
        else
            take(std::false_type{});
        sample.End(run, i, j0 + count * mt);
    }

    int64_t ns_, nt_, jLast_;
    double ds_, dt_, speedS_, speedT_, margin_, offX_, offY_;
    double depthTop_, depthMargin_, facingMargin_;
    double longestNormal_;  // 0.3 of the longest control normal, a little more
    double unfaded_;        // 0.2 of it, a little more
    struct {
        double x0, y0, x1, y1;
    } hull_;  // the frame positions plus one half the samples can have
    double c_[10][kAll];  // the patch in powers of s and t
    double legS_[3][3][3] = {}, legT_[3][3][3] = {};
    bool drawable_;
    mutable int64_t work_ = 0;  // what the walk in progress may still cost
};

std::atomic<bool> gPassOverHidden{true};
std::atomic<int64_t> gHiddenPassedOver{0};

// Passes nothing over.
struct NothingHidden {
    bool operator()(int, int, int, int, double, double, double) const { return false; }
};

}  // namespace

void SplitAtCurvedMidpoints(const __Point3ds* const c[3], __Point3ds mid[3], const __Point3ds* sub[4][3]) {
    const bool tex = c[0]->hasTexCoords && c[1]->hasTexCoords && c[2]->hasTexCoords;
    for (int e = 0; e < 3; ++e) {
        const __Point3ds& p = *c[e];
        const __Point3ds& q = *c[(e + 1) % 3];
        const float m[3] = {(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2};
        const float pp[3] = {p.x, p.y, p.z}, qp[3] = {q.x, q.y, q.z};
        const float pn[3] = {p.nx, p.ny, p.nz}, qn[3] = {q.nx, q.ny, q.nz};
        float mp[3], mq[3];
        ProjectOntoTangentPlane(m, pp, pn, mp);
        ProjectOntoTangentPlane(m, qp, qn, mq);
        __Point3ds& r = mid[e];
        r = p;
        r.x = ((mp[0] + mq[0]) / 2 + m[0]) / 2;
        r.y = ((mp[1] + mq[1]) / 2 + m[1]) / 2;
        r.z = ((mp[2] + mq[2]) / 2 + m[2]) / 2;
        r.nx = (p.nx + q.nx) / 2, r.ny = (p.ny + q.ny) / 2, r.nz = (p.nz + q.nz) / 2;
        r.hasTexCoords = tex ? 1 : 0;
        if (tex) r.u = (p.u + q.u) / 2, r.v = (p.v + q.v) / 2;
    }
    const __Point3ds* const split[4][3] = {
        {c[0], &mid[0], &mid[2]}, {&mid[0], c[1], &mid[1]}, {&mid[2], &mid[1], c[2]}, {&mid[0], &mid[1], &mid[2]}};
    std::memcpy(sub, split, sizeof split);
}

namespace {

// Four sub-triangles on the curved surface through the edge midpoints.
void __RasterTriangleSubdiv(const SceneArgs& s, uint8_t* triangle, __Triangle3ds* tri, const __Point3ds* const c[3]) {
    __Point3ds mid[3];
    const __Point3ds* sub[4][3];
    SplitAtCurvedMidpoints(c, mid, sub);
    for (const auto& t : sub) {
        if (!IsFinite3(t[0]->x, t[0]->y, t[0]->z) || !IsFinite3(t[1]->x, t[1]->y, t[1]->z) ||
            !IsFinite3(t[2]->x, t[2]->y, t[2]->z))
            continue;
        if (!RefractionFacing(FaceNz(*t[0], *t[1], *t[2]))) continue;
        FillTriangle f;
        if (PrepareFill(s, tri, *t[0], *t[1], *t[2], true, f) && !FillHidden(s, f)) __SpanPhong(s, triangle, f);
    }
}

// The corners as the curved lattice takes them, about the last one (so that
// the same triangle anywhere in the frame gives the same pixels). The lattice
// runs from the last corner along its two edges: when those are far longer
// than the pair at another corner (a sliver, or a triangle reaching far off
// the frame with a short edge inside it), that corner goes last, so that the
// samples stay within a few of each pixel.
void LatticeCorners(const __Point3ds* const c[3], __Point3ds local[3], float& ox, float& oy) {
    auto edge = [&](int p, int q) { return std::hypot(double(c[q]->x) - c[p]->x, double(c[q]->y) - c[p]->y); };
    const double cost[3] = {edge(0, 1) * edge(0, 2), edge(1, 0) * edge(1, 2), edge(2, 0) * edge(2, 1)};
    int last = 2;
    const int best = cost[0] <= cost[1] ? (cost[0] <= cost[2] ? 0 : 2) : (cost[1] <= cost[2] ? 1 : 2);
    if (cost[2] > 16 * cost[best] + 1) last = best;
    for (int k = 0; k < 3; ++k) local[k] = *c[(last + 1 + k) % 3];
    ox = local[2].x, oy = local[2].y;
    for (int k = 0; k < 3; ++k) local[k].x -= ox, local[k].y -= oy;
}

// The lengths the curved modes' samples are spaced by along s and t: the
// distances from the first and from the second corner to the third, or the
// patch's own bounds where it bulges so far that those would leave samples
// more than half a pixel apart.
void SampleLengths(const CurvedPatch& patch, const __Point3ds local[3], float& lengthS, float& lengthT) {
    const __Point3ds &a = local[0], &b = local[1], &c = local[2];
    lengthS = std::max(patch.lengthS, __Distance3(a.x, a.y, a.z, c.x, c.y, c.z));
    lengthT = std::max(patch.lengthT, __Distance3(b.x, b.y, b.z, c.x, c.y, c.z));
}

// Which samples the pass draws by the sign of their normal's z: 0 every one,
// 1 those at or above 0, 2 those below.
int SampleFacing() {
    if (_DubleSide || (!_DrawBackFaces1 && _UseMultyRefract == 2)) return 0;
    return _DrawBackFaces1 ? 2 : 1;
}
bool Faces(int facing, float nz) { return facing == 0 || (facing == 1 ? nz >= 0.0f : nz < 0.0f); }

// Mode 9's samples, one by one in the lattice's order: each outside the clip
// is dropped, each that the pass does not face is culled, and each that is
// nearer than the depth at its pixel is shaded and blended into the triangle
// buffer with its grazing fade. The previous-sample cache holds the sample
// before when that was drawn; a sample dropped, past the patch or behind the
// depths empties it. So does a step into another row of pixels when the
// frame is drawn in bands: that row may be another band's, whose depths
// this one cannot see, and the picture must not depend on where bands end.
// kCache: the shader reads the cache (a client's always may); else it is not
// kept at all.
template <bool kCache>
class CurvedSamples {
public:
    CurvedSamples(const SceneArgs& s, uint8_t* triangle, const PixelShader& shade, const PatchLattice& lattice, bool tex,
                  float ox, float oy, const EngineClip& clip, int facing)
        : shade_(shade),
          lattice_(lattice),
          triangle_(triangle),
          depth_(s.band->depth),
          coarse_(s.band->coarse),
          zwidth_(Zwidth),
          lastColumn_(lattice.LastColumn()),
          rowsApart_(!s.band->wholeFrame),
          ox_(ox),
          oy_(oy),
          offX_(float(s.offX)),
          offY_(float(s.offY)),
          clipLow_(_mm_set_pd(clip.y0, clip.x0)),
          clipHigh_(_mm_set_pd(clip.y1, clip.x1)),
          facing_(facing),
          tex_(tex),
          batched_(shade.Batches(triangle)),
          neighbours_(batched_ && shade.BatchReadsNeighbours()),
          defer_(batched_ && shade.OpaqueAndPure(tex)),
          pending_(&PendingTable()),
          waiting_(pending_->entry.data()),
          heldAt_(pending_->pixel.data()) {}

    static constexpr bool kAsksAdjacent = kCache;

private:
    struct Shaded;

public:
    // What follows from sample to sample, held apart from the members while
    // a row is taken. The depth of the pixel the last sample fell in is held
    // here too and stored once the row leaves it: most samples share their
    // pixel with the one before, and each need not wait for that one's store.
    struct Run {
        int lastRow, count;
        bool cached;      // the cache holds the last sample, and the next follows it when adjacent
        bool first;       // no sample of the row taken yet
        int64_t pixel;    // the pixel's column and row as the conversion gives them
        float* at;        // its depth, or null
        __m128 depth;     // in the low lane
        Shaded* waiting;  // where the last sample drawn in the pixel waits, or null
    };
    Run Begin(int64_t i, int64_t j, int64_t) const {
        // The sample just before in the lattice: the one before in the row,
        // or the last of the row before when that had none past the patch.
        const bool follows = (i == lastI_ && j == lastJ_ + 1) || (j == 0 && i == lastI_ + 1 && lastJ_ == lastColumn_);
        return {lastRow_, count_, cached_ && follows, true, -1, nullptr, _mm_setzero_ps(), nullptr};
    }
    void End(const Run& r, int64_t i, int64_t j) {
        if (r.at != nullptr) _mm_store_ss(r.at, r.depth);
        lastI_ = i, lastJ_ = j, lastRow_ = r.lastRow, count_ = r.count, cached_ = r.cached;
    }

    template <typename Inside, typename Adjacent>
    void Take(Run& r, Inside, Adjacent, int64_t i, int64_t j, __m128d xy, const __m128d* v) {
        bool cached = false;
        if (kCache) {
            cached = r.cached;
            // Columns apart: only the first can follow the row before.
            if (!Adjacent::value) cached = cached && r.first, r.first = false;
        }
        if (!Inside::value && _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(xy, clipLow_), _mm_cmplt_pd(xy, clipHigh_))) != 3) {
            // The next sample in the clip has no cache whatever its row.
            r.cached = false;
            return;
        }
        // Column and row, the low and high halves. A sample in the pixel of
        // the last one in the clip is in its row.
        int64_t pixel;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&pixel), _mm_cvttpd_epi32(xy));
        if (pixel != r.pixel) cached = Enter(r, pixel) && cached;
        // Depth and normal's z as floats.
        const __m128 zn = _mm_cvtpd_ps(v[1]);
        if (_mm_comigt_ss(zn, r.depth) && Faces(facing_, _mm_cvtss_f32(_mm_shuffle_ps(zn, zn, 1)))) {
            // Drawn: without a cache to keep, one that covers its pixel goes
            // straight to where it waits when nothing drawn before it is
            // still to be seen to; else it is written down, to be shaded with
            // the others later, in place of the one drawn just before in this
            // pixel when it covers that one wholly.
            r.depth = zn;
            if (!kCache && defer_ && r.count == 0 && lattice_.Unfaded(_mm_cvtss_f32(_mm_shuffle_ps(zn, zn, 1)))) {
                // In place of the one that waits for this pixel since the row came to it.
                Shaded* e = r.waiting != nullptr ? r.waiting : Wait(static_cast<int>(pixel), static_cast<int>(pixel >> 32));
                e->t.i = i, e->t.j = j, e->t.pixel = pixel, e->t.cached = false;
                _mm_storeu_ps(e->t.v, _mm_movelh_ps(_mm_cvtpd_ps(v[0]), zn));
                e->fade = 1.0f;
                r.waiting = e;
                return;
            }
            r.waiting = nullptr;
            Taken* t = &taken_[r.count];
            if (kCache || !defer_ || r.count == 0 || t[-1].pixel != pixel ||
                !lattice_.Unfaded(_mm_cvtss_f32(_mm_shuffle_ps(zn, zn, 1))))
                ++r.count;
            else
                --t;
            t->i = i, t->j = j, t->pixel = pixel, t->cached = cached;
            _mm_storeu_ps(t->v, _mm_movelh_ps(_mm_cvtpd_ps(v[0]), zn));
            r.cached = true;
            if (r.count == kTaken) {
                // A client's shader may read the depths, or write them.
                _mm_store_ss(r.at, r.depth);
                count_ = r.count;
                Drain();
                r.count = 0;
                r.depth = _mm_load_ss(r.at);
            }
        } else if (kCache) {
            // Behind: the cache is emptied; a culled sample leaves it as it was.
            r.cached = cached && !Faces(facing_, _mm_cvtss_f32(_mm_shuffle_ps(zn, zn, 1)));
        }
    }

    // The row comes to another pixel. False when the cache may not follow
    // the sample there.
    bool Enter(Run& r, int64_t pixel) const {
        if (r.at != nullptr) _mm_store_ss(r.at, r.depth);
        r.waiting = nullptr;
        const int py = static_cast<int>(pixel >> 32);
        r.pixel = pixel;
        r.at = depth_ + static_cast<ptrdiff_t>(py) * zwidth_ + static_cast<int>(pixel);
        r.depth = _mm_load_ss(r.at);
        const bool sameRow = py == r.lastRow || !rowsApart_;
        r.lastRow = py;
        return sameRow;
    }

    // Shades and blends all that was drawn.
    void Finish() {
        Drain();
        Pending& p = *pending_;
        for (int slot : p.used) {
            if (p.pixel[slot].x >= 0) Enqueue(p.entry[slot]);
            p.pixel[slot] = {-1, -1};
        }
        p.used.clear();
        Flush();
    }

private:
    // A drawn sample: its index and pixel, whether the cache held the sample
    // before it, its position about the origin, depth and normal z.
    struct Taken {
        int64_t i, j;
        int64_t pixel;  // column, then row
        float v[4];
        bool cached;
        int X() const { return static_cast<int>(pixel); }
        int Y() const { return static_cast<int>(pixel >> 32); }
    };
    static constexpr int kTaken = 64;

    // A drawn sample on its way to the shader, with the one drawn before it
    // (which the cache holds when `cached`): their other channels are worked
    // out only for the samples shaded.
    struct Shaded {
        Taken t, before;  // before: read only when t.cached
        float fade;
        // Scene coordinates of the sample and of the one before.
        float X(float origin) const { return t.v[0] + origin; }
        float Y(float origin) const { return t.v[1] + origin; }
    };
    // Where a fully covering sample waits: a later one of the same triangle
    // that covers its pixel fully would leave nothing of it. The pixels map
    // onto the table by their low bits; one that finds its place taken sends
    // the sample there on to be shaded.
    struct Pending {
        static constexpr int kColumns = 64, kRows = 64;
        struct Pixel {
            int x, y;
        };
        std::vector<Shaded> entry = std::vector<Shaded>(kColumns * kRows);
        std::vector<Pixel> pixel = std::vector<Pixel>(kColumns * kRows, Pixel{-1, -1});
        std::vector<int> used;  // slots taken since the last finish
        static int Slot(int x, int y) { return (y & (kRows - 1)) * kColumns + (x & (kColumns - 1)); }
    };
    static Pending& PendingTable() {
        static thread_local Pending table;
        return table;
    }

    void Drain() {
        float next = count_ > 0 ? FadeOf(taken_[0]) : 0.0f;
        for (int k = 0; k < count_; ++k) {
            const Taken& t = taken_[k];
            const Taken& before = k > 0 ? taken_[k - 1] : lastTaken_;
            const float fade = next;
            next = k + 1 < count_ ? FadeOf(taken_[k + 1]) : 0.0f;
            // The next sample covers this one's pixel: nothing of this one would stay.
            if (defer_ && next >= 1.0f && taken_[k + 1].pixel == t.pixel) continue;
            Place(t, fade, before);
        }
        if (count_ > 0) lastTaken_ = taken_[count_ - 1];
        count_ = 0;
    }

    // Sends a drawn sample on to be shaded, or where it waits when it covers
    // its pixel.
    void Place(const Taken& t, float fade, const Taken& before) {
        const int px = t.X(), py = t.Y();
        Shaded* e = &scratch_;
        if (!defer_) {
            coarse_->Wrote(px, py);
        } else if (fade >= 1.0f) {
            e = Wait(px, py);
        } else {
            coarse_->Wrote(px, py);
            const int slot = Pending::Slot(px, py);
            typename Pending::Pixel& held = heldAt_[slot];
            if (held.x == px && held.y == py) {
                // Blends over what waits there, which goes first.
                Enqueue(waiting_[slot]);
                held = {-2, -2};
            }
        }
        e->t = t, e->fade = fade;
        if (kCache) e->before = before;
        if (e != &scratch_) return;
        if (batched_)
            Enqueue(*e);
        else
            ShadeNow(*e);
    }
    // Where a sample that covers pixel (x, y) waits: what waited there for
    // another pixel goes on to be shaded, what waited for this one would be
    // overwritten.
    Shaded* Wait(int x, int y) {
        coarse_->Wrote(x, y);
        const int slot = Pending::Slot(x, y);
        typename Pending::Pixel& held = heldAt_[slot];
        if (held.x == -1) pending_->used.push_back(slot);  // -2: listed, emptied since
        else if (held.x >= 0 && !(held.x == x && held.y == y)) Enqueue(waiting_[slot]);
        held = {x, y};
        return &waiting_[slot];
    }

    // The grazing fade of a drawn sample, on its unit normal.
    float FadeOf(const Taken& t) const {
        const float unit = lattice_.UnitNormalZ(t.i, t.j, t.v[3]);
        return std::fabs(unit) < 0.2f ? Clamp((unit / 0.2f) * (unit / 0.2f), 0.0f, 1.0f) : 1.0f;
    }

    void ShadeNow(const Shaded& e) {
        float n[3], uv[2], plane[4], color[3];
        __PrevInfo prev = PrevOf(e);
        Channels(e.t, n, uv);
        PlaneOf(e, n, plane);
        __Point normal{n[0], n[1], n[2]};
        const float opacity =
            shade_(triangle_, e.X(ox_), e.Y(oy_), e.t.v[2], &normal, tex_, uv[0], uv[1], &prev, plane, color);
        BlendTriangleBufferPixel(triangle_, color[0], color[1], color[2], e.t.X(), e.t.Y(), opacity * e.fade);
    }

    // The normal (not made unit: the plane takes it so, and the shader makes
    // it unit itself) and the texture coordinates of a drawn sample. The
    // last sample's are kept: the next sample's previous one is mostly it.
    void Channels(const Taken& t, float n[3], float uv[2]) const {
        if (!channelsKept_ || t.i != channelsI_ || t.j != channelsJ_) {
            lattice_.Values(4, t.i, t.j, channelsN_);
            channelsUV_[0] = channelsUV_[1] = 0.0f;
            if (tex_) lattice_.Values(6, t.i, t.j, channelsUV_);
            channelsI_ = t.i, channelsJ_ = t.j, channelsKept_ = true;
        }
        n[0] = channelsN_[0], n[1] = channelsN_[1], n[2] = t.v[3];
        uv[0] = channelsUV_[0], uv[1] = channelsUV_[1];
    }
    __PrevInfo PrevOf(const Shaded& e) const {
        __PrevInfo prev{};
        if (!kCache || !e.t.cached) return prev;
        float n[3], uv[2];
        Channels(e.before, n, uv);
        prev.normal = {n[0], n[1], n[2]};
        prev.x = e.before.v[0] + ox_, prev.y = e.before.v[1] + oy_, prev.u = uv[0], prev.v = uv[1];
        prev.valid = 1;
        return prev;
    }
    void PlaneOf(const Shaded& e, const float n[3], float plane[4]) const {
        const float fxp = e.X(ox_) + offX_, fyp = e.Y(oy_) + offY_;
        plane[0] = n[0], plane[1] = n[1], plane[2] = n[2];
        plane[3] = -(n[0] * fxp + n[1] * fyp + n[2] * e.t.v[2]);
    }

    void Enqueue(const Shaded& e) {
        const int k = batch_.count++;
        if (neighbours_) batch_.prev[k] = PrevOf(e);
        float n[3], uv[2];
        Channels(e.t, n, uv);
        batch_.x[k] = e.X(ox_), batch_.y[k] = e.Y(oy_), batch_.z[k] = e.t.v[2];
        batch_.nx[k] = n[0], batch_.ny[k] = n[1], batch_.nz[k] = n[2];
        batch_.u[k] = uv[0], batch_.v[k] = uv[1];
        if (neighbours_) PlaneOf(e, n, batch_.plane[k]);
        pixelX_[k] = e.t.X(), pixelY_[k] = e.t.Y(), fade_[k] = e.fade;
        if (batch_.count == kShadeLanes) Flush();
    }

    // Shades the batch and blends it in its order.
    void Flush() {
        if (batch_.count == 0) return;
        shade_.Shade(batch_, tex_);
        for (int k = 0; k < batch_.count; ++k)
            BlendTriangleBufferPixel(triangle_, batch_.color[0][k], batch_.color[1][k], batch_.color[2][k],
                                     pixelX_[k], pixelY_[k], batch_.opacity[k] * fade_[k]);
        batch_.count = 0;
    }

    const PixelShader& shade_;
    const PatchLattice& lattice_;
    uint8_t* triangle_;
    float* depth_;
    CoarseDepth* coarse_;
    ptrdiff_t zwidth_;
    int64_t lastColumn_;
    bool rowsApart_;
    float ox_, oy_, offX_, offY_;
    __m128d clipLow_, clipHigh_;
    int facing_;
    bool tex_, batched_, neighbours_, defer_;
    int64_t lastI_ = -2, lastJ_ = -2;
    mutable int64_t channelsI_ = 0, channelsJ_ = 0;  // the sample Channels last worked out
    mutable float channelsN_[2], channelsUV_[2];
    mutable bool channelsKept_ = false;
    int lastRow_ = -1;
    bool cached_ = false;
    Taken lastTaken_{};  // the last sample drawn before this batch of them
    Shaded scratch_;
    Pending* pending_;
    Shaded* waiting_;                   // its entries
    typename Pending::Pixel* heldAt_;  // and the pixels they hold
    Taken taken_[kTaken + 1];
    int count_ = 0;
    ShadeBatch batch_;
    int pixelX_[kShadeLanes], pixelY_[kShadeLanes];
    float fade_[kShadeLanes];
};

// A part of mode 9's lattice that lies behind the band's depths: every sample
// faces the pass (a culled one would keep the cache for the next) and none
// can be nearer than the farthest depth over the pixels it can reach.
// Counted in `passed`, which the patch adds to the shared count once.
struct BehindDepths {
    CoarseDepth* coarse;
    int facing;
    int64_t* passed;
    bool operator()(int x0, int y0, int x1, int y1, double depth, double nzLow, double nzHigh) const {
        // As floats, every normal's z between the two keeps the side of theirs.
        if (facing != 0 && !(facing == 1 ? nzLow >= 0.0 : nzHigh < -1e-30)) return false;
        if (!coarse->Behind(x0, y0, x1, y1, NoNearerThan(depth))) return false;
        ++*passed;
        return true;
    }
};

// Mode 10's samples: the source where the patch faces the viewer, the
// outline colour near its silhouette.
struct CurvedCopy {
    const SceneArgs* scene;
    const PatchLattice* lattice;
    EngineClip clip;
    const float* color;
    struct Run {};
    static constexpr bool kAsksAdjacent = false;
    Run Begin(int64_t, int64_t, int64_t) const { return {}; }
    void End(Run, int64_t, int64_t) const {}
    template <typename Inside, typename Adjacent>
    void Take(Run, Inside, Adjacent, int64_t i, int64_t j, __m128d frame, const __m128d* lanes) const {
        alignas(16) double xy[2], v[4];
        _mm_store_pd(xy, frame);
        _mm_store_pd(v, lanes[0]), _mm_store_pd(v + 2, lanes[1]);
        if (!Inside::value && !(xy[0] >= clip.x0 && xy[0] < clip.x1 && xy[1] >= clip.y0 && xy[1] < clip.y1)) return;
        const int px = static_cast<int>(xy[0]), py = static_cast<int>(xy[1]);
        const float nz = lattice->UnitNormalZ(i, j, static_cast<float>(v[3]));
        if (!(nz >= 0.0f)) return;
        const float a = std::fabs(nz);
        if (a * 0.5f > 0.15f) {
            const ptrdiff_t index = PixelIndex(px, py);
            for (int k = 0; k < 4; ++k) __PutChannel(scene->dst, index + k, __GetChannel(scene->src, index + k));
            return;
        }
        const float f = a >= 0.15f ? (0.3f - a) / 0.15f : a / 0.15f;
        __BlendPixel(scene->dst, color[0], color[1], color[2], px, py, Clamp(f * f, 0.0f, 1.0f));
    }
};

// Samples the patch about half a pixel apart, each sample on its own: the
// facing rule, the depth test, the shader and the blend into the triangle
// buffer. A patch or a part of its lattice that lies wholly behind the
// band's depths is passed over unevaluated: none of its samples could be drawn.
void __RasterTriangleCurved(const SceneArgs& s, uint8_t* triangle, __Triangle3ds* tri, const __Point3ds* const c[3]) {
    BandState* band = s.band;
    if (band == nullptr || band->coarse == nullptr) return;
    __Point3ds local[3];
    float ox, oy;
    LatticeCorners(c, local, ox, oy);
    CurvedPatch patch;
    patch.Build(local[0], local[1], local[2]);
    float lengthS, lengthT;
    SampleLengths(patch, local, lengthS, lengthT);
    const PatchLattice lattice(patch, s, false, ox, oy, lengthS, lengthT);
    const EngineClip clip = _Clip;
    CoarseDepth& coarse = *band->coarse;
    if (!lattice.Reaches(clip)) return;
    const bool passOver = gPassOverHidden.load(std::memory_order_relaxed);
    if (passOver && lattice.Behind(clip, coarse)) {
        gHiddenPassedOver.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int facing = SampleFacing();
    const PixelShader shade(s, tri);
    auto draw = [&](auto& samples) {
        if (passOver) {
            int64_t passed = 0;
            lattice.Walk(clip, band, samples, BehindDepths{&coarse, facing, &passed});
            if (passed != 0) gHiddenPassedOver.fetch_add(passed, std::memory_order_relaxed);
        } else {
            lattice.Walk(clip, band, samples, NothingHidden{});
        }
        samples.Finish();
    };
    if (!shade.Batches(triangle) || shade.BatchReadsNeighbours()) {
        CurvedSamples<true> samples(s, triangle, shade, lattice, patch.hasTexCoords, ox, oy, clip, facing);
        draw(samples);
    } else {
        CurvedSamples<false> samples(s, triangle, shade, lattice, patch.hasTexCoords, ox, oy, clip, facing);
        draw(samples);
    }
}

// Walks the band's triangles (every triangle outside a band) in order with
// their corners; skips broken ones.
template <typename Each>
void ForEachTriangle(const SceneArgs& s, Each&& each) {
    if (s.triangles == nullptr || s.points == nullptr) return;
    auto one = [&](int i) {
        const __Point3ds* c[3];
        if (TriangleCorners(s, s.triangles[i], c)) each(&s.triangles[i], c);
    };
    if (s.band == nullptr) {
        for (int i = 0; i < s.triangleCount; ++i) one(i);
        return;
    }
    for (int k = 0; k < s.band->count && s.band->Continue(); ++k) one(s.band->triangles[k]);
}

template <bool kPhong>
void FillLoop(const SceneArgs& s) {
    ForEachTriangle(s, [&](__Triangle3ds* tri, const __Point3ds* const c[3]) {
        if (!RefractionFacing(FaceNz(*c[0], *c[1], *c[2]))) return;
        FillTriangle f;
        if (!PrepareFill(s, tri, *c[0], *c[1], *c[2], true, f) || FillHidden(s, f)) return;
        auto span = [&](uint8_t* frame) {
            if (kPhong)
                __SpanPhong(s, frame, f);
            else
                __SpanFlat(s, frame, f);
        };
        if (_Quality)
            DrawApart(s, c, false, span);
        else
            span(s.dst);
    });
}

}  // namespace

void SetPassOverHidden(bool on) { gPassOverHidden.store(on); }
int64_t TakeHiddenPassedOver() { return gHiddenPassedOver.exchange(0); }

void __RasterSceneMode0(const SceneArgs& s) {
    ForEachTriangle(s, [&](__Triangle3ds*, const __Point3ds* const c[3]) {
        if (Facing(FaceNz(*c[0], *c[1], *c[2]))) __RasterTriangleRough(s, c);
    });
}

void __RasterSceneMode1(const SceneArgs& s) {
    ForEachTriangle(s, [&](__Triangle3ds* tri, const __Point3ds* const c[3]) {
        if (Facing(FaceNz(*c[0], *c[1], *c[2]))) __RasterTriangleLine(s, tri, c);
    });
}

void __RasterSceneMode2(const SceneArgs& s) {
    ForEachTriangle(s, [&](__Triangle3ds* tri, const __Point3ds* const c[3]) {
        CurvedPatch patch;
        patch.Build(*c[0], *c[1], *c[2]);
        WireShading w(s, tri);
        const EdgeCurve curve(patch);
        for (int pass = 0; pass < 3; ++pass) __RasterTriangleWirePass(s, w, curve, pass);
    });
}

void __RasterSceneMode3(const SceneArgs& s) { FillLoop<false>(s); }
void __RasterSceneMode6(const SceneArgs& s) { FillLoop<true>(s); }

void __RasterSceneMode8(const SceneArgs& s) {
    ForEachTriangle(s, [&](__Triangle3ds* tri, const __Point3ds* const c[3]) {
        DrawApart(s, c, true, [&](uint8_t* triangle) { __RasterTriangleSubdiv(s, triangle, tri, c); });
    });
}

void __RasterSceneMode9(const SceneArgs& s) {
    ForEachTriangle(s, [&](__Triangle3ds* tri, const __Point3ds* const c[3]) {
        DrawApart(s, c, true, [&](uint8_t* triangle) { __RasterTriangleCurved(s, triangle, tri, c); });
    });
}

void __RasterSceneMode10(const SceneArgs& s) {
    if (_DrawBackFaces1) return;
    ForEachTriangle(s, [&](__Triangle3ds* tri, const __Point3ds* const c[3]) { __SpanCurved(s, *tri, c); });
}

void __RasterSolidTriangles(const SceneArgs& s, float c0, float c1, float c2, float opacity) {
    ForEachTriangle(s, [&](__Triangle3ds* tri, const __Point3ds* const c[3]) {
        FillTriangle f;
        if (PrepareFill(s, tri, *c[0], *c[1], *c[2], false, f)) __SpanSolid(s.dst, f, c0, c1, c2, opacity);
    });
}

void __RasterLineColorTriangles(const SceneArgs& s, float lineWidth, int c0, int c1, int c2) {
    ForEachTriangle(s, [&](__Triangle3ds*, const __Point3ds* const c[3]) {
        if (!_DubleSide && FaceNz(*c[0], *c[1], *c[2]) < 0.0f) return;
        // __RasterTriangleLineColor: the three offset edges.
        for (int i = 0; i < 3; ++i) {
            const __Point3ds& p = *c[i];
            const __Point3ds& q = *c[(i + 1) % 3];
            __SpanLineColor(s.dst, p.x + s.offX, p.y + s.offY, q.x + s.offX, q.y + s.offY, lineWidth, c0, c1, c2);
        }
    });
}

// Mode 10: the patch's source pixels where it faces the viewer, an outline in
// the material colour near its silhouette.
void __SpanCurved(const SceneArgs& s, const __Triangle3ds& tri, const __Point3ds* const c[3]) {
    __Point3ds local[3];
    float ox, oy;
    LatticeCorners(c, local, ox, oy);
    CurvedPatch patch;
    patch.Build(local[0], local[1], local[2]);
    float lengthS, lengthT;
    SampleLengths(patch, local, lengthS, lengthT);
    const PatchLattice lattice(patch, s, true, ox, oy, lengthS, lengthT);
    const float cm = static_cast<float>(_ColorMax);
    float color[3] = {cm, 0.0f, 0.0f};
    if (s.materials != nullptr && s.materialCount > 0) {
        const material3ds& m = s.materials[std::min<int>(tri.material, s.materialCount - 1)];
        for (int k = 0; k < 3; ++k) color[k] = cm * m.diffuse[k];
    }
    const EngineClip clip = _Clip;
    CurvedCopy copy{&s, &lattice, clip, color};
    lattice.Walk(clip, s.band, copy, NothingHidden{});
}

bool TriangleReach(const SceneArgs& s, int index, int& y0, int& y1, int& x0, int& x1) {
    x0 = 0, x1 = s.width;
    const __Point3ds* c[3];
    if (s.triangles == nullptr || s.points == nullptr || !TriangleCorners(s, s.triangles[index], c)) return false;
    double lo = 0, hi = -1;
    auto corners = [&](double margin) {
        const Box b = __TriangleBBox(c);
        lo = b.y0 + s.offY - margin, hi = b.y1 + s.offY + margin;
    };
    switch (_DrawMode) {
        case 0: corners(2); break;
        case 1: corners(2.0 * WireRadius() + 4); break;
        case 3:
        case 6:
        case 8:
        case 9:
            if (_DrawMode >= 8 || _Quality) {
                // Drawn apart: nothing leaves the box.
                EngineClip box;
                if (!TriangleBox(s, c, _DrawMode >= 8, box)) return false;
                y0 = box.y0, y1 = box.y1 - 1;
                x0 = box.x0, x1 = box.x1;
                return true;
            }
            // Drawn in place, on the rows between the corners moved by the
            // offset in floats: a row of slack covers their rounding.
            corners(1 + 1e-6 * (std::fabs(double(c[0]->y)) + std::fabs(double(c[1]->y)) + std::fabs(double(c[2]->y)) +
                                std::fabs(double(s.offY))));
            break;
        case 2:
        case 10: {
            CurvedPatch patch;
            patch.Build(*c[0], *c[1], *c[2]);
            double x0, top, x1, bottom;
            if (!patch.Hull(x0, top, x1, bottom)) return false;
            const double margin = (_DrawMode == 2 ? 2.0 * WireRadius() : 0.0) + 4 + RoundingReach(patch, s, 1e-5);
            lo = top + s.offY + 0.5 - margin, hi = bottom + s.offY + 0.5 + margin;
            break;
        }
        default: return false;
    }
    if (!(hi >= 0 && lo < s.height)) return false;
    y0 = FloorClamp(lo, 0, s.height - 1), y1 = FloorClamp(hi, 0, s.height - 1);
    return true;
}

bool TriangleRowReach(const SceneArgs& s, int index, int& y0, int& y1) {
    int x0, x1;
    return TriangleReach(s, index, y0, y1, x0, x1);
}
