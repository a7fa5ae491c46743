// Which pixels the fill modes touch, seen through a probe shader: interiors
// exactly once, nothing far outside, no gaps between neighbours, and
// pictures that follow translation, vertex order, draw order and depth.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "Engine.h"
#include "RenderKit.h"

namespace rtest {
namespace {

// Frame size for every test in this file; WindowWalk also clips its walk to these bounds, so its
// expectations only match frames of this size.
constexpr int kW = 64, kH = 64;

// A draw mode and quality pair; each test copies both into the globals _DrawMode and _Quality
// before rendering.
struct ModeCase {
    uint8_t mode, quality;
};
// Modes 3 and 6 run at both qualities, modes 8 and 9 at quality 1 only; tests that skip quality 0
// or branch on mode < 8 rely on this list.
const ModeCase kFillModes[] = {{3, 0}, {3, 1}, {6, 0}, {6, 1}, {8, 1}, {9, 1}};

// Trace label, e.g. {6, 1} gives "mode 6 quality 1"; std::to_string promotes the uint8_t fields,
// so they print as numbers, not characters.
std::string Name(const ModeCase& m) {
    return "mode " + std::to_string(m.mode) + " quality " + std::to_string(m.quality);
}

// Random triangles of every shape inside the frame (offset included).
std::vector<Scene> RandomScenes(int count, unsigned seed) {
    // Fixed seed: a given seed yields the same triangles on every run with the same standard
    // library, so a failing case reappears.
    std::mt19937 rng(seed);
    // With the offset (10, 8) added below, frame coordinates run from -10 to 60 in x and -12 to 58
    // in y, so triangles can cross the frame's edges and range from slivers to large areas.
    std::uniform_real_distribution<float> coord(-20.0f, 50.0f);
    std::vector<Scene> scenes;
    for (int i = 0; i < count; ++i) {
        Scene s;
        // The renderer applies this offset; the test adds it back to the corners before measuring
        // distances.
        s.offX = 10, s.offY = 8;
        // The corners are read back from s.points afterwards, so any reordering AddFront does is
        // also seen by the distance checks.
        s.AddFront(Vertex(coord(rng), coord(rng), 5), Vertex(coord(rng), coord(rng), 5),
                   Vertex(coord(rng), coord(rng), 5));
        scenes.push_back(s);
    }
    return scenes;
}

TEST(FillCoverage, InteriorPixelsOnceAndNothingFarOutside) {
    Flags keep;
    // The destination starts as a copy of this source, so untouched pixels can be compared byte
    // for byte.
    const Rgba src = Checker(kW, kH);
    for (const ModeCase& m : kFillModes) {
        SCOPED_TRACE(Name(m));
        _DrawMode = m.mode, _Quality = m.quality;
        // Curved modes bulge past their corners unless the normals are flat; these are.
        const double reach = m.quality ? 1.0 : 0.0;
        // Seed 7 for every mode, so each mode draws the same twelve triangles.
        for (Scene& s : RandomScenes(12, 7)) {
            Rgba dst = src;
            // Installed anew before each render; the call counts read below are taken as this
            // render's.
            Probe::Install(kW, kH);
            Render(dst, src, s);
            // Corners in frame coordinates (scene points plus offset), so SignedDistance can be
            // compared directly with pixel indices.
            __Point3ds c[3];
            for (int k = 0; k < 3; ++k) {
                c[k] = s.points[k];
                c[k].x += float(s.offX), c[k].y += float(s.offY);
            }
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // Below -1 the pixel is more than a pixel inside; above reach it lies past any
                    // anti-aliased fringe. The band between is not checked, since edge pixels may
                    // be partly covered: at quality 1 a pixel at distance 0.9 may be touched, one
                    // at 1.1 may not.
                    const double d = SignedDistance(c[0], c[1], c[2], x, y);
                    if (d < -1.0) {
                        // Only modes 3 and 6 must shade an interior pixel exactly once; modes 8
                        // and 9 are checked on their output bytes alone.
                        if (m.mode < 8) {
                            ASSERT_EQ(Probe::Calls(x, y), 1) << x << "," << y;
                        }
                        // The expected probe output over a fully covered pixel is 40 in the first
                        // channel and alpha 255.
                        ASSERT_EQ(dst.at(x, y)[0], 40) << x << "," << y;
                        ASSERT_EQ(dst.at(x, y)[3], 255) << x << "," << y;
                    } else if (d > reach + 1e-6) {
                        ASSERT_EQ(Probe::Calls(x, y), 0) << x << "," << y << " at " << d;
                        ASSERT_EQ(0, std::memcmp(dst.at(x, y), src.at(x, y), 4)) << x << "," << y;
                    }
                }
            ASSERT_EQ(Probe::outside, 0);
        }
    }
}

// A jittered grid cut into triangles; every triangle a step nearer than the
// one drawn before it, so that a pixel covered twice is shaded twice.
Scene JitteredMesh(unsigned seed, float z0, float dz) {
    // Interior points move at most 3 along each axis on an 11-pixel grid, so neighbouring points
    // stay at least 5 apart along either axis.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
    // Five cells of 11 pixels span 55, so with the offset of 4 the mesh covers frame rows and
    // columns 4 to 59.
    const int n = 5;
    const float step = 11.0f;
    Scene s;
    s.offX = 4, s.offY = 4;
    std::vector<__Point3ds> grid;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Border points stay on the grid, so the mesh's outline is an exact square.
            const bool border = i == 0 || j == 0 || i == n || j == n;
            grid.push_back(Vertex(i * step + (border ? 0 : jitter(rng)), j * step + (border ? 0 : jitter(rng)), 0));
        }
    float z = z0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Quad corners in order top-left, top-right, bottom-right, bottom-left, taken from
            // rows j and j + 1.
            __Point3ds p[4] = {grid[j * (n + 1) + i], grid[j * (n + 1) + i + 1], grid[(j + 1) * (n + 1) + i + 1],
                               grid[(j + 1) * (n + 1) + i]};
            const bool other = (i + j) % 2 == 1;
            // In a checkerboard, even cells split along corners 0-2 and odd cells along 1-3, so
            // shared edges run in both diagonal directions.
            const int tri[2][3] = {{0, 1, other ? 3 : 2}, {other ? 1 : 0, 2, 3}};
            for (const auto& t : tri) {
                __Point3ds a = p[t[0]], b = p[t[1]], c = p[t[2]];
                // Each triangle gets its own depth, then z grows by dz; larger z is nearer here.
                // With z0 = 1 and dz = 1 the fifty triangles take depths 1 to 50; with dz = 0 they
                // form one flat surface.
                a.z = b.z = c.z = z;
                z += dz;
                s.AddFront(a, b, c);
            }
        }
    return s;
}

