// Span kernels: the flat, Phong and solid fills with anti-aliased edge bands,
// and the thick, one-colour and inverted lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Interpolate.h"
#include "Lanes.h"
#include "Shading.h"

namespace {

// Width of the coverage ramp outside a filled triangle's edges, in pixels.
constexpr double kEdgeRamp = 1.0;

// The walk over one triangle's pixels, row by row within the clip: interior
// pixel centres (each exactly once over a mesh), and with bands the pixels
// outside whose centre lies within the coverage ramp.
struct TriangleWalk : CornerLines {
    double minX, minY, maxX, maxY;
    bool bands;

    TriangleWalk(const __Point3ds* v, bool withBands) : CornerLines(v, withBands), bands(withBands) {
        minX = std::min({v[0].x, v[1].x, v[2].x});
        maxX = std::max({v[0].x, v[1].x, v[2].x});
        minY = std::min({v[0].y, v[1].y, v[2].y});
        maxY = std::max({v[0].y, v[1].y, v[2].y});
    }

    // The pixels of row y to visit, x0..x1 within the clip; false when none.
    bool RowRange(int y, double reach, const EngineClip& clip, double rowTerm[3], int& x0, int& x1) const {
        double lo = minX - reach, hi = maxX + reach;
        bool empty = false;
        for (int i = 0; i < 3; ++i) {
            const Edge& e = edge[i];
            rowTerm[i] = e.RowTerm(y);
            const double ea = e.sign * e.a, rest = e.sign * rowTerm[i], limit = reach * e.length;
            if (ea > 0)
                hi = std::min(hi, (limit - rest) / ea);
            else if (ea < 0)
                lo = std::max(lo, (limit - rest) / ea);
            else if (rest > limit)
                empty = true;
        }
        if (empty || !(lo <= hi + 2)) return false;
        // One pixel of slack each side; the exact test per pixel decides.
        x0 = FloorClamp(lo - 1, clip.x0, clip.x1);
        x1 = CeilClamp(hi + 1, clip.x0 - 1, clip.x1 - 1);
        return true;
    }

    bool Inside(int x, const double rowTerm[3]) const {
        for (int i = 0; i < 3; ++i) {
            const double E = edge[i].At(x, rowTerm[i]);
            if (!(E < 0 || (E == 0 && edge[i].ownsTies))) return false;
        }
        return true;
    }

    // Visits the pixels: pixel(x, y, E, coverage, interior) for each, with
    // its edge values E, and rowStart(y) before each row. The clip is read
    // once.
    template <typename Pixel, typename RowStart>
    void Run(Pixel&& pixel, RowStart&& rowStart) const {
        Run(pixel, rowStart, [&](int y, int x0, int x1, const double* rowTerm) {
            for (int x = x0; x <= x1; ++x) {
                double E[3];
                EdgeValues(x, rowTerm, E);
                pixel(x, y, E, 1.0f, true);
            }
        });
    }

