// The geometry helpers' twins for compact points, the pixel interpolation of
// the fill kernels and the debug drawing, each against values worked out by
// hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "DebugDraw.h"
#include "Engine.h"
#include "Interpolate.h"
#include "RenderKit.h"

namespace rtest {
namespace {

template <typename P>
P At(float x, float y, float z = 0.0f);
template <>
__Point3ds At<__Point3ds>(float x, float y, float z) { return Vertex(x, y, z); }
template <>
__Point At<__Point>(float x, float y, float z) { return {x, y, z}; }
template <>
PointXY At<PointXY>(float x, float y, float) { return {x, y}; }

// The turn fix swaps b and c (and the attributes of edges 0 and 2) of one
// turning only; the compact twin does the same but knows no degenerate case.
TEST(Twins, FixTriangleOrder) {
    struct Case {
        float a[2], b[2], c[2];
        bool swapped, degenerate;
    };
    const Case cases[] = {
        {{5, 10}, {0, 0}, {10, 0}, false, false},
        {{5, 10}, {10, 0}, {0, 0}, true, false},
        {{0, 0}, {4, 1}, {1, 4}, false, false},
        {{0, 0}, {1, 4}, {4, 1}, true, false},
        {{10, 10}, {5, 5}, {0, 0}, false, true},  // one direction: no angle between the edges
        {{5, 5}, {0, 0}, {10, 10}, true, false},  // opposite directions: pi apart, turned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.b[0]) + "," + std::to_string(c.b[1]));
        __Point3ds full[3] = {At<__Point3ds>(c.a[0], c.a[1]), At<__Point3ds>(c.b[0], c.b[1]),
                              At<__Point3ds>(c.c[0], c.c[1])};
        __Point compact[3] = {{c.a[0], c.a[1], 0}, {c.b[0], c.b[1], 0}, {c.c[0], c.c[1], 0}};
        EdgeTriple e1[3] = {{0, 1, 7}, {1, 2, 8}, {2, 0, 9}}, e2[3] = {{0, 1, 7}, {1, 2, 8}, {2, 0, 9}};
        EXPECT_EQ(__FixTriangleOrder(e1, full), !c.degenerate);
        __FixTriangleOrderXYZ(e2, compact);
        EXPECT_EQ(full[1].x, c.swapped ? c.c[0] : c.b[0]);
        EXPECT_EQ(full[2].y, c.swapped ? c.b[1] : c.c[1]);
        EXPECT_EQ(e1[0][2], c.swapped ? 9 : 7);
        EXPECT_EQ(e1[2][2], c.swapped ? 7 : 9);
        EXPECT_EQ(compact[1].x, full[1].x);
        EXPECT_EQ(compact[2].y, full[2].y);
        EXPECT_EQ(0, std::memcmp(e1, e2, sizeof e1));
    }
}

TEST(Twins, TriangleNormalAndTopVertex) {
    // (p0 - p1) x (p2 - p1).
    const float normals[][4][3] = {
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{2, 3, 1}, {1, 1, 1}, {4, 1, 3}, {4, -2, -6}},
    };
    for (const auto& c : normals) {
        const __Point3ds full[3] = {At<__Point3ds>(c[0][0], c[0][1], c[0][2]), At<__Point3ds>(c[1][0], c[1][1], c[1][2]),
                                    At<__Point3ds>(c[2][0], c[2][1], c[2][2])};
        const __Point compact[3] = {{c[0][0], c[0][1], c[0][2]}, {c[1][0], c[1][1], c[1][2]}, {c[2][0], c[2][1], c[2][2]}};
        float n[3], m[3];
        __TriangleNormal(full, n[0], n[1], n[2]);
        __TriangleNormal9(compact, m[0], m[1], m[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(n[k], c[3][k]);
            EXPECT_EQ(m[k], c[3][k]);
        }
    }
    // The largest y first (ties: the later entry), the smallest y out; 1 for none.
    const float ys[] = {5, 40, 40, -3};
    __Point3ds full[4];
    __Point compact[4];
    for (int i = 0; i < 4; ++i) full[i] = At<__Point3ds>(0, ys[i]), compact[i] = {0, ys[i], 0};
    const EdgeTriple edges[4] = {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 0, 0}};
    float lo1, lo2;
    EXPECT_EQ(__FindTopVertex(4, full, edges, lo1), 2);
    EXPECT_EQ(__FindTopVertexXYZ(4, compact, edges, lo2), 2);
    EXPECT_EQ(lo1, -3.0f);
    EXPECT_EQ(lo2, -3.0f);
    EXPECT_EQ(__FindTopVertexXYZ(0, compact, edges, lo2), 1);
    EXPECT_EQ(lo2, 99999997952.0f);
}

// The scan-line edge search on full, 12-byte and 8-byte points alike.
template <typename P>
void ExpectSpanEdges() {
    struct Case {
        float pts[3][2];
        int k, y;
        float x, p, q, r, band;
        int start, end;
    };
    const Case cases[] = {
        // A flat edge (|dy| < 1): its larger end x.
        {{{2, 5}, {30, 5.5f}, {10, 40}}, 0, 5, 30, 0.5f, -28, 139, 3, 0, 1},
        // (20 - 5.5) (10 - 30) / 34.5 + 30; the next row (19) is 20 / 34.5 off: band 3.
        {{{2, 5}, {30, 5.5f}, {10, 40}}, 1, 20, 30 - 290 / 34.5f, 34.5f, 20, -1145, 3, 1, 2},
        // A shallow edge: one row on, the crossing moves 20 pixels.
        {{{0, 10}, {40, 12}, {0, 30}}, 0, 11, 20, 2, -40, 400, 20, 0, 1},
        // No edge from k straddles: the last one is taken (x at y = 50 on 2-0).
        {{{0, 10}, {40, 12}, {0, 30}}, 1, 50, 0, -20, 0, 0, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("y " + std::to_string(c.y));
        const P pts[3] = {At<P>(c.pts[0][0], c.pts[0][1]), At<P>(c.pts[1][0], c.pts[1][1]),
                          At<P>(c.pts[2][0], c.pts[2][1])};
        const EdgeTriple edges[3] = {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}};
        SpanEdge e;
        float x;
        if constexpr (std::is_same_v<P, __Point3ds>) {
            x = __FindSpanEdge(3, c.k, pts, edges, c.y, e);
        } else if constexpr (std::is_same_v<P, __Point>) {
            x = __FindSpanEdgeXYZ(3, c.k, pts, edges, c.y, e);
            EXPECT_EQ(__FindSpanX(3, c.k, pts, edges, c.y), x);
        } else {
            x = __FindSpanEdgeXY(3, c.k, pts, edges, c.y, e);
        }
        EXPECT_NEAR(x, c.x, 1e-4);
        EXPECT_EQ(e.p, c.p);
        EXPECT_EQ(e.q, c.q);
        EXPECT_NEAR(e.r, c.r, 1e-3);
        EXPECT_EQ(e.pq2, c.p * c.p + c.q * c.q);
        EXPECT_FLOAT_EQ(e.root, std::sqrt(c.p * c.p + c.q * c.q));
        EXPECT_NEAR(e.band, c.band, 1e-4);
        EXPECT_EQ(e.start, c.start);
        EXPECT_EQ(e.end, c.end);
    }
}

TEST(Twins, FindSpanEdge) {
    ExpectSpanEdges<__Point3ds>();
    ExpectSpanEdges<__Point>();
    ExpectSpanEdges<PointXY>();
}

TEST(Helpers, DistanceNormalShadeAndSegmentPoint) {
    EXPECT_EQ(__Distance3(1, 2, 3, 4, 6, 15), 13.0f);
    EXPECT_EQ(__Distance3(-1, 5, 2, -1, 5, 2), 0.0f);
    struct Norm {
        float v[3], len, unit[3];
    };
    for (const Norm& c : {Norm{{3, 4, 12}, 13, {3 / 13.0f, 4 / 13.0f, 12 / 13.0f}}, Norm{{0, 0, 0}, 0, {0, 0, 0}},
                          Norm{{0, -2, 0}, 2, {0, -1, 0}}}) {
        float v[3] = {c.v[0], c.v[1], c.v[2]};
        EXPECT_EQ(__Normalize3(v), c.len);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v[k], c.unit[k]);
    }
    // value x (max(n . l, 0)^5 x 100 + 0.1)
    struct Shade {
        float value, n[3], l[3], result;
    };
    for (const Shade& c : {Shade{10, {0, 0, 1}, {0, 0, 0.5f}, 10 * (0.03125f * 100 + 0.1f)},
                           Shade{10, {0, 0, -1}, {0, 0, 0.5f}, 1.0f}, Shade{2, {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, 200.2f}})
        EXPECT_NEAR(__ShadeValue(c.value, c.n, c.l), c.result, 1e-4);

    // The point of a-b at a depth: t = (z - za) / dz.
    __Point3ds a = Vertex(0, 0, 10), b = Vertex(10, 20, 20), out;
    a.u = 0, a.v = 1, b.u = 1, b.v = 0;
    a.nx = 0.5f;
    __InterpolateSegment(a, b, 12.5f, true, out);
    EXPECT_EQ(out.x, 2.5f);
    EXPECT_EQ(out.y, 5.0f);
    EXPECT_EQ(out.z, 12.5f);
    EXPECT_EQ(out.u, 0.25f);
    EXPECT_EQ(out.v, 0.75f);
    EXPECT_EQ(out.nx, 0.5f);  // a's other fields
    __InterpolateSegment(a, b, 12.5f, false, out);
    EXPECT_EQ(out.x, 2.5f);
    EXPECT_EQ(out.u, 0.0f);
    b.z = 10.005f;  // depths too close: a itself
    __InterpolateSegment(a, b, 12.5f, true, out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.z, 10.0f);
}

// The corners A (0, 0), B (8, 0), C (0, 8) of the scene, drawn at offset
// (5, -2); unit normals A (0, 0, 1), B (1, 0, 0), C (0, 1, 0) (given longer);
// u, v: A (0, 0), B (1, 0), C (0, 1).
struct HandTriangle {
    __Point3ds v[3];
    static constexpr int kOffX = 5, kOffY = -2;
    HandTriangle(float zB = 0) {
        v[0] = Vertex(0 + kOffX, 0 + kOffY, 0, 0, 0, 1);
        v[1] = Vertex(8 + kOffX, 0 + kOffY, zB, 2, 0, 0);
        v[2] = Vertex(0 + kOffX, 8 + kOffY, 0, 0, 3, 0);
        v[1].u = 1, v[2].v = 1;
    }
};

void Areas(const CornerLines& lines, int x, int y, double E[3], bool& inside) {
    const double rowTerm[3] = {lines.edge[0].RowTerm(y), lines.edge[1].RowTerm(y), lines.edge[2].RowTerm(y)};
    lines.EdgeValues(x, rowTerm, E);
    inside = true;
    for (int i = 0; i < 3; ++i) inside = inside && (E[i] < 0 || (E[i] == 0 && lines.edge[i].ownsTies));
}

TEST(Interpolation, NormalsAndTextureCoordinatesByHand) {
    struct Case {
        const char* what;
        int x, y;  // scene pixel
        bool phong2, persp;
        float normal[3], u, v;
    };
    // Weights at (2, 2): A 0.5, B 0.25, C 0.25. At (-2, 2): B's -0.25 set to
    // 0, then A 1 and C 0.25 divided by their sum. Second order: w_i^2 n_i +
    // w0 w1 m1 + 2 w1 w2 m2 + w0 w2 m3, m the mid-edge normals. Perspective
    // (far 100, B at depth 50): B maps to (4, 0), and (2, 2) at depth 0 to
    // itself, weights A 0.25, B 0.5, C 0.25.
    const Case cases[] = {
        {"linear", 2, 2, false, false, {0.25f, 0.25f, 0.5f}, 0.25f, 0.25f},
        {"outside, clamped", -2, 2, false, false, {0, 0.2f, 0.8f}, 0, 0.2f},
        {"second order", 2, 2, true, false, {0.1875f, 0.1875f, 0.375f}, 0.25f, 0.25f},
        {"perspective", 2, 2, false, true, {0.25f, 0.25f, 0.5f}, 0.5f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Flags keep;
        _Quality = 1, _UsePhong2 = c.phong2;
        _Persp_Val = c.persp ? 1.0f : 0.0f, _Persp_x = _Persp_y = 0, _Persp_Far = 100;
        const HandTriangle t(c.persp ? 50.0f : 0.0f);
        const CornerLines lines(t.v, false);
        ASSERT_TRUE(lines.ok);
        const PixelInterpolation lerp(t.v, lines, HandTriangle::kOffX, HandTriangle::kOffY);
        const int x = c.x + HandTriangle::kOffX, y = c.y + HandTriangle::kOffY;
        double E[3];
        bool inside;
        Areas(lines, x, y, E, inside);
        EXPECT_EQ(inside, c.x >= 0);
        __Point n{};
        float u = -1, v = -1, pu = -1, pv = -1;
        __InterpolatePixel(lerp, E, inside, float(x), float(y), 0.0f, n, u, v);
        __InterpolatePixelPersp(lerp, E, inside, float(x), float(y), 0.0f, pu, pv);
        EXPECT_NEAR(n.x, c.normal[0], 1e-6);
        EXPECT_NEAR(n.y, c.normal[1], 1e-6);
        EXPECT_NEAR(n.z, c.normal[2], 1e-6);
        EXPECT_NEAR(u, c.u, 1e-6);
        EXPECT_NEAR(v, c.v, 1e-6);
        EXPECT_EQ(pu, u);
        EXPECT_EQ(pv, v);
    }
}

// What the kernels hand the shader is the named interpolation's result, to
// the bit, for every pixel they shade: interior and band pixels, both
// normal orders, with and without perspective, flat and Phong.
struct Recorder {
    struct Sample {
        __Point normal;
        float u, v, z;
        int calls;
    };
    static inline std::map<std::pair<int, int>, Sample> samples;
    static float Shade(float, float, unsigned char*, unsigned char*, float x, float y, float z, __Triangle3ds*,
                       material3ds*, int, float& c0, float& c1, float& c2, __Point* n, unsigned char, float u, float v,
                       __Texture*, int, light3ds*, __PrevInfo*, GlassProp*, float, float, float, float) {
        Sample& s = samples[{int(x), int(y)}];
        s = {*n, u, v, z, s.calls + 1};
        c0 = c1 = c2 = 100;
        return 1.0f;
    }
};

TEST(Interpolation, TheKernelsHandTheShaderTheNamedInterpolation) {
    int checked = 0;
    for (uint8_t mode : {3, 6})
        for (uint8_t quality : {0, 1})
            for (uint8_t phong2 : {0, 1})
                for (bool persp : {false, true}) {
                    SCOPED_TRACE("mode " + std::to_string(mode) + " quality " + std::to_string(quality) + " phong2 " +
                                 std::to_string(phong2) + " persp " + std::to_string(persp));
                    Flags keep;
                    _DrawMode = mode, _Quality = quality, _UsePhong2 = phong2;
                    Scene s;
                    s.offX = 3, s.offY = 2;
                    // The top corner (largest y) first, turning the way the fills keep.
                    __Point3ds a = Vertex(17.3f, 41.6f, 9, 0.1f, 0.2f, 1), b = Vertex(3.2f, 4.9f, 30, -0.4f, 0, 1),
                               c = Vertex(44.7f, 12.1f, 2, 0.3f, -0.5f, 0.8f);
                    a.u = 0.2f, a.v = 0.9f, b.u = 0.05f, b.v = 0.1f, c.u = 0.95f, c.v = 0.3f;
                    s.AddFront(a, b, c);
                    s.AddMaterial(0.5f, 0.5f, 0.5f);
                    s.AddLight(0, 0, 100);
                    if (persp) __AddPersp(int(s.points.size()), s.points.data(), 1.0f, 20, 20, 300);
                    else _Persp_Val = 0;
                    Recorder::samples.clear();
                    __SetNewRenderOnePixel(Recorder::Shade);
                    const Rgba src = Checker(56, 52);
                    Rgba dst = src;
                    Render(dst, src, s);

                    // The corners as the fills take them: offset, top first, one turning.
                    const __Triangle3ds& tri = s.triangles[0];
                    __Point3ds v[3] = {s.points[tri.a], s.points[tri.b], s.points[tri.c]};
                    for (__Point3ds& p : v) p.x += float(s.offX), p.y += float(s.offY);
                    EdgeTriple edges[3] = {{0, 1, 0}, {1, 2, 1}, {2, 0, 2}};
                    float minY;
                    __RotateTriples(3, __FindTopVertex(3, v, edges, minY), edges);
                    ASSERT_TRUE(__FixTriangleOrder(edges, v));
                    const __Point3ds corners[3] = {v[edges[0][0]], v[edges[1][0]], v[edges[1][1]]};
                    const CornerLines lines(corners, quality != 0);
                    const PixelInterpolation lerp(corners, lines, s.offX, s.offY);
                    ASSERT_FALSE(Recorder::samples.empty());
                    for (const auto& [pixel, got] : Recorder::samples) {
                        const int x = pixel.first + s.offX, y = pixel.second + s.offY;
                        ASSERT_EQ(got.calls, 1);
                        double E[3];
                        bool inside;
                        Areas(lines, x, y, E, inside);
                        __Point n{};
                        float u = 0, v = 0;
                        if (mode == 6) {
                            __InterpolatePixel(lerp, E, inside, float(x), float(y), got.z, n, u, v);
                            ASSERT_EQ(0, std::memcmp(&n, &got.normal, sizeof n)) << x << "," << y;
                        } else {
                            __InterpolatePixelPersp(lerp, E, inside, float(x), float(y), got.z, u, v);
                        }
                        ASSERT_EQ(0, std::memcmp(&u, &got.u, 4)) << x << "," << y;
                        ASSERT_EQ(0, std::memcmp(&v, &got.v, 4)) << x << "," << y;
                        ++checked;
                    }
                }
    EXPECT_GT(checked, 4000);
}

// The debug surface's darkening blend and coverage twins against the frame's
// own edge rules: a pixel of coverage f in colour c becomes
// min(old, f c + (1 - f) 255); the frame's twins give the coverage.
TEST(DebugDraw, CoverageTwinsFollowTheFramesRules) {
    float p, q, r;
    __LineEquation(2, 5, 12, 5, p, q, r);  // y = 5 from x = 2 to 12
    const float pq2 = p * p + q * q, root = std::sqrt(pq2);
    struct Case {
        const char* what;
        int x, y;
        float w, opacity;
        float lineCoverage, segmentCoverage;  // worked out: w - distance, clamped
    };
    const Case cases[] = {
        {"on the line", 6, 5, 1.0f, 1.0f, 1, 1},
        {"one pixel off", 6, 6, 1.0f, 1.0f, 0, 0},
        {"one off, wider", 6, 6, 1.5f, 1.0f, 0.5f, 0.5f},
        {"past the end", 13, 5, 1.5f, 1.0f, 1, 0.5f},
        {"past the end, at an angle", 14, 6, 2.5f, 1.0f, 1, 2.5f - std::sqrt(5.0f)},
        {"half opacity", 6, 6, 1.5f, 0.5f, 0.5f, 0.5f},
        {"wide at low opacity", 6, 5, 2.0f, 0.6f, 1, 1},
    };
    auto blended = [](float f, float c) { return std::min(255, int(f * c + (1 - f) * 255.0f)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The frame's twins report the coverage they blend with.
        std::vector<uint8_t> frame(16 * 12 * 4);
        _ColorMax = 255, _RowLength = 16 * 4;
        _Clip = _FrameClip = {0, 0, 16, 12};
        EXPECT_FLOAT_EQ(__BlendEdgeCoverage(frame.data(), 1, 0, 0, 0, p, q, r, root, c.x, c.y, c.w), c.lineCoverage);
        EXPECT_FLOAT_EQ(__DrawEdgePixel(frame.data(), 1, 0, 0, 0, p, q, r, pq2, root, c.x, c.y, c.w, 2, 5, 12, 5),
                        c.segmentCoverage);

        RgbRaster edge(16, 12), segment(16, 12), blend(16, 12), drawn(16, 12), thin(16, 12);
        __EdgeCoverageDC(edge, p, q, r, root, c.x, c.y, c.w);
        __SegmentCoverageDC(segment, p, q, r, pq2, root, c.x, c.y, c.w, 2, 5, 12, 5);
        EXPECT_EQ(edge.At(c.x, c.y)[1], blended(c.lineCoverage, kDebugInk[1]));
        EXPECT_EQ(segment.At(c.x, c.y)[1], blended(c.segmentCoverage, kDebugInk[1]));
        // In a colour of their own, the opacity inside the clamp beside the
        // segment, outside it at the caps; the depth stored either way.
        std::vector<float> depth(16 * 12, 0.0f);
        ZBuff = depth.data(), Zwidth = 16, Zheight = 12;
        const float colour[3] = {40, 120, 200};
        __BlendEdgeCoverageDC(blend, c.opacity, colour[0], colour[1], colour[2], p, q, r, root, c.x, c.y, c.w, 7.5f,
                              c.y * 16 + c.x);
        EXPECT_EQ(depth[c.y * 16 + c.x], 7.5f);
        __DrawEdgePixelDC(drawn, c.opacity, colour[0], colour[1], colour[2], p, q, r, pq2, root, c.x, c.y, c.w, 2, 5,
                          12, 5, 9.5f, c.y * 16 + c.x);
        EXPECT_EQ(depth[c.y * 16 + c.x], 9.5f);
        __DrawEdgePixelDC(thin, 1, 0, 0, 0, 0, 0, 0.05f, 0.0f, 0, c.x, c.y, c.w, 2, 5, 12, 5, 3.0f, 200);  // no line
        ZBuff = nullptr, Zwidth = Zheight = 0;
        const float lineBlend = std::min(1.0f, std::max(0.0f, (c.w - std::fabs(p * c.x + q * c.y + r) / root) * c.opacity));
        const bool beside = c.x <= 12;
        const float edgeBlend = beside ? lineBlend : c.segmentCoverage * c.opacity;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(blend.At(c.x, c.y)[k], blended(lineBlend, colour[k])) << k;
            EXPECT_EQ(drawn.At(c.x, c.y)[k], blended(edgeBlend, colour[k])) << k;
        }
        EXPECT_EQ(thin.Pixels(), RgbRaster(16, 12).Pixels());
    }
    // Only darker: a light colour over a dark pixel leaves it.
    RgbRaster dark(2, 2, 50);
    __BlendPixelDC(dark, 100, 200, 0, 1, 1, 0.5f);
    EXPECT_EQ(std::vector<uint8_t>(dark.At(1, 1), dark.At(1, 1) + 3), (std::vector<uint8_t>{50, 50, 50}));
    RgbRaster white(2, 2);
    __BlendPixelDC(white, 100, 200, 0, 1, 1, 0.5f);
    EXPECT_EQ(std::vector<uint8_t>(white.At(1, 1), white.At(1, 1) + 3), (std::vector<uint8_t>{177, 227, 127}));
    __BlendPixelDC(white, 0, 0, 0, 2, 1, 1.0f);  // outside: nothing
    EXPECT_EQ(white.Pixels(), [] {
        RgbRaster w(2, 2);
        __BlendPixelDC(w, 100, 200, 0, 1, 1, 0.5f);
        return w.Pixels();
    }());
}

// The drawn pixels of a raster as text, a character a pixel: '#' black, '.'
// white, '+' anything between.
std::string Picture(const RgbRaster& r, int x0, int y0, int x1, int y1) {
    std::string s;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const uint8_t* p = r.At(x, y);
            s += p[0] == 0 && p[1] == 0 && p[2] == 0 ? '#' : p[0] == 255 && p[1] == 255 && p[2] == 255 ? '.' : '+';
        }
        s += '\n';
    }
    return s;
}