// Every triangle is nearer than the one before, so a pixel claimed by two neighbours would pass
// the depth test twice and be counted 2, and a gap would be counted 0.
TEST(FillCoverage, TrianglesSharingEdgesLeaveNoGapAndNoOverlap) {
    Flags keep;
    const Rgba src = Checker(kW, kH);
    // Quality 0 only: anti-aliased edges would shade fringe pixels from both sides of a shared
    // edge.
    for (uint8_t mode : {3, 6}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        _DrawMode = mode, _Quality = 0;
        for (unsigned seed : {1u, 2u, 3u}) {
            Scene s = JitteredMesh(seed, 1.0f, 1.0f);
            Rgba dst = src;
            Probe::Install(kW, kH);
            // The check below runs from 5 to 58, one pixel inside the outline, which leaves out
            // the mesh's outer edges.
            Render(dst, src, s);
            // The mesh covers [4, 59] x [4, 59] in frame pixels.
            for (int y = 5; y < 59; ++y)
                for (int x = 5; x < 59; ++x) ASSERT_EQ(Probe::Calls(x, y), 1) << x << "," << y << " seed " << seed;
        }
    }
}

// All triangles lie at one depth; at quality 1 shared edges must compose into one surface, with
// every inner pixel showing the fully covered colour (40, 200, 90, 255).
TEST(FillCoverage, ComposedNeighboursShowNoSeam) {
    Flags keep;
    const Rgba src = Checker(kW, kH);
    for (const ModeCase& m : kFillModes) {
        // Only anti-aliased fills can leave partial-coverage seams.
        if (!m.quality) continue;
        SCOPED_TRACE(Name(m));
        _DrawMode = m.mode, _Quality = 1;
        Scene s = JitteredMesh(5, 1.0f, 0.0f);  // one flat surface
        Rgba dst = src;
        Probe::Install(kW, kH);
        Render(dst, src, s);
        for (int y = 5; y < 59; ++y)
            for (int x = 5; x < 59; ++x) {
                const uint8_t* p = dst.at(x, y);
                ASSERT_TRUE(p[0] == 40 && p[1] == 200 && p[2] == 90 && p[3] == 255)
                    << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3]);
            }
    }
}