    // The same, with span(y, x0, x1, rowTerm) taking each row's interior
    // pixels. Each edge value is monotonic in x (a product and a sum, each
    // rounded), so the pixels inside all three edges are one run, found from
    // its two ends. With bands, the pixels beside it are first put to
    // near(x, y), a test without side effects that may turn them down before
    // their coverage is worked out.
    template <typename Pixel, typename RowStart, typename Span, typename Near>
    void Run(Pixel&& pixel, RowStart&& rowStart, Span&& span, Near&& near) const {
        if (!ok) return;
        const EngineClip clip = _Clip;
        const double reach = bands ? kEdgeRamp : 0.0;
        const int y0 = CeilClamp(minY - reach, clip.y0, clip.y1);
        const int y1 = FloorClamp(maxY + reach, clip.y0 - 1, clip.y1 - 1);
        for (int y = y0; y <= y1; ++y) {
            double rowTerm[3];
            int x0, x1;
            if (!RowRange(y, reach, clip, rowTerm, x0, x1)) continue;
            rowStart(y);
            int first = x0, last = x1;
            while (first <= x1 && !Inside(first, rowTerm)) ++first;
            while (last > first && !Inside(last, rowTerm)) --last;
            if (!bands) {
                if (first <= last) span(y, first, last, rowTerm);
                continue;
            }
            auto ramp = [&](int from, int to) {
                for (int x = from; x <= to; ++x) {
                    if (!near(x, y)) continue;
                    double E[3], d = 0.0;
                    bool outside = false;
                    for (int i = 0; i < 3; ++i) {
                        E[i] = edge[i].At(x, rowTerm[i]);
                        if (E[i] > 0) {
                            const double di = edge[i].Distance(x, y);
                            d = outside ? std::min(d, di) : di;
                            outside = true;
                        }
                    }
                    const float coverage = static_cast<float>(ClampD(kEdgeRamp - d, 0.0, 1.0));
                    if (coverage > 0.0f) pixel(x, y, E, coverage, false);
                }
            };
            if (first > x1) {
                ramp(x0, x1);
                continue;
            }
            ramp(x0, first - 1);
            span(y, first, last, rowTerm);
            ramp(last + 1, x1);
        }
    }
    template <typename Pixel, typename RowStart, typename Span>
    void Run(Pixel&& pixel, RowStart&& rowStart, Span&& span) const {
        Run(pixel, rowStart, span, [](int, int) { return true; });
    }
};

// Blends kernel pixels, which lie within the clip, and widens the triangle
// buffer's written span of a row once a row.
class RowWriter {
public:
    // tracks: frame is a triangle buffer.
    RowWriter(uint8_t* frame, bool tracks)
        : frame_(frame), deep_(_Deep != 0), tracks_(tracks), cm_(static_cast<float>(_ColorMax)) {}
    ~RowWriter() { Flush(); }
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    void Blend(int x, int y, float c0, float c1, float c2, float a) {
        if (!(a > 0.0f)) return;
        const float c[3] = {Clamp(c0, 0.0f, cm_), Clamp(c1, 0.0f, cm_), Clamp(c2, 0.0f, cm_)};
        if (deep_)
            BlendChannels<uint16_t>(frame_, PixelIndex(x, y), c, a, cm_);
        else
            BlendChannels<uint8_t>(frame_, PixelIndex(x, y), c, a, cm_);
        Track(x, y);
    }
    // A shaded batch in its order, pixel i with coverage[i]. Four pixels of
    // 8-bit channels, no two the same, are blended at once.
    void Blend(const ShadeBatch& b, const int x[], const int y[], const float coverage[]) {
        if (b.count == kShadeLanes && !deep_) {
            ptrdiff_t at[kShadeLanes];
            for (int i = 0; i < kShadeLanes; ++i) at[i] = PixelIndex(x[i], y[i]);
            if (at[0] != at[1] && at[0] != at[2] && at[0] != at[3] && at[1] != at[2] && at[1] != at[3] &&
                at[2] != at[3]) {
                const int drawn = BlendLanes(b, at, coverage);
                for (int i = 0; i < kShadeLanes; ++i)
                    if (drawn >> i & 1) Track(x[i], y[i]);
                return;
            }
        }
        for (int i = 0; i < b.count; ++i)
            Blend(x[i], y[i], b.color[0][i], b.color[1][i], b.color[2][i], b.opacity[i] * coverage[i]);
    }
    void Flush() {
        if (lo_ > hi_) return;
        RowSpan& dirty = _RowDirty[y_];
        dirty.x0 = std::min(dirty.x0, lo_), dirty.x1 = std::max(dirty.x1, hi_ + 1);
        lo_ = std::numeric_limits<int>::max(), hi_ = std::numeric_limits<int>::min();
    }

private:
    void Track(int x, int y) {
        if (!tracks_) return;
        if (y != y_) Flush(), y_ = y;
        lo_ = std::min(lo_, x), hi_ = std::max(hi_, x);
    }
    // BlendChannels<uint8_t> of four pixels at channel indices at[], lane by
    // lane; returns the mask of the pixels drawn (coverage above 0).
    int BlendLanes(const ShadeBatch& b, const ptrdiff_t at[kShadeLanes], const float coverage[]) {
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), cm = _mm_set1_ps(cm_);
        const __m128 a = _mm_mul_ps(_mm_loadu_ps(b.opacity), _mm_loadu_ps(coverage));
        const int drawn = _mm_movemask_ps(_mm_cmpgt_ps(a, zero));
        if (drawn == 0) return 0;
        const __m128 full = _mm_cmpge_ps(a, one);
        const __m128i byte = _mm_set1_epi32(0xFF);
        alignas(16) uint32_t px[kShadeLanes];
        __m128 v[4];
        // Four covered pixels: what was there is not read.
        const bool covered = _mm_movemask_ps(full) == 0xF;
        if (!covered) {
            for (int i = 0; i < kShadeLanes; ++i) std::memcpy(&px[i], frame_ + at[i], 4);
            const __m128i old = _mm_load_si128(reinterpret_cast<const __m128i*>(px));
            for (int k = 0; k < 4; ++k) v[k] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(old, 8 * k), byte));
        }
        // Covered, or over a pixel nothing was drawn on: the colour as it is.
        const __m128 bare = covered ? full : _mm_cmpeq_ps(v[3], zero);
        const __m128 plain = _mm_or_ps(full, bare), keep = _mm_sub_ps(one, a), ca = _mm_mul_ps(cm, a);
        __m128i out = _mm_setzero_si128();
        for (int k = 0; k < 3; ++k) {
            const __m128 c = ClampLanes(_mm_loadu_ps(b.color[k]), zero, cm);
            const __m128 mixed =
                covered ? c : ClampLanes(_mm_add_ps(_mm_mul_ps(v[k], keep), _mm_mul_ps(c, a)), zero, cm);
            const __m128i value = _mm_and_si128(_mm_cvttps_epi32(Select(plain, c, mixed)), byte);
            out = _mm_or_si128(out, _mm_slli_epi32(value, 8 * k));
        }
        const __m128 alpha = covered ? cm : Select(full, cm, Select(bare, _mm_min_ps(ca, cm), _mm_max_ps(v[3], ca)));
        out = _mm_or_si128(out, _mm_slli_epi32(_mm_cvttps_epi32(alpha), 24));
        _mm_store_si128(reinterpret_cast<__m128i*>(px), out);
        for (int i = 0; i < kShadeLanes; ++i)
            if (drawn >> i & 1) std::memcpy(frame_ + at[i], &px[i], 4);
        return drawn;
    }

    uint8_t* frame_;
    bool deep_, tracks_;
    float cm_;
    int y_ = 0, lo_ = std::numeric_limits<int>::max(), hi_ = std::numeric_limits<int>::min();
};