TEST(DebugDraw, LinesAndPolygonsByHand) {
    // Bresenham from (0, 0) to (5, 2): the error term starts at 2 dy - dx = -1.
    RgbRaster line(8, 4);
    __DrawLineDC(line, 0, 0, 5, 2);
    EXPECT_EQ(Picture(line, 0, 0, 7, 3),
              "##......\n"
              "..##....\n"
              "....##..\n"
              "........\n");
    RgbRaster backwards(8, 4);
    __DrawLineDC(backwards, 5, 2, 0, 0);
    EXPECT_EQ(Picture(backwards, 0, 0, 7, 3), Picture(line, 0, 0, 7, 3));
    RgbRaster none(4, 4);
    __DrawLineDC(none, 2, 2, 2, 2);
    EXPECT_EQ(none.Pixels(), RgbRaster(4, 4).Pixels());

    // A thick line along y = 5 from x = 2 to 12 with half-width 1.5: solid on
    // the line, half a pixel either side at one off, round caps past the ends.
    RgbRaster thick(16, 10);
    __DrawThickLineDC(thick, 2, 5, 12, 5, 1.5f);
    EXPECT_EQ(Picture(thick, 0, 3, 15, 7),
              "................\n"
              ".+++++++++++++..\n"
              ".+###########+..\n"
              ".+++++++++++++..\n"
              "................\n");
    EXPECT_EQ(thick.At(6, 4)[0], 127);
    EXPECT_EQ(thick.At(13, 5)[0], 127);

    // A square, its normal towards the light: grey 28 x (0.5^5 x 100 + 0.1)
    // inside; its left and top edges anti-aliased in the ink on their pixels.
    const __Point square[4] = {{10, 10, 0}, {10, 30, 0}, {30, 30, 0}, {30, 10, 0}};
    RgbRaster fill(40, 40);
    __FillPolygonDC(fill, 4, square);
    const int grey = int(28.0f * (0.03125f * 100 + 0.1f));
    EXPECT_EQ(grey, 90);
    for (auto [x, y] : {std::pair{20, 20}, {11, 11}, {29, 29}, {29, 15}})
        EXPECT_EQ(std::vector<uint8_t>(fill.At(x, y), fill.At(x, y) + 3), (std::vector<uint8_t>(3, uint8_t(grey)))) << x << "," << y;
    for (int y = 11; y < 30; ++y) EXPECT_EQ(fill.At(10, y)[0], 0) << y;  // on the left edge
    for (auto [x, y] : {std::pair{9, 20}, {31, 20}, {20, 9}, {20, 31}, {0, 0}, {39, 39}})
        EXPECT_EQ(fill.At(x, y)[0], 255) << x << "," << y;
    // Turned the other way it faces from the light: 28 x 0.1.
    const __Point turned[4] = {square[0], square[3], square[2], square[1]};
    RgbRaster away(40, 40);
    __FillPolygonDC(away, 4, turned);
    EXPECT_EQ(away.At(20, 20)[0], 2);
}

}  // namespace
}  // namespace rtest