// Two overlapping triangles of different materials and depths.
Scene Overlap(bool nearFirst, int rotate, int offX = 0, int offY = 0, float shift = 0.0f) {
    Scene s;
    s.offX = offX, s.offY = offY;
    // Near triangle at depth 20, far at 10. Their fractional coordinates are exact in binary
    // floating point, so whole-pixel shifts add no rounding.
    __Point3ds nearT[3] = {Vertex(6.5f, 5.25f, 20), Vertex(50.125f, 12.5f, 20), Vertex(20.75f, 52.0f, 20)};
    __Point3ds farT[3] = {Vertex(30.5f, 3.0f, 10), Vertex(58.0f, 40.25f, 10), Vertex(9.875f, 33.5f, 10)};
    // shift moves both triangles diagonally before they are oriented.
    for (auto* t : {nearT, farT})
        for (int k = 0; k < 3; ++k) t[k].x += shift, t[k].y += shift;
    auto add = [&](__Point3ds* t, uint16_t material) {
        // Only the rotation modulo 3 matters: rotate 4 behaves as 1.
        const int r = rotate % 3;
        // Orient once, then rotate the corner order (the winding stays).
        Scene tmp;
        // A throwaway scene is used only for the corner order AddFront produces. Rotating that
        // order is a cyclic shift, so rotate 1 passes c1, c2, c0 with the same winding.
        tmp.AddFront(t[0], t[1], t[2]);
        __Point3ds c[3] = {tmp.points[0], tmp.points[1], tmp.points[2]};
        s.AddTriangle(c[r], c[(r + 1) % 3], c[(r + 2) % 3], material);
    };
    // Either draw order should give the same picture once the depth test resolves the overlap.
    if (nearFirst) {
        add(nearT, 1), add(farT, 2);
    } else {
        add(farT, 2), add(nearT, 1);
    }
    return s;
}

TEST(FillCoverage, VertexOrderAndDrawOrderKeepThePicture) {
    Flags keep;
    const Rgba src = Checker(kW, kH);
    for (const ModeCase& m : kFillModes) {
        SCOPED_TRACE(Name(m));
        _DrawMode = m.mode, _Quality = m.quality;
        // The expected first-channel values are 90 for material 1 and 140 for material 2.
        Probe::Install(kW, kH);
        Scene first = Overlap(true, 0);
        Rgba reference = src;
        Render(reference, src, first);
        // Interior of the near triangle shows material 1, the far one's rest material 2.
        EXPECT_EQ(reference.at(20, 20)[0], 90);
        EXPECT_EQ(reference.at(50, 30)[0], 140);
        for (bool nearFirst : {true, false})
            for (int rotate = 0; rotate < 3; ++rotate) {
                Scene s = Overlap(nearFirst, rotate);
                Rgba dst = src;
                Render(dst, src, s);
                // Quality 0 has no partial coverage, so all six permutations must match the
                // reference byte for byte.
                if (!m.quality) {
                    EXPECT_TRUE(dst == reference) << "near first " << nearFirst << " rotate " << rotate;
                    continue;
                }
                // Anti-aliased fringes over another surface depend on what was drawn first;
                // everything a pixel away from every edge does not.
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        bool nearEdge = false;
                        for (int t = 0; t < 2; ++t) {
                            // The offset is zero in these scenes, so s.points can be used as frame
                            // coordinates; any pixel within 1.5 of an edge of either triangle is
                            // skipped.
                            const double d = SignedDistance(s.points[3 * t], s.points[3 * t + 1], s.points[3 * t + 2], x, y);
                            nearEdge = nearEdge || std::fabs(d) <= 1.5;
                        }
                        if (nearEdge) continue;
                        ASSERT_EQ(0, std::memcmp(dst.at(x, y), reference.at(x, y), 4))
                                << x << "," << y << " near first " << nearFirst << " rotate " << rotate;
                    }
            }
    }
}