// The band's coarse depths when the fills test against them.
CoarseDepth* BandCoarseDepth(const SceneArgs& s) {
    if (s.band == nullptr || s.band->coarse == nullptr || s.band->depth == nullptr) return nullptr;
    return s.band->coarse->Active() ? s.band->coarse : nullptr;
}

// Flat and Phong fills share everything but the normal.
template <bool kPhong>
void SpanShaded(const SceneArgs& s, uint8_t* frame, const FillTriangle& t) {
    const TriangleWalk walk(t.v, _Quality != 0);
    const PixelInterpolation lerp(t.v, walk, s.offX, s.offY);
    if (!lerp.Drawable()) return;
    const bool tex = lerp.tex;

    float* const depths = s.band != nullptr ? s.band->depth : ZBuff;
    const PixelShader shade(s, t.tri);
    const DepthTest depthTest(t.plane, t.v[0].z, depths, BandCoarseDepth(s));
    RowWriter out(frame, frame == (s.band != nullptr ? s.band->triangle : _TriangleBuffer));
    __PrevInfo prev{};
    // The built-in shader takes the pixels a few at a time; they are blended
    // in their order once shaded.
    const bool batched = shade.Batches(frame);
    const bool neighbours = batched && shade.BatchReadsNeighbours();
    ShadeBatch batch;
    int batchX[kShadeLanes], batchY[kShadeLanes];
    float batchCoverage[kShadeLanes];
    auto flush = [&] {
        shade.Shade(batch, tex);
        out.Blend(batch, batchX, batchY, batchCoverage);
        batch.count = 0;
    };
    // A pixel whose depth passed.
    auto shadePixel = [&](int x, int y, const double* E, float coverage, bool interior, float depth) {
        __Point normal = t.faceNormal;
        float u = 0.0f, v = 0.0f;
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        if (kPhong)
            __InterpolatePixel(lerp, E, interior, fx, fy, depth, normal, u, v);
        else if (tex)
            __InterpolatePixelPersp(lerp, E, interior, fx, fy, depth, u, v);
        if (batched) {
            const int i = batch.count++;
            batch.x[i] = static_cast<float>(x - s.offX), batch.y[i] = static_cast<float>(y - s.offY);
            batch.z[i] = depth;
            batch.nx[i] = normal.x, batch.ny[i] = normal.y, batch.nz[i] = normal.z;
            batch.u[i] = u, batch.v[i] = v;
            if (neighbours) {
                batch.prev[i] = prev;
                std::memcpy(batch.plane[i], t.plane, sizeof t.plane);
            }
            batchX[i] = x, batchY[i] = y, batchCoverage[i] = coverage;
            if (batch.count == kShadeLanes) flush();
        } else {
            float color[3];
            const float opacity = shade(frame, static_cast<float>(x - s.offX), static_cast<float>(y - s.offY),
                                        depth, &normal, tex, u, v, &prev, t.plane, color);
            out.Blend(x, y, color[0], color[1], color[2], opacity * coverage);
        }
        if (kPhong) {
            prev.normal = normal;
            prev.x = static_cast<float>(x - s.offX);
            prev.y = static_cast<float>(y - s.offY);
            prev.u = u, prev.v = v;
            prev.valid = 1;
        }
    };
    // Most pixels lie behind others: depth first, and the edge values and
    // the coverage only for those that pass.
    float rampDepth = 0.0f;
    walk.Run(
        [&](int x, int y, const double* E, float coverage, bool) { shadePixel(x, y, E, coverage, false, rampDepth); },
        [&](int) { prev.valid = 0; },
        [&](int y, int x0, int x1, const double* rowTerm) {
            depthTest.ForEachPass(x0, x1, y, [&](int x, float depth) {
                double E[3];
                walk.EdgeValues(x, rowTerm, E);
                shadePixel(x, y, E, 1.0f, true, depth);
            });
        },
        [&](int x, int y) { return depthTest(x, y, false, rampDepth); });
    if (batch.count > 0) flush();
}