// Moving the frame offset by (7, -5), or the vertices by the same amount, must move the picture by
// exactly that many pixels.
TEST(FillCoverage, TranslationShiftsThePictureExactly) {
    Flags keep;
    const int dx = 7, dy = -5;
    // The frame is 16 pixels larger each way and one uniform colour, so the background looks the
    // same after a shift, unlike a checker.
    Rgba src(kW + 16, kH + 16, 10, 20, 30, 255);
    for (const ModeCase& m : kFillModes) {
        SCOPED_TRACE(Name(m));
        _DrawMode = m.mode, _Quality = m.quality;
        Probe::Install(kW + 16, kH + 16);
        // The base y offset of 8 lets dy = -5 leave a non-negative offset of 3.
        Scene base = Overlap(true, 0, 0, 8);
        Scene byOffset = Overlap(true, 0, dx, 8 + dy);
        Scene byVertices = Overlap(true, 0, 0, 8, 0.0f);
        // Only the points move here; the offset stays as in base.
        for (__Point3ds& p : byVertices.points) p.x += dx, p.y += dy;
        Rgba a = src, b = src, c = src;
        Render(a, src, base);
        Render(b, src, byOffset);
        Render(c, src, byVertices);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                // Pixel (x, y) of the base image corresponds to (x + 7, y - 5); pairs that fall
                // off the frame, such as (0, 3) going to (7, -2), are skipped.
                const int sx = x + dx, sy = y + dy;
                if (sx < 0 || sy < 0 || sx >= a.width || sy >= a.height) continue;
                ASSERT_EQ(0, std::memcmp(a.at(x, y), b.at(sx, sy), 4)) << "offset: " << x << "," << y;
                ASSERT_EQ(0, std::memcmp(a.at(x, y), c.at(sx, sy), 4)) << "vertices: " << x << "," << y;
            }
    }
}

// Two surfaces crossing in depth meet where their depths cross, wherever the
// frame offset puts them: each plane is evaluated in the frame its corners
// were placed in.
TEST(FillCoverage, CrossingSurfacesMeetWhereTheirDepthsCross) {
    Flags keep;
    const Rgba src = Checker(kW, kH);
    // (-r, 0, r) is the unit normal of the plane z = x.
    const float r = std::sqrt(0.5f);
    for (const ModeCase& m : kFillModes) {
        _DrawMode = m.mode, _Quality = m.quality;
        for (int off : {0, 9}) {
            SCOPED_TRACE(Name(m) + " offset " + std::to_string(off));
            Scene s;
            // Offsets (0, 0) and (9, 3).
            s.offX = off, s.offY = off / 3;
            // z = x, its normals those of its plane (flat in the curved modes too), and a level
            // surface at z = 20: they cross at scene x = 20.
            s.AddFront(Vertex(2, 4, 2, -r, 0, r), Vertex(42, 4, 42, -r, 0, r), Vertex(22, 44, 22, -r, 0, r), 1);
            s.AddFront(Vertex(4, 2, 20), Vertex(40, 6, 20), Vertex(20, 46, 20), 2);
            Rgba dst = src;
            Probe::Install(kW, kH);
            Render(dst, src, s);
            for (int y = 10; y <= 20; ++y) {
                // Column off + 16 is scene x 16, where the rising surface has depth 16 against the
                // level 20; at column off + 24 the rising surface's depth is 24. Rows 10 to 20 lie
                // inside both triangles.
                EXPECT_EQ(dst.at(off + 16, y + s.offY)[0], 140) << "row " << y;  // the level one is nearer
                EXPECT_EQ(dst.at(off + 24, y + s.offY)[0], 90) << "row " << y;   // the rising one is
            }
        }
    }
}

// The flat fill and the lines hand the shader the unit face normal, turned
// towards the viewer; the Phong fill the interpolated vertex normals.
TEST(FillCoverage, FlatFillAndLinesShadeWithTheFaceNormal) {
    Flags keep;
    const Rgba src = Checker(kW, kH);
    const float r = std::sqrt(0.5f);
    // Mode 1 lines, mode 3 flat fill and mode 6 Phong fill, each at both qualities.
    for (uint8_t mode : {1, 3, 6}) {
        for (uint8_t quality : {0, 1}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " quality " + std::to_string(quality));
            _DrawMode = mode, _Quality = quality;
            Scene s;
            s.offX = 3, s.offY = 2;
            s.AddFront(Vertex(4, 4, 4), Vertex(44, 8, 44), Vertex(12, 50, 12));  // z = x, vertex normals (0, 0, 1)
            Rgba dst = src;
            Probe::Install(kW, kH);
            Render(dst, src, s);
            int shaded = 0;
            for (int i = 0; i < kW * kH; ++i) {
                if (Probe::calls[i] == 0) continue;
                ++shaded;
                const __Point n = Probe::normal[i];
                // The plane z = x faces the viewer with normal (-r, 0, r); mode 6 instead expects
                // the vertex normals (0, 0, 1) unchanged.
                const float expected[3] = {mode == 6 ? 0.0f : -r, 0.0f, mode == 6 ? 1.0f : r};
                ASSERT_NEAR(n.x, expected[0], 1e-5) << i;
                ASSERT_NEAR(n.y, expected[1], 1e-5) << i;
                ASSERT_NEAR(n.z, expected[2], 1e-5) << i;
            }
            // Lines shade far fewer pixels than fills: more than 50 for mode 1, more than 500 for
            // the fills.
            EXPECT_GT(shaded, mode == 1 ? 50 : 500);
        }
    }
}

// Red, green and blue materials under one light: the overlap must come out green (material 1,
// near) and the far-only area blue (material 2), whichever triangle is drawn first.
TEST(FillCoverage, TheNearerSurfaceWinsWithTheRealShaderToo) {
    Flags keep;
    const Rgba src = Checker(kW, kH);
    for (const ModeCase& m : kFillModes) {
        SCOPED_TRACE(Name(m));
        _DrawMode = m.mode, _Quality = m.quality;
        for (bool nearFirst : {true, false}) {
            Scene s = Overlap(nearFirst, 1);
            s.AddMaterial(1, 0, 0);
            s.AddMaterial(0, 1, 0);
            s.AddMaterial(0, 0, 1);
            // With no highlights, the light cannot wash out which channel dominates.
            for (material3ds& mat : s.materials) mat.shineStrength = 0.0f;
            s.AddLight(30, 30, 500);
            Rgba dst = src;
            Render(dst, src, s);
            // (30, 20) lies inside both triangles.
            const uint8_t* overlap = dst.at(30, 20);  // inside both
            EXPECT_GT(overlap[1], 100) << "near first " << nearFirst;
            EXPECT_LT(overlap[2], 60) << "near first " << nearFirst;
            const uint8_t* farOnly = dst.at(50, 30);
            EXPECT_GT(farOnly[2], 100);
            EXPECT_LT(farOnly[1], 60);
        }
    }
}

// A shaded pixel of the line modes: frame pixel and the depth's bits.
struct Hit {
    int x, y;
    // The depth's raw float bits, so equality is exact: 0 and -0 differ, and a NaN matches itself.
    uint32_t z;
    bool operator==(const Hit& o) const { return x == o.x && y == o.y && z == o.z; }
};