// A thick segment as its coverage reads it: the float line and end points.
struct SegmentLine {
    float x0, y0, x1, y1, w;
    float p, q, r, pq2, root;
    SegmentLine(float ax, float ay, float bx, float by, float width)
        : x0(ax), y0(ay), x1(bx), y1(by), w(width) {
        __LineEquation(x0, y0, x1, y1, p, q, r);
        pq2 = p * p + q * q, root = std::sqrt(pq2);
    }
};

// The line's pixels: with bands the pixels within reach of the segment that
// its coverage may reach, else one pixel per step along the major axis. The
// walk goes along the major axis and across it, as it always has, so that
// the pixels a segment covers are blended in one order. A pixel further than
// the half-width from the segment gets no coverage; the float coverage strays
// from the true distance by a little of the coordinates' size, so the reach
// it is rejected beyond is widened by far more than that. Without bands the
// pixel of a step lies within 1.5 of the segment.
template <typename Pixel>
void WalkSegment(const SegmentLine& line, const EngineClip& clip, Pixel&& pixel) {
    const float x0 = line.x0, y0 = line.y0, x1 = line.x1, y1 = line.y1;
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    if (dx == 0 && dy == 0) return;
    if (!IsFinite3(x0, y0, x1) || !std::isfinite(y1)) return;
    const bool bands = _Quality != 0;
    // No pixel gets coverage from a line this short or this thin.
    if (bands && !(line.pq2 > 0.01f && line.w > 0.0f)) return;
    const double size = std::fabs(double(x0)) + std::fabs(double(y0)) + std::fabs(double(x1)) +
                        std::fabs(double(y1)) + std::max(std::abs(clip.x0), std::abs(clip.x1)) +
                        std::max(std::abs(clip.y0), std::abs(clip.y1));
    const double reach = bands ? static_cast<double>(line.w) + 1e-3 + 1e-5 * size : 2.0;
    // A segment that lies off the clip by more than its reach, as one in a
    // band above or below, has no pixel to visit there.
    if (std::max(x0, x1) + reach < clip.x0 || std::min(x0, x1) - reach > clip.x1 - 1 ||
        std::max(y0, y1) + reach < clip.y0 || std::min(y0, y1) - reach > clip.y1 - 1)
        return;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double m0 = xMajor ? x0 : y0, m1 = xMajor ? x1 : y1, n0 = xMajor ? y0 : x0;
    const double slope = xMajor ? dy / dx : dx / dy;
    const int r = bands ? TruncClamp(ClampD(line.w, 0.0, 4096.0) + 2.5, 0, 4099) : 0;
    const int clipM0 = xMajor ? clip.x0 : clip.y0, clipM1 = xMajor ? clip.x1 : clip.y1;
    const int clipN0 = xMajor ? clip.y0 : clip.x0, clipN1 = xMajor ? clip.y1 : clip.x1;
    // The nearest pixels are only told apart within r + 1 of the clip: no
    // further one is drawn.
    auto nearest = [r](double v, int lo, int hi) { return FloorClamp(v + 0.5, lo - r - 1, hi + r + 1); };
    const int first = nearest(std::min(m0, m1), clipM0, clipM1), last = nearest(std::max(m0, m1), clipM0, clipM1);
    int from = std::clamp(first - r, clipM0, clipM1), to = std::clamp(last + r, clipM0 - 1, clipM1 - 1);
    // Only the steps whose pixels across can meet the clip: a long line
    // crossing a band of rows is walked there, not along its whole length.
    const double across = bands ? reach * std::sqrt(dx * dx + dy * dy) / std::fabs(xMajor ? dx : dy) : 0.5;
    if (slope != 0.0) {
        double a = m0 + (clipN0 - across - 1 - n0) / slope, b = m0 + (clipN1 + across + 1 - n0) / slope;
        if (a > b) std::swap(a, b);
        from = std::max(from, FloorClamp(a - 1, clipM0, clipM1));
        to = std::min(to, CeilClamp(b + 1, clipM0 - 1, clipM1 - 1));
    }
    if (!bands) {
        for (int m = from; m <= to; ++m) {
            const int k = nearest(n0 + (m - m0) * slope, clipN0, clipN1);
            if (k >= clipN0 && k < clipN1) xMajor ? pixel(m, k) : pixel(k, m);
        }
        return;
    }
    const double reach2 = reach * reach, l2 = dx * dx + dy * dy;
    from = std::max(from, CeilClamp(std::min(m0, m1) - reach, clipM0, clipM1));
    to = std::min(to, FloorClamp(std::max(m0, m1) + reach, clipM0 - 1, clipM1 - 1));
    for (int m = from; m <= to; ++m) {
        const double n = n0 + (m - m0) * slope;
        const int centre = nearest(n, clipN0, clipN1);
        const int lo = std::max(centre - r, CeilClamp(n - across, clipN0, clipN1));
        const int hi = std::min(centre + r, FloorClamp(n + across, clipN0 - 1, clipN1 - 1));
        for (int k = lo; k <= hi; ++k) {
            const int x = xMajor ? m : k, y = xMajor ? k : m;
            const double ex = x - static_cast<double>(x0), ey = y - static_cast<double>(y0);
            const double along = ex * dx + ey * dy;
            if (along <= 0) {
                if (ex * ex + ey * ey >= reach2) continue;
            } else if (along >= l2) {
                const double fx = x - static_cast<double>(x1), fy = y - static_cast<double>(y1);
                if (fx * fx + fy * fy >= reach2) continue;
            } else {
                const double cross = ex * dy - ey * dx;
                if (cross * cross >= reach2 * l2) continue;
            }
            pixel(x, y);
        }
    }
}

}  // namespace