// Records every pixel the shader is asked for, in order.
struct Recorder {
    // Static because the callback receives no context pointer; the test clears it before each
    // case.
    static inline std::vector<Hit> hits;
    static float Shade(float offX, float offY, unsigned char*, unsigned char*, float x, float y, float z,
                       __Triangle3ds*, material3ds*, int, float& c0, float& c1, float& c2, __Point*, unsigned char,
                       float, float, __Texture*, int, light3ds*, __PrevInfo*, GlassProp*, float, float, float, float) {
        // Frame pixel = offset plus scene coordinate, truncated by int(); WindowWalk's pixels
        // already include the offset.
        Hit h{int(offX + x), int(offY + y), 0};
        std::memcpy(&h.z, &z, 4);
        hits.push_back(h);
        // A fixed colour: only which pixels are asked for, in what order and at what depth is
        // checked.
        c0 = c1 = c2 = 100.0f;
        return 1.0f;
    }
};

// The thick segment as the line modes have always walked it: every pixel of
// a window of r = trunc(w + 2.5) around each step along the major axis, in
// that order, shaded where the segment's coverage reaches it.
void WindowWalk(float x0, float y0, float z0, float x1, float y1, float z1, float w, bool quality,
                std::vector<Hit>& out) {
    // Differences are taken in double so corners near ±1e5 keep their precision; a zero-length
    // segment yields no hits.
    const double dx = double(x1) - x0, dy = double(y1) - y0;
    if (dx == 0 && dy == 0) return;
    float p, q, r;
    // The line's p, q and r are passed to SegmentCoverage together with p² + q² and its square
    // root.
    __LineEquation(x0, y0, x1, y1, p, q, r);
    const float pq2 = p * p + q * q, root = std::sqrt(pq2);
    // Steps along the axis the segment spans further; ties go to x, so dx = 5, dy = -5 steps in x.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double m0 = xMajor ? x0 : y0, m1 = xMajor ? x1 : y1, n0 = xMajor ? y0 : x0;
    const double slope = xMajor ? dy / dx : dx / dy;
    // With w clamped to [0, 4096], w = 1.7 gives reach 4 and w = 40 gives 42; quality 0 gives 0,
    // one pixel per step.
    const int reach = quality ? int(std::min(std::max(double(w), 0.0), 4096.0) + 2.5) : 0;
    const int mEnd = xMajor ? kW : kH, nEnd = xMajor ? kH : kW;
    // Ends at 2.3 and 50.7 round to 2 and 51; with reach 4 the loop runs from 0 (clamped from -2)
    // to 55.
    const double first = std::floor(std::min(m0, m1) + 0.5), last = std::floor(std::max(m0, m1) + 0.5);
    for (double m = std::max(first - reach, 0.0); m <= std::min(last + reach, mEnd - 1.0); ++m) {
        // The minor coordinate of the line at this step, rounded half up; the window spans ±reach
        // around it, clipped to the frame.
        const double centre = std::floor(n0 + (m - m0) * slope + 0.5);
        for (double k = std::max(centre - reach, 0.0); k <= std::min(centre + reach, nEnd - 1.0); ++k) {
            const int x = int(xMajor ? m : k), y = int(xMajor ? k : m);
            if (quality && SegmentCoverage(p, q, r, pq2, root, float(x), float(y), w, x0, y0, x1, y1) <= 0.0f)
                continue;
            const double l2 = dx * dx + dy * dy;
            // Depth comes from projecting the pixel onto the segment, clamped to its ends: halfway
            // from z 5 to 30 gives 17.5.
            const double t = std::max(0.0, std::min(1.0, ((x - x0) * dx + (y - y0) * dy) / l2));
            const float z = float(z0 + t * (double(z1) - z0));
            Hit h{x, y, 0};
            std::memcpy(&h.z, &z, 4);
            // Push order is walk order: increasing major step outside, increasing minor coordinate
            // inside.
            out.push_back(h);
        }
    }
}