bool FillHidden(const SceneArgs& s, const FillTriangle& t) {
    CoarseDepth* const coarse = BandCoarseDepth(s);
    const EngineClip clip = _Clip;
    if (coarse == nullptr || clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return false;
    // The pixels drawn lie within the edge ramp of the triangle, inside its
    // corners' box grown by the ramp and then some.
    const float x[3] = {t.v[0].x, t.v[1].x, t.v[2].x}, y[3] = {t.v[0].y, t.v[1].y, t.v[2].y};
    const int x0 = FloorClamp(std::min({x[0], x[1], x[2]}) - 2.0, clip.x0, clip.x1 - 1);
    const int x1 = CeilClamp(std::max({x[0], x[1], x[2]}) + 2.0, clip.x0, clip.x1 - 1);
    const int y0 = FloorClamp(std::min({y[0], y[1], y[2]}) - 2.0, clip.y0, clip.y1 - 1);
    const int y1 = CeilClamp(std::max({y[0], y[1], y[2]}) + 2.0, clip.y0, clip.y1 - 1);
    return coarse->Behind(x0, y0, x1, y1, DepthReach(t.plane, t.v[0].z).NearCorners(t.v, 2.0));
}

void __SpanFlat(const SceneArgs& s, uint8_t* frame, const FillTriangle& t) { SpanShaded<false>(s, frame, t); }
void __SpanPhong(const SceneArgs& s, uint8_t* frame, const FillTriangle& t) { SpanShaded<true>(s, frame, t); }

void __SpanSolid(uint8_t* frame, const FillTriangle& t, float c0, float c1, float c2, float opacity) {
    const TriangleWalk walk(t.v, _Quality != 0);
    RowWriter out(frame, frame == _TriangleBuffer);
    walk.Run(
        [&](int x, int y, const double*, float coverage, bool) { out.Blend(x, y, c0, c1, c2, opacity * coverage); },
        [](int) {});
}

WireShading::WireShading(const SceneArgs& s, __Triangle3ds* tri)
    : scene_(s), frame_(s.dst), clip_(_Clip), shader_(s, tri), batched_(shader_.Batches(s.dst)),
      neighbours_(batched_ && shader_.BatchReadsNeighbours()) {}

void WireShading::PixelAlone(int x, int y, float z, float coverage) {
    const float sx = static_cast<float>(x - scene_.offX), sy = static_cast<float>(y - scene_.offY);
    __Point n = normal;
    float color[3];
    const float opacity = shader_(frame_, sx, sy, z, &n, false, 0.0f, 0.0f, nullptr, plane, color);
    RowWriter(frame_, false).Blend(x, y, color[0], color[1], color[2], opacity * coverage);
}

void WireShading::Flush() {
    ShadeBatch& b = batch_;
    if (b.count == 0) return;
    shader_.Shade(b, false);
    RowWriter(frame_, false).Blend(b, x_, y_, coverage_);
    b.count = 0;
}

namespace {

// A shaded segment's pixels, four at a time: their coverage and depth are
// worked out in lanes, each lane with the operations of one pixel, and the
// covered ones handed on in the order they came.
class SegmentPixels {
public:
    SegmentPixels(WireShading& shading, const SegmentLine& line, float z0, float z1)
        : shading_(shading), line_(line), z0_(z0), z1_(z1),
          dx_(static_cast<double>(line.x1) - line.x0), dy_(static_cast<double>(line.y1) - line.y0),
          l2_(dx_ * dx_ + dy_ * dy_), bands_(_Quality != 0) {}

    void Add(int x, int y) {
        x_[count_] = x, y_[count_] = y;
        if (++count_ == kShadeLanes) Run();
    }
    void Finish() {
        if (count_ > 0) Run();
    }

private:
    void Run() {
        for (int i = count_; i < kShadeLanes; ++i) x_[i] = x_[0], y_[i] = y_[0];
        const __m128 x = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(x_)));
        const __m128 y = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(y_)));
        alignas(16) float coverage[kShadeLanes] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (bands_) Coverage(x, y, coverage);
        // The depth along the segment, as t of the pixel's foot, in double.
        alignas(16) float z[kShadeLanes];
        const __m128 ex = _mm_sub_ps(x, _mm_set1_ps(line_.x0)), ey = _mm_sub_ps(y, _mm_set1_ps(line_.y0));
        const __m128d dx = _mm_set1_pd(dx_), dy = _mm_set1_pd(dy_), l2 = _mm_set1_pd(l2_);
        const __m128d z0 = _mm_set1_pd(z0_), dz = _mm_set1_pd(static_cast<double>(z1_) - z0_);
        __m128d half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128d hx = _mm_cvtps_pd(h == 0 ? ex : _mm_movehl_ps(ex, ex));
            const __m128d hy = _mm_cvtps_pd(h == 0 ? ey : _mm_movehl_ps(ey, ey));
            const __m128d t = l2_ > 0 ? ClampLanesD(_mm_div_pd(_mm_add_pd(_mm_mul_pd(hx, dx), _mm_mul_pd(hy, dy)), l2),
                                                    _mm_setzero_pd(), _mm_set1_pd(1.0))
                                      : _mm_setzero_pd();
            half[h] = _mm_add_pd(z0, _mm_mul_pd(t, dz));
        }
        _mm_store_ps(z, _mm_movelh_ps(_mm_cvtpd_ps(half[0]), _mm_cvtpd_ps(half[1])));
        for (int i = 0; i < count_; ++i)
            if (!(coverage[i] <= 0.0f)) shading_.Pixel(x_[i], y_[i], z[i], coverage[i]);
        count_ = 0;
    }
    // SegmentCoverage in lanes beside the segment; a pixel past an
    // end takes the scalar way to its round cap.
    void Coverage(__m128 x, __m128 y, float out[kShadeLanes]) const {
        const SegmentLine& l = line_;
        const __m128 zero = _mm_setzero_ps(), small = _mm_set1_ps(0.0001f);
        const __m128 p = _mm_set1_ps(l.p), q = _mm_set1_ps(l.q);
        const __m128 e = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, x), _mm_mul_ps(q, y)), _mm_set1_ps(l.r));
        const __m128 t = _mm_div_ps(e, _mm_set1_ps(l.pq2));
        __m128 ox = _mm_mul_ps(t, p), oy = _mm_mul_ps(t, q);
        if (l.p == 0.0f) oy = Select(_mm_cmplt_ps(AbsLanes(oy), small), zero, oy);
        if (l.q == 0.0f) ox = Select(_mm_cmplt_ps(AbsLanes(ox), small), zero, ox);
        const __m128 fx = _mm_sub_ps(x, ox), fy = _mm_sub_ps(y, oy);
        const __m128 inX = _mm_and_ps(_mm_cmpge_ps(fx, _mm_set1_ps(std::min(l.x0, l.x1))),
                                      _mm_cmple_ps(fx, _mm_set1_ps(std::max(l.x0, l.x1))));
        const __m128 inY = _mm_and_ps(_mm_cmpge_ps(fy, _mm_set1_ps(std::min(l.y0, l.y1))),
                                      _mm_cmple_ps(fy, _mm_set1_ps(std::max(l.y0, l.y1))));
        const bool thinX = std::fabs(l.x1 - l.x0) < 0.0001f, thinY = std::fabs(l.y1 - l.y0) < 0.0001f;
        const __m128 beside = thinX ? inY : (thinY ? inX : _mm_and_ps(inX, inY));
        const __m128 across = AbsLanes(_mm_div_ps(e, _mm_set1_ps(l.root)));
        _mm_store_ps(out, ClampLanes(_mm_sub_ps(_mm_set1_ps(l.w), across), zero, _mm_set1_ps(1.0f)));
        const int besideMask = _mm_movemask_ps(beside);
        if ((besideMask & ((1 << count_) - 1)) == (1 << count_) - 1) return;
        // Past an end: the distance to the end point nearer the foot.
        const __m128 ex0 = _mm_set1_ps(l.x0), ey0 = _mm_set1_ps(l.y0), ex1 = _mm_set1_ps(l.x1), ey1 = _mm_set1_ps(l.y1);
        const __m128 first =
            _mm_cmple_ps(_mm_add_ps(AbsLanes(_mm_sub_ps(fx, ex0)), AbsLanes(_mm_sub_ps(fy, ey0))),
                         _mm_add_ps(AbsLanes(_mm_sub_ps(fx, ex1)), AbsLanes(_mm_sub_ps(fy, ey1))));
        alignas(16) float capX[kShadeLanes], capY[kShadeLanes];
        _mm_store_ps(capX, _mm_sub_ps(x, Select(first, ex0, ex1)));
        _mm_store_ps(capY, _mm_sub_ps(y, Select(first, ey0, ey1)));
        for (int i = 0; i < count_; ++i)
            if (!(besideMask >> i & 1)) out[i] = Clamp(l.w - std::hypot(capX[i], capY[i]), 0.0f, 1.0f);
    }

    WireShading& shading_;
    const SegmentLine& line_;
    const float z0_, z1_;
    const double dx_, dy_, l2_;
    const bool bands_;
    int count_ = 0;
    alignas(16) int x_[kShadeLanes], y_[kShadeLanes];
};

}  // namespace