// Mode 1 shades exactly the pixels the window walk covers, in its order and
// at its depths, however wide, slanted, short, far off or clipped the edges.
TEST(LineCoverage, EdgesShadeThePixelsTheirCoverageReachesInWalkOrder) {
    Flags keep;
    struct Case {
        const char* what;
        float corner[3][3];
        float width;
        uint8_t quality;
        bool drawn;
    };
    // Only "shorter than a tenth" and "no width" expect no shaded pixel at all.
    const Case cases[] = {
        {"slanted", {{2.3f, 3.1f, 5}, {50.7f, 12.2f, 30}, {20.5f, 40.9f, 12}}, 1.0f, 1, true},
        {"thin", {{2.3f, 3.1f, 5}, {50.7f, 12.2f, 30}, {20.5f, 40.9f, 12}}, 0.3f, 1, true},
        {"fractional", {{10, 4.5f, 2}, {30.25f, 38, 9}, {5.5f, 30, 20}}, 1.7f, 1, true},
        {"wide", {{10, 4.5f, 2}, {30.25f, 38, 9}, {5.5f, 30, 20}}, 7.25f, 1, true},
        {"wider than the frame", {{10, 4.5f, 2}, {30.25f, 38, 9}, {5.5f, 30, 20}}, 40.0f, 1, true},
        {"axis-parallel", {{8, 8, 1}, {40, 8, 7}, {8, 35, 3}}, 1.0f, 1, true},
        {"leaving the frame", {{-30.5f, -12, 1}, {90, 20.5f, 60}, {12, 70, 3}}, 2.5f, 1, true},
        {"far off", {{-1e5f, 5, 10}, {1e5f, 9.5f, 30}, {0, 30, 20}}, 1.0f, 1, true},
        {"shorter than a tenth", {{20, 20, 1}, {20.05f, 20.02f, 1}, {20.01f, 20.08f, 1}}, 1.0f, 1, false},
        {"no width", {{2.3f, 3.1f, 5}, {50.7f, 12.2f, 30}, {20.5f, 40.9f, 12}}, 0.0f, 1, false},
        {"draft", {{2.3f, 3.1f, 5}, {50.7f, 12.2f, 30}, {20.5f, 40.9f, 12}}, 1.0f, 0, true},
        {"draft far off", {{-1e5f, 5, 10}, {1e5f, 9.5f, 30}, {0, 30, 20}}, 1.0f, 0, true},
    };
    const Rgba src = Checker(kW, kH);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _DrawMode = 1, _Quality = c.quality, _WireSize = c.width;
        Scene s;
        s.offX = 3, s.offY = 2;
        const __Point3ds v[3] = {Vertex(c.corner[0][0], c.corner[0][1], c.corner[0][2]),
                                 Vertex(c.corner[1][0], c.corner[1][1], c.corner[1][2]),
                                 Vertex(c.corner[2][0], c.corner[2][1], c.corner[2][2])};
        s.AddFront(v[0], v[1], v[2]);
        std::vector<Hit> expected;
        // Expected hits of the edges a→b, b→c and c→a, walked in that order and concatenated.
        for (int i = 0; i < 3; ++i) {
            const __Point3ds& a = s.points[i];
            const __Point3ds& b = s.points[(i + 1) % 3];
            WindowWalk(a.x + s.offX, a.y + s.offY, a.z, b.x + s.offX, b.y + s.offY, b.z, c.width, c.quality != 0,
                       expected);
        }
        Recorder::hits.clear();
        __SetNewRenderOnePixel(Recorder::Shade);
        Rgba dst = src;
        Render(dst, src, s);
        __SetDefRenderOnePixel();
        const std::vector<Hit>& got = Recorder::hits;
        // The length of the common prefix shows where order, pixel or depth first differs.
        size_t same = 0;
        while (same < got.size() && same < expected.size() && got[same] == expected[same]) ++same;
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(same, expected.size()) << "first difference at hit " << same;
        // Drawn cases must expect at least one hit, undrawn ones none, which also checks
        // WindowWalk itself.
        EXPECT_EQ(!expected.empty(), c.drawn);
    }
}

}  // namespace
}  // namespace rtest