void __SpanWire(WireShading& shading, float x0, float y0, float z0, float x1, float y1, float z1, float width) {
    const SegmentLine line(x0, y0, x1, y1, width);
    SegmentPixels pixels(shading, line, z0, z1);
    WalkSegment(line, shading.Clip(), [&](int x, int y) { pixels.Add(x, y); });
    pixels.Finish();
}

void __SpanLineColor(uint8_t* frame, float x0, float y0, float x1, float y1, float width, int c0, int c1, int c2) {
    const SegmentLine l(x0, y0, x1, y1, width);
    const float c[3] = {static_cast<float>(c0), static_cast<float>(c1), static_cast<float>(c2)};
    WalkSegment(l, _Clip, [&](int x, int y) {
        if (_Quality)
            __DrawEdgePixel(frame, 1.0f, c[0], c[1], c[2], l.p, l.q, l.r, l.pq2, l.root, x, y, l.w, l.x0, l.y0, l.x1,
                            l.y1);
        else
            __BlendPixel(frame, c[0], c[1], c[2], x, y, 1.0f);
    });
}

namespace {

// The one-pixel DDA of mode 0: unit steps along the major axis from the
// smaller end, the larger end itself not drawn.
template <typename Put>
void DdaLine(int width, int height, float x0, float y0, float x1, float y1, Put&& put) {
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    if ((dx == 0 && dy == 0) || !IsFinite3(x0, y0, x1) || !std::isfinite(y1)) return;
    const bool xMajor = std::fabs(dx) > std::fabs(dy);
    const bool fromFirst = xMajor ? x0 <= x1 : y0 <= y1;
    const double sm = xMajor ? (fromFirst ? x0 : x1) : (fromFirst ? y0 : y1);
    const double sn = xMajor ? (fromFirst ? y0 : y1) : (fromFirst ? x0 : x1);
    const double length = std::fabs(xMajor ? dx : dy);
    const double slope = xMajor ? dy / dx : dx / dy;
    const int majorSize = xMajor ? width : height;
    // Rows of the band being drawn.
    const int rowFrom = std::max(0, _Clip.y0), rowTo = std::min(height, _Clip.y1);
    // Steps k with sm + k inside 0..majorSize and k < length.
    const double kFrom = std::max(0.0, std::ceil(-sm));
    const double kTo = std::min(std::ceil(length) - 1, std::ceil(majorSize - sm) - 1);
    // Counted in integers: far out a step of 1.0 no longer moves a double,
    // and the steps are then taken from the first one inside the frame.
    const bool far = kFrom >= 4503599627370496.0;  // 2^52
    const double m0 = sm + kFrom, n0 = sn + kFrom * slope;
    const double steps = far ? std::min(std::ceil(length) - 1 - kFrom, std::ceil(majorSize - m0) - 1) : kTo - kFrom;
    for (int64_t i = 0; i <= steps; ++i) {
        const double k = kFrom + static_cast<double>(i);
        const double m = far ? m0 + static_cast<double>(i) : sm + k;
        const double n = far ? n0 + static_cast<double>(i) * slope : sn + k * slope;
        const int px = FloorClamp(xMajor ? m : n, -1, width), py = FloorClamp(xMajor ? n : m, -1, height);
        if (px < 0 || py < rowFrom || px >= width || py >= rowTo) continue;
        put(static_cast<ptrdiff_t>(py) * width + px);
    }
}

}  // namespace

void __DrawLineInverted(uint8_t* dst, const uint8_t* src, int width, int height, float x0, float y0, float x1,
                        float y1) {
    DdaLine(width, height, x0, y0, x1, y1, [&](ptrdiff_t pixel) {
        const ptrdiff_t i = 4 * pixel;
        for (int k = 0; k < 3; ++k) __PutChannel(dst, i + k, _ColorMax - __GetChannel(src, i + k));
        __PutChannel(dst, i + 3, _ColorMax);
    });
}

void __DrawLineColor(uint8_t* dst, int width, int height, float x0, float y0, float x1, float y1, int c0, int c1,
                     int c2) {
    DdaLine(width, height, x0, y0, x1, y1, [&](ptrdiff_t pixel) {
        const ptrdiff_t i = 4 * pixel;
        const int c[3] = {c0, c1, c2};
        for (int k = 0; k < 3; ++k) __PutChannel(dst, i + k, std::clamp(c[k], 0, static_cast<int>(_ColorMax)));
        __PutChannel(dst, i + 3, _ColorMax);
    });
}

Box __TriangleBBox(const __Point3ds* const corners[3]) {
    Box b{1e11f, 1e11f, -1e11f, -1e11f};
    for (int i = 0; i < 3; ++i) {
        b.x0 = std::min(b.x0, corners[i]->x);
        b.y0 = std::min(b.y0, corners[i]->y);
        b.x1 = std::max(b.x1, corners[i]->x);
        b.y1 = std::max(b.y1, corners[i]->y);
    }
    return b;
}
