// The scene driver: emitter, growth, engine records, render.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "BranchGrowers.h"
#include "BumpMap.h"
#include "Dialog.h"
#include "Effect.h"
#include "Emitter.h"
#include "EmitterFigures.h"
#include "GrowthRandom.h"
#include "GrowthReach.h"
#include "HostPaths.h"
#include "HostSuites.h"
#include "ImageTransfer.h"
#include "MedianFilter.h"
#include "MeshBuilder.h"
#include "PageMemory.h"
#include "ParameterSanitizer.h"
#include "PathSegments.h"
#include "Plugin.h"
#include "PointTransforms.h"
#include "RowBands.h"
#include "RunStop.h"
#include "Scene.h"
#include "WorkWatch.h"

namespace frostel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// What this loaded module stored in a parameter record's cache fields. A
// record may outlive the module (the host keeps it between runs), so only
// pointers found here are ever freed or reused.
struct OwnCache {
    uint8_t* bump = nullptr;
    __Triangle3ds* triangles = nullptr;
    __Point3ds* points = nullptr;
    int32_t triangleCount = 0, pointCount = 0;
    uint8_t* weights = nullptr;  // each triangle's TriangleWeight, beside the record's arrays
    // The most triangles a figure had since the scene cache was last let
    // go of: a figure grown while it is drawn takes arrays that large, the
    // very blocks the largest one left, whichever kind comes next.
    int32_t largest = 0;
} gOwn;

void FreeOwnGeometry() {
    // In the dialog the next growth's arrays come from these.
    ShelvePages(gOwn.triangles);
    ShelvePages(gOwn.points);
    ShelvePages(gOwn.weights);
    gOwn.triangles = nullptr;
    gOwn.points = nullptr;
    gOwn.weights = nullptr;
    gOwn.triangleCount = gOwn.pointCount = 0;
}

void ClearGeometryFields(FilterParameters& p) {
    p.cachedTriangles = nullptr;
    p.cachedPoints = nullptr;
    p.cachedTriangleCount = p.cachedPointCount = 0;
}

// A grown figure's engine records.
struct EngineMesh {
    int32_t pointCount = 0, triangleCount = 0;
    __Point3ds* points = nullptr;
    __Triangle3ds* triangles = nullptr;
    uint8_t* weights = nullptr;
};

// The figure is kept in the record (and here) until it is grown anew.
void KeepGeometry(FilterParameters& p, const EngineMesh& m) {
    p.geometryDirty = 0;
    gOwn.points = p.cachedPoints = m.points;
    gOwn.triangles = p.cachedTriangles = m.triangles;
    gOwn.pointCount = p.cachedPointCount = m.pointCount;
    gOwn.triangleCount = p.cachedTriangleCount = m.triangleCount;
    gOwn.weights = m.weights;
    gOwn.largest = std::max(gOwn.largest, m.triangleCount);
}

int32_t gSceneTriangleBudget = kBranchBudget;
double gSceneCoverFrames = kCoverFrames;


// Progress out of 100 of a scene's steps.
constexpr float kGrowthFrom = 10, kGrowthSpan = 40, kRenderFrom = 75, kRenderSpan = 25;

// One scene's watch over its long steps. Each counts its work on it; each
// time the watch asks (at most every StopCheckIntervalMs), the bar moves to
// where the step has got and the host, or the dialog during a preview, says
// whether to go on.
class RunWatch {
public:
    RunWatch() : watch_(&RunWatch::Ask, this, StopCheckIntervalMs()) {}
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    WorkWatch* watch() { return &watch_; }
    bool Stopped() const { return watch_.Stopped(); }
    RunStatus status() const { return status_; }

    // A step begins at `progress`, its share of the bar `span`: shown now,
    // and asked when due. False once stopped.
    bool Step(float progress, float span = 0) {
        Mark(progress);
        span_ = span;
        return watch_.Check();
    }
    // The bar at `progress`, without asking.
    void Mark(float progress) {
        from_ = progress, span_ = 0;
        done_ = 0, total_ = 0;
        tree_ = nullptr;
        least_ = 0;
        Show();
    }
    // How far the step has got, shown at the next ask.
    void At(int64_t done, int64_t total) { done_ = done, total_ = total; }
    // The growth's bar also follows the tree towards its budgets: one rib
    // may grow them all.
    void Follow(const BranchTree* tree, int32_t budget, double cover) { tree_ = tree, budget_ = budget, cover_ = cover; }

    // The weights (TriangleWeight) of the triangles the renderer is about
    // to draw, null for none.
    void Drawing(const uint8_t* weights, int32_t triangleCount) {
        weights_ = weights;
        triangleCount_ = triangleCount;
    }

    // The renderer's watch: told of each triangle of each pass.
    static bool Rendering(void* self, int64_t done, int64_t total) {
        auto& r = *static_cast<RunWatch*>(self);
        r.done_ = done, r.total_ = total;
        return r.watch_.Continue(r.TriangleUnits(done));
    }

private:
    uint32_t TriangleUnits(int64_t done) const {
        if (weights_ == nullptr || done < 0) return 1;
        // Each pass counts the triangles again: at most two passes.
        int64_t i = done;
        while (i >= triangleCount_ && triangleCount_ > 0) i -= triangleCount_;
        return i < triangleCount_ ? 1u << weights_[i] : 1;
    }

    static bool Ask(void* self) {
        auto& r = *static_cast<RunWatch*>(self);
        r.Show();
        r.status_ = AskToStop();
        return r.status_ == RunStatus::Done;
    }
    void Show() {
        double share = total_ > 0 ? double(done_) / double(total_) : 0.0;
        if (tree_ != nullptr && budget_ > 0) share = std::max(share, double(tree_->size()) / double(budget_));
        if (tree_ != nullptr && cover_ > 0) share = std::max(share, tree_->Covered() / cover_);
        // Within a step the bar only moves forward, also when the step
        // starts its work again.
        const int at = std::max(least_, int(from_ + span_ * float(std::clamp(share, 0.0, 1.0))));
        least_ = at;
        if (at == shown_) return;
        shown_ = at;
        SetProgress(float(at), 100);
    }

    WorkWatch watch_;
    float from_ = 0, span_ = 0;
    int64_t done_ = 0, total_ = 0;
    const BranchTree* tree_ = nullptr;
    int32_t budget_ = 0;
    double cover_ = 0;
    const uint8_t* weights_ = nullptr;
    int32_t triangleCount_ = 0;
    int shown_ = -1, least_ = 0;
    RunStatus status_ = RunStatus::Done;
};

// The renderer tells `run` of its work while this lives.
class WatchedRender {
public:
    explicit WatchedRender(RunWatch& run) { SetRenderWatch(&RunWatch::Rendering, &run); }
    ~WatchedRender() { SetRenderWatch(nullptr, nullptr); }
    WatchedRender(const WatchedRender&) = delete;
    WatchedRender& operator=(const WatchedRender&) = delete;
};

// Every value the growth reads, computed once per scene.
//
// The figure grows in the frame of the final render: the whole filter
// rectangle at 100 %, centred on the origin. A preview of any size, zoom or
// view so grows exactly the figure that OK renders, and its points, lights
// and glass are then mapped into the work buffer (FrameToWork).
struct SceneValues {
    int W = 0, H = 0;      // the work buffer
    int FW = 0, FH = 0;    // the frame the figure grows in
    float SW = 0, SH = 0;  // the frame's size as the growth reads it
    float scale = 1;       // document pixels per work pixel, never 0
    float viewX = 0, viewY = 0;  // the work buffer's corner in scaled document pixels
    float Cx = 0, Cy = 0;  // the centre in frame pixels
    uint32_t B = 0;        // seed base
    float scaleFactor = 1;
    int It = 1, T5 = 0, T2 = 0;
    float D = 0, lose = 0, pw = 0, pl = 0, Wf = 0, Lf = 0, MI = 0, ID = 0, ID4 = 0;
    float tau = 0, tau1 = 0, rhoX = 0;

    // The final render's work buffer is the frame: nothing to map.
    bool FrameIsWork() const { return scale == 1 && viewX == 0 && viewY == 0 && W == FW && H == FH; }
    // A frame point in work coordinates; both are relative to their buffer's
    // centre as the renderer offsets it (the integer half of the size).
    void FrameToWork(float& x, float& y, float& z) const {
        x = (x + float(FW / 2)) / scale - viewX - float(W / 2);
        y = (y + float(FH / 2)) / scale - viewY - float(H / 2);
        z /= scale;
    }
};

// A count from a record field, within what int arithmetic can multiply.
int32_t Count(uint32_t v, int32_t most) { return int32_t(std::min<uint32_t>(v, uint32_t(most))); }

SceneValues ComputeValues(const FilterParameters& p) {
    SceneValues v;
    v.W = gWorkWidth;
    v.H = gWorkHeight;
    v.FW = gImageWidth > 0 ? gImageWidth : v.W;
    v.FH = gImageHeight > 0 ? gImageHeight : v.H;
    v.SW = float(v.FW);
    v.SH = float(v.FH);
    if (gDialogOpen) {
        v.scale = std::isfinite(gPreviewScale) && gPreviewScale > 0 ? gPreviewScale : 1.0f;
        v.viewX = float(gViewX);
        v.viewY = float(gViewY);
    }
    v.Cx = (p.CtnX / 200.0f + 0.5f) * v.SW;
    v.Cy = (-p.CtnY / 200.0f + 0.5f) * v.SH;

    v.B = p.RndS + 1212u;
    v.scaleFactor = p.Scle / 100.0f;
    v.It = std::max(1, Count(p.MxIt, 1 << 20));
    v.T5 = Count(p.MxTr, 1 << 20) * 5;
    v.T2 = Count(p.MxT1, 1 << 20) * 2;
    v.D = p.Dspr / 25.0f;
    v.lose = p.LsID / 100.0f;
    v.pw = p.PWid / 200.0f;
    v.pl = p.PLen / 200.0f;
    v.Wf = p.Wdth / 100.0f;
    v.Lf = p.Lngh;
    v.MI = p.MnIn / 100.0f;
    v.ID = p.InDp / 1000.0f;
    v.ID4 = v.ID * 0.25f;
    // The growth's angles keep their historical constants: stored seeds must
    // keep growing the same figures.
    v.tau = float(double(p.Turn) * 3.151592 / 180.0);
    v.tau1 = float(double(p.Trn1) * 3.151592 / 180.0);
    v.rhoX = float((double(p.RttX) + 90.0) * 3.131592 / 180.0);
    return v;
}

// What the contours are traced in: W x H pixels of RGBA, and the selection
// (one byte a pixel, rows of selectionRowBytes) when the document has one.
struct MaskSource {
    int W = 0, H = 0;
    const uint8_t* rgba = nullptr;
    const uint8_t* selection = nullptr;
    int32_t selectionRowBytes = 0;
};

// The mask the contours are traced in: the selection, or the source's
// brightness smoothed and cut into four levels. False when memory is short;
// also false, with the watch stopped, when the run was stopped.
bool BuildMask(const MaskSource& s, PageBlock& mask, WorkWatch& watch) {
    const size_t pixels = size_t(s.W) * size_t(s.H);
    const size_t W = size_t(s.W);
    mask = PageBlock(pixels);
    if (!mask) return false;
    uint8_t* m = mask.as<uint8_t>();
    if (s.selection != nullptr && (s.H <= 1 || s.selectionRowBytes >= s.W)) {
        for (int y = 0; y < s.H; ++y) {
            if (!watch.Continue()) return false;
            const uint8_t* row = s.selection + ptrdiff_t(y) * s.selectionRowBytes;
            for (int x = 0; x < s.W; ++x) m[size_t(y) * s.W + x] = row[x] != 0 ? 255 : 0;
        }
        return true;
    }
    PageBlock plane(pixels);
    if (!plane || s.rgba == nullptr) return true;  // an empty mask: no contours
    uint8_t* b = plane.as<uint8_t>();
    uint8_t lo = 255, hi = 0;
    for (size_t row = 0; row < pixels; row += W) {
        if (!watch.Continue()) return false;
        for (size_t i = row; i < row + W; ++i) {
            const uint8_t* p = s.rgba + 4 * i;
            b[i] = p[3] == 0 ? 0 : uint8_t((0.5 * p[0] + 0.3 * p[1] + 0.2 * p[2]) * (p[3] / 255.0));
            lo = std::min(lo, b[i]), hi = std::max(hi, b[i]);
        }
    }
    // The levels lie 84 apart: a picture whose brightness stays between two
    // of them (a night scene) would have no contour at all. Its own range is
    // then spread over the levels.
    if (lo / 84 == hi / 84 && hi > lo)
        for (size_t i = 0; i < pixels; ++i) b[i] = uint8_t((b[i] - lo) * 255 / (hi - lo));
    if (!MedianFilter8(m, b, s.W, s.H, 11, &watch)) return false;
    for (size_t i = 0; i < pixels; ++i) m[i] = uint8_t((m[i] / 84) * 84);
    return true;
}

// Traced contour points and edges (page blocks), in the pixels of the
// picture they were traced in.
struct Contours {
    float* points = nullptr;
    ContourEdge* edges = nullptr;
    int pointCount = 0, edgeCount = 0;

    void Free() {
        FreePages(points);
        FreePages(edges);
        *this = Contours{};
    }
};

// The contours of the mask, their points `spacing` pixels apart. False when
// memory is short or the run was stopped (the watch tells which); no contour
// at all is not a failure.
bool TraceContours(const MaskSource& s, int spacing, Contours& out, WorkWatch& watch) {
    out.Free();
    PageBlock mask;
    if (!BuildMask(s, mask, watch)) return false;
    CMeshBuilder builder;
    builder.SetWorkWatch(&watch);
    if (builder.LoadMask(s.W, s.H, s.W, mask.as<uint8_t>(), 1.0f, spacing, out.pointCount, out.edgeCount,
                         out.points, out.edges) &&
        out.pointCount > 0 && out.edgeCount > 0 && out.points != nullptr && out.edges != nullptr)
        return true;
    out.Free();
    return !watch.Stopped();
}

// In the dialog the contours are traced where OK traces them: in the whole
// document (the navigator's copy and selection), once a dialog. A preview
// of any zoom or view then grows along the outline of the final render,
// which the preview's own small buffer would only approximate.
struct DocumentContours {
    const uint8_t* source = nullptr;
    const uint8_t* selection = nullptr;
    int W = 0, H = 0;
    Contours contours;
} gDocumentContours;

void FreeDocumentContours() {
    gDocumentContours.contours.Free();
    gDocumentContours = DocumentContours{};
}

// The document's contours in frame pixels, or null when the dialog has no
// copy of the document to trace them in (or memory is short, or the run was
// stopped).
const Contours* ContoursOfTheDocument(const SceneValues& v, WorkWatch& watch) {
    if (!gDialogOpen || gNavigatorSource == nullptr || gNavigatorWidth != v.FW || gNavigatorHeight != v.FH)
        return nullptr;
    const uint8_t* selection = gHaveMask ? gNavigatorSelection : nullptr;
    if (gHaveMask && selection == nullptr) return nullptr;
    DocumentContours& d = gDocumentContours;
    if (d.source != gNavigatorSource || d.selection != selection || d.W != v.FW || d.H != v.FH) {
        FreeDocumentContours();
        MaskSource s;
        s.W = v.FW, s.H = v.FH, s.rgba = gNavigatorSource;
        s.selection = selection, s.selectionRowBytes = v.FW;
        if (!TraceContours(s, 30, d.contours, watch)) {
            FreeDocumentContours();
            return nullptr;
        }
        d.source = gNavigatorSource, d.selection = selection, d.W = v.FW, d.H = v.FH;
    }
    return &d.contours;
}

// The contours as an emitter in the frame: their points 30 document pixels
// apart. False when memory is short or the run was stopped.
bool BuildContourEmitter(const SceneValues& v, Emitter& emitter, WorkWatch& watch) {
    if (const Contours* c = ContoursOfTheDocument(v, watch)) {
        if (c->pointCount > 0)
            BuildPointArrays(c->pointCount, c->edgeCount, c->points, c->edges, emitter, -v.FW / 2.0f, -v.FH / 2.0f);
        return true;
    }
    if (watch.Stopped()) return false;
    // The work buffer's own picture and selection, mapped into the frame.
    MaskSource s;
    s.W = v.W, s.H = v.H, s.rgba = gSourceRGBA;
    if (gHaveMask && gMaskData != nullptr) s.selection = gMaskData, s.selectionRowBytes = gMaskRowBytes;
    Contours c;
    if (!TraceContours(s, int(std::clamp(30.0f / v.scale, 0.0f, 1000.0f)), c, watch)) return false;
    if (c.pointCount > 0) {
        if (!v.FrameIsWork())
            for (int i = 0; i < c.pointCount; ++i) {
                c.points[2 * i] = (c.points[2 * i] + v.viewX) * v.scale;
                c.points[2 * i + 1] = (c.points[2 * i + 1] + v.viewY) * v.scale;
            }
        BuildPointArrays(c.pointCount, c.edgeCount, c.points, c.edges, emitter, -v.FW / 2.0f, -v.FH / 2.0f);
    }
    c.Free();
    return true;
}

// False when memory ran out.
bool BuildFixedFigure(int P, const SceneValues& v, Emitter& e) {
    const float Ih = float(v.FH / 2), Iw = float(v.FW / 2);
    switch (P) {
        case 1: return BuildSingleEdgePattern(e, -v.FW / 2.0f, v.SW, v.SH - Ih, -1.0f);
        case 2: return BuildSingleEdgePattern(e, -Iw, v.SW, -Ih, 1.0f);
        case 3: return BuildTopAndBottomPattern(e, -Iw, v.SW, -Ih, v.SH - Ih);
        case 4: return BuildPerimeterPattern(e, -Iw, -Ih, v.SW, v.SH);
        case 5: return BuildULikePattern(e, -Iw, -Ih, v.SW, v.SH);
        case 6: return BuildWindowPattern(e, -Iw, -Ih, v.SW, v.SH);
        default: return true;
    }
}

// The rib's normal turned by a GrowDirect mode.
void TurnNormal(int mode, float& nx, float& ny) {
    switch (mode) {
        case 2: nx = -nx, ny = -ny; break;
        case 3: nx = std::fabs(nx), ny = std::fabs(ny); break;
        case 4: nx = -nx; break;
        case 5: ny = -ny; break;
        case 6: nx = std::fabs(nx); break;
        case 7: ny = std::fabs(ny); break;
        default: break;
    }
}

// The width and length factors as the effect kind scales them.
void EffectFactors(const FilterParameters& p, const SceneValues& v, float& Wf, float& Lf) {
    Wf = v.Wf, Lf = v.Lf;
    switch (p.EfKn) {
        case 1: Lf = Lf * v.SW / 400.0f; break;
        case 2: Wf = 2.0f * Wf, Lf = Lf * v.SW / 100.0f; break;
        default: Lf = p.Lngh, Wf = p.Wdth; break;
    }
}

// Where growth along the path can show: the frame and the work buffer's
// view of it, wide enough for what the renderer draws around a corner, taken
// back through the scale and move the points get after growing.
GrowthBounds Bounds(const FilterParameters& p, const SceneValues& v, float Wf, float Lf) {
    GrowthBounds g;
    g.effectKind = p.EfKn;
    g.patternKind = p.PtrK;
    g.SW = v.SW;
    g.step = std::max(0.25f, v.MI * v.SW / 5.0f);
    g.Wf = Wf, g.Lf = Lf;
    g.ID = v.ID, g.ID4 = v.ID4;
    g.tau = v.tau, g.D = v.D, g.pw = v.pw;
    g.T5 = v.T5, g.It = v.It;
    return g;
}

BranchReach PathReach(const FilterParameters& p, const SceneValues& v, float dx, float dy) {
    const double sf = v.scaleFactor;
    if (!std::isfinite(sf) || sf == 0) return BranchReach();
    float Wf, Lf;
    EffectFactors(p, v, Wf, Lf);
    const GrowthBounds g = Bounds(p, v, Wf, Lf);
    constexpr double kMargin = 8;  // work pixels
    const double m = kMargin * v.scale;
    const double x0 = std::min(-v.FW / 2.0, v.viewX * double(v.scale) - v.FW / 2.0) - m;
    const double x1 = std::max(v.FW / 2.0, (v.W + v.viewX) * double(v.scale) - v.FW / 2.0) + m;
    const double y0 = std::min(-v.FH / 2.0, v.viewY * double(v.scale) - v.FH / 2.0) - m;
    const double y1 = std::max(v.FH / 2.0, (v.H + v.viewY) * double(v.scale) - v.FH / 2.0) + m;
    const double gx0 = (x0 - dx) / sf, gx1 = (x1 - dx) / sf, gy0 = (y0 - dy) / sf, gy1 = (y1 - dy) / sf;
    const ReachBox shown{std::min(gx0, gx1), std::min(gy0, gy1), std::max(gx0, gx1), std::max(gy0, gy1)};
    const uint8_t mode = DrawModeFor(p.RndM);
    return BranchReach(g, shown, mode == 2 || mode == 8 || mode == 9 || mode == 10);
}

// What the figure may cover of the final frame, where the driver scales it
// (about the centre, a single figure about its own) and shifts it.
CoverBudget FrameCover(const FilterParameters& p, const SceneValues& v, float dx, float dy) {
    CoverBudget c;
    c.pixels = gSceneCoverFrames * double(v.FW) * double(v.FH);
    c.scale = v.scaleFactor;
    if (p.EfKn == 3) c.pivotX = dx, c.pivotY = dy;
    else c.shiftX = dx, c.shiftY = dy;
    c.left = -float(v.FW / 2), c.right = float(v.FW - v.FW / 2);
    c.top = -float(v.FH / 2), c.bottom = float(v.FH - v.FH / 2);
    return c;
}

// One place on a rib where a figure grows.
struct GrowthPosition {
    int64_t rib = 0;
    float x = 0, y = 0;    // the position
    float sx = 0, sy = 0;  // the step to the next one
    float nx = 0, ny = 0;  // the rib's normal, turned by the growth direction
    float h = 0, len = 0, lf = 0, bt = 0;
    float width = 0, length = 0;
    bool grows = true;  // false: nothing grown here could show
};

// Walks the positions of the emitter's ribs in order, as the growth reads
// them: the spacing carried from rib to rib, the completeness and the
// fading of the last ribs. rib(i) starts rib i, at(position) takes one;
// either ends the walk by returning false.
template <typename Rib, typename At>
void WalkPositions(const FilterParameters& p, const SceneValues& v, float Wf, float Lf, RibSource& ribs,
                   RunWatch& run, bool growing, Rib&& rib, At&& at) {
    const int64_t R = ribs.ribCount();
    if (R <= 0) return;
    // Beyond +-4e18 the shares only stand for "all" or "none": kept within int64.
    constexpr double kMostRibs = 4e18;
    const double c = std::clamp(double(R) * p.Comp / 100.0, -kMostRibs, kMostRibs);
    const int64_t C0 = int64_t(c);
    const float F0 = float(c - double(C0));
    const float fr = F0 > 0 ? F0 : 1.0f;
    const int64_t CD = int64_t(std::clamp(double(R) * p.CmDs / 100.0, -kMostRibs, kMostRibs));
    const int64_t C1 = F0 > 0 ? C0 + 1 : C0;
    const int64_t N = std::min(R, C1 + CD);
    const float MI = v.MI * v.SW;
    // Without a length or a spacing nothing grows anywhere.
    if (!(Lf > 0) || !(MI > 0)) return;
    const BranchReach* reach = ribs.reach();
    float carry = 0;
    EmitterRib e;
    ribs.Rewind();
    while (ribs.Next(e) && e.index < N) {
        const int64_t i = e.index;
        if (growing) run.At(i, N);
        if (!run.watch()->Continue() || !rib(i)) return;
        const float ce = i == N - 1 ? fr : 1.0f;
        GrowthPosition g;
        g.rib = i;
        int mode = p.GrwD;
        if (mode == 8) mode = i % 7;
        g.nx = e.rib.nx, g.ny = e.rib.ny;
        TurnNormal(mode, g.nx, g.ny);
        float fs = 1.0f, fe = 1.0f;
        if (i >= C0 && CD != 0) {
            fs = 1.0f - float(i - C0) / float(CD);
            fe = 1.0f - float(i - C0 + 1) / float(CD);
        }
        const float len = e.rib.length;
        if (!(len > 0) || !(MI > 0) || !std::isfinite(len)) continue;
        const PatternVertex& a = e.a;
        const PatternVertex& b = e.b;
        g.x = a.x, g.y = a.y;
        const float ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
        const float S = MI / 5.0f;
        const float start = carry;
        if (S <= len) carry = 0;
        else if (start <= len) carry = S - len;
        else carry = carry - len;
        g.h = std::max(0.25f, S);
        g.sx = g.h * ux, g.sy = g.h * uy;
        if (!(start < len)) continue;

        g.len = len;
        const float rl = (len / 10.0f) / v.SW * 200.0f;
        g.lf = rl * v.ID + (1.0f - v.ID);
        if (double(g.lf) < 0.05) g.lf = 0.05f;
        if (g.lf > 10.0f) g.lf = 10.0f;
        // In the frame the preview scale is 1: a zoom must not widen the branches.
        const float bw = std::max(0.01f, (rl * v.ID4 + (1.0f - v.ID4)) * Wf);
        const float bl = g.lf * Lf;
        g.bt = g.lf * v.tau;
        const double radius = e.inReach && reach ? reach->Radius(len) : 0;

        for (float t = start; t < len; t += g.h, g.x += g.sx, g.y += g.sy) {
            g.grows = e.inReach && (!reach || reach->Shows({g.x, g.y, g.x, g.y}, radius));
            g.width = bw, g.length = bl;
            const float q = t / len;
            if ((ce < 1.0f && len != 0) || i >= C0) {
                if (i >= C0) {
                    float f = (1.0f - q) * fs + q * fe;
                    if (CD > 0) f += F0 / float(CD);
                    f = std::clamp(f, 0.0f, 1.0f);
                    g.width = f * bw, g.length = f * bl;
                }
                if (ce < 1.0f) {
                    if (ce < q) break;
                    if (ce != 0) {
                        const float s = std::min(1.0f, (ce - q) / ce + ce * ce);
                        g.width *= s, g.length *= s;
                    }
                }
            }
            if (!at(g)) return;
        }
    }
}

// Effect kind 2: the figure of one position, its look drawn from L.
void GrowFloralFigure(const FilterParameters& p, const SceneValues& v, const GrowthPosition& g, uint32_t L,
                      BranchTree& list) {
    const float angle = DirectionAngleDeg(-g.nx, -g.ny, 0, 0);
    const float r = float(L % 1000) / 1000.0f;
    const float theta = float(double(angle) * kPi / 180.0 - kPi / 2.0) + (r - 0.5f) * v.D;
    float sigma = float((double(r) * v.D / 3.0 + 0.5) * g.bt);
    if (r < 0.5f) sigma = -sigma;
    const float z = float(L % 50 + 20);
    float rho = (r - 0.5f) * (sigma * 2.5f) + (sigma + v.D);
    if (rho > -0.5f && rho < 0.0f) rho = -0.5f;
    else if (rho >= 0.0f && rho < 0.5f) rho = 0.5f;
    int kind = p.PtrK;
    if (kind == 3) {
        if (L % 2 == 0) {
            kind = 2;
        } else {
            kind = 1;
            sigma *= 1.5f;
        }
    }
    if (kind == 2)
        GrowFigureB((r > 0.5f ? 1 : 0) + 2, list, g.x, g.y, z, theta, sigma, g.length, g.width / 5.0f, v.T5,
                    -int(v.SW), v.pw, rho, 0);
    else
        GrowFigureA(int(L % uint32_t(v.It)) + 1, list, g.x, g.y, z, theta, sigma, g.length, g.width / 5.0f,
                    r > 0.5f, -int(v.SW));
}

// How a growth that does not fit its budgets is cut: each position where a
// figure grows gets an even share of both budgets, with what the positions
// before it left of theirs; a geometric fan grows only as many whole levels
// as fit that. Until the growth is known not to fit, a position may take
// what it asks for, up to a sixteenth of the budgets or sixteen shares:
// past that it is known.
class GrowthShares {
public:
    GrowthShares(const BranchTree& list, int64_t positions) : list_(list), positions_(std::max<int64_t>(1, positions)) {}

    bool shared = false;

    // The fan of a geometric position: its triangles level by level, and
    // how much less a level's triangles cover than the level's before.
    void SetFan(const double* levels, int depths, double shrink) {
        levels_ = levels, depths_ = depths, shrink_ = shrink;
    }

    // Opens the tree's room for the k-th position that grows.
    void Open(BranchTree& list, int64_t k) const {
        const double triangles = list.budget(), cover = list.coverBudget();
        if (!shared) {
            const double most = std::max(1.0 / 16, 16.0 / double(positions_));
            list.SetRoom(list.size() + int64_t(std::ceil(most * triangles)),
                         cover > 0 ? list.Covered() + most * cover : 0, INT32_MAX);
            return;
        }
        const double part = double(std::min(k + 1, positions_)) / double(positions_);
        const double roomTriangles = part * triangles;
        const double roomCover = cover > 0 ? part * cover : 0;
        int cap = INT32_MAX;
        if (levels_ != nullptr) {
            // The deepest fan whose levels fit the room; the first level at least.
            double sum = 1, covered = 0;  // the triangle on the rib first
            cap = 1;
            for (int d = 0; d < depths_; ++d) {
                sum += levels_[d];
                covered += levels_[d] * LevelCover(d);
                if (double(list.size()) + sum > roomTriangles || (cover > 0 && list.Covered() + covered > roomCover))
                    break;
                cap = d + 1;
            }
        }
        list.SetRoom(int64_t(roomTriangles), roomCover, cap);
    }

    // What one triangle of a fan level covers, from those grown so far; a
    // level not grown yet from the deepest one grown before it.
    double LevelCover(int d) const {
        double scale = 1;
        for (; d >= 0; --d, scale *= shrink_)
            if (list_.LevelCount(d) > 0) return scale * list_.LevelCover(d) / double(list_.LevelCount(d));
        return 0;
    }

    // Whether the whole emitter, judged by the k positions grown so far,
    // clearly would not fit.
    bool ClearlyOver(int64_t k) const {
        constexpr double kClearly = 1.25;
        double cover = k > 0 ? list_.Covered() / double(k) * double(positions_) : 0;
        double triangles = k > 0 ? double(list_.size()) / double(k) * double(positions_) : 0;
        if (levels_ != nullptr) {
            // Every fan has the same levels: only what they cover is judged.
            cover = LevelCover(0);
            for (int d = 0; d < depths_; ++d) cover += levels_[d] * LevelCover(d);
            cover *= double(positions_);
            triangles = 0;
        }
        return triangles > kClearly * list_.budget() ||
               (list_.coverBudget() > 0 && cover > kClearly * list_.coverBudget());
    }

private:
    const BranchTree& list_;
    int64_t positions_;
    const double* levels_ = nullptr;
    int depths_ = 0;
    double shrink_ = 1;
};

// Effect kinds 1 and 2: branches along the emitter's ribs. Where growth
// cannot reach what is drawn, the rib is walked without growing: the
// spacing carried to the next rib, the floral figures' chained draw and the
// triangle count (which the geometric fans' heights follow) go on as if it
// had grown.
//
// The positions are counted first. A growth that does not fit the tree's
// budgets is grown again with the budgets shared out (GrowthShares), so
// that it is cut evenly along the whole emitter rather than cut off where
// the budget ran out; one that fits grows as it always has.
void GrowAlongEmitter(const FilterParameters& p, const SceneValues& v, float Wf, float Lf, RibSource& ribs,
                      BranchTree& list, RunWatch& run) {
    int64_t positions = 0;
    WalkPositions(p, v, Wf, Lf, ribs, run, false, [](int64_t) { return true; }, [&](const GrowthPosition& g) {
        positions += g.grows && g.length > 0;
        return true;
    });
    if (positions == 0 || run.Stopped()) return;

    const bool geometric = p.EfKn == 1;
    double levels[kMaxBranchDepth];
    const int depths = geometric ? BranchLevelTriangles(v.T5, v.It, levels) : 0;
    double fan = 1;
    for (int d = 0; d < depths; ++d) fan += levels[d];
    const int64_t fanTriangles = int64_t(std::min(fan, double(kMostBranchCount)));
    GrowthShares shares(list, positions);
    if (geometric) {
        // A child is shorter by the length shrink and narrower by the spread's.
        const double shorter = std::max(0.001, 1.0 - v.pw), narrower = std::clamp(1.0 - v.pl, 0.01, 1.0);
        shares.SetFan(levels, depths, std::min(1.0, shorter * shorter * narrower));
        // Every fan is as big: whether they fit is known now.
        shares.shared = fan * double(positions) > double(list.budget());
    }
    // Judged after this many positions: the floral figures differ from one
    // position to the next.
    const int64_t judgeAfter = geometric ? 1 : 16;

    for (;;) {
        bool again = false;
        int64_t k = 0;
        uint32_t L = 0;
        auto rib = [&](int64_t i) {
            SeedGrowthRandom(v.B + uint32_t(i));
            return true;
        };
        auto at = [&](const GrowthPosition& g) {
            if (geometric) {
                if (!(g.length > 0)) return true;
                if (!g.grows) {
                    CountUngrownBranches(fanTriangles);
                    return true;
                }
                shares.Open(list, k);
                AddBranchTriangle(list, g.x, g.y, g.x + g.sx, g.y + g.sy, g.nx, g.ny, std::min(g.h * 0.5f, g.len),
                                  g.lf);
                // The fan reads only the index's parity.
                GrowBranchRecursive(int(g.rib & 0x7FFFFFFF), p.PtrK, list, 0, g.x, g.y, 0, g.nx, g.ny, 0, g.width,
                                    g.length, v.pw, v.pl, v.D, v.lose, v.T5, v.It);
            } else {
                // One figure per position, its look drawn afresh.
                SeedGrowthRandom(L + p.RndS + uint32_t(g.rib));
                L = uint32_t(GrowthRandom());
                if (!g.grows || !(g.length > 0)) return true;
                shares.Open(list, k);
                GrowFloralFigure(p, v, g, L, list);
            }
            ++k;
            if (list.Spent()) {
                again = list.BudgetSpent() && !shares.shared;
                return false;
            }
            if (!shares.shared && (list.RoomSpent() || (k >= judgeAfter && shares.ClearlyOver(k)))) {
                again = true;
                return false;
            }
            return true;
        };
        WalkPositions(p, v, Wf, Lf, ribs, run, true, rib, at);
        list.OpenRoom();
        if (!again || run.Stopped()) return;
        // Grown again from the start, shared out.
        list.GrowAgain();
        gBranchCount = 0;
        shares.shared = true;
    }
}

// Effect kind 3: one figure at the centre.
void GrowSingleFigure(const FilterParameters& p, const SceneValues& v, float Wf, float Lf, float dx, float dy,
                      BranchTree& list, double cover, RunWatch& run) {
    if (!run.Step(25, 25)) return;
    run.Follow(&list, list.budget(), cover);
    switch (p.PtrK) {
        case 1:
        case 2:
            GrowFigureA(v.It, list, dx, dy, 0, v.rhoX, v.tau, v.SW * Lf / 200.0f, Wf * 0.005f, p.PtrK == 2, v.T5);
            break;
        case 3:
        case 4:
            GrowFigureB(p.PtrK == 3 ? 2 : 3, list, dx, dy, 0, v.rhoX, v.tau * 0.5f, v.SW * Lf / 100.0f,
                        Wf * 0.005f, v.T5 / 2, v.T2, v.pw, v.tau1, 0);
            break;
        default: break;
    }
}

// What the render draws the scene with, made before its triangles: the
// lights, material, bump texels and glass, with the engine's modes set and
// the work buffer's background filled.
struct RenderKit {
    light3ds lights[2];
    material3ds material;
    __Texture textures[4];
    GlassProp glass;
    uint8_t* texels = nullptr;  // the bump texture in the engine's order

    RenderKit() = default;
    RenderKit(const RenderKit&) = delete;
    RenderKit& operator=(const RenderKit&) = delete;
    ~RenderKit() { ShelvePages(texels); }
};

enum class Kit { Ready, Stopped, OutOfMemory };

// What the figures are drawn over, written on every core: the work
// buffer's pages are fresh.
void FillWorkBackground(const FilterParameters& p, const SceneValues& v) {
    const bool overSource = !p.AlpC;
    const bool clear =
        !overSource && gFilterRecord != nullptr && DocumentHasTransparency(gFilterRecord->planes, gIsCmyk);
    const size_t rowBytes = size_t(gRowBytes);
    ForEachRowBand(v.H, rowBytes, [&](int32_t y0, int32_t y1) {
        uint8_t* d = gWorkRGBA + size_t(y0) * rowBytes;
        const size_t bytes = size_t(y1 - y0) * rowBytes;
        if (overSource) {
            if (gSourceRGBA != nullptr) std::memcpy(d, gSourceRGBA + size_t(y0) * rowBytes, bytes);
        } else if (clear) {
            std::memset(d, 0, bytes);
        } else {
            FillRgba(d, v.W, y1 - y0, p.BkCl);
        }
    });
}

// The render's kit; out of memory is also reported through the result.
// With `showing` the bar moves through the steps.
Kit MakeRenderKit(const FilterParameters& p, const SceneValues& v, RunWatch& run, bool showing, RenderKit& kit) {
    auto mark = [&](float at) {
        if (showing) run.Mark(at);
    };
    MakeLights(p, kit.lights);
    if (!v.FrameIsWork())
        for (light3ds& l : kit.lights) v.FrameToWork(l.x, l.y, l.z);
    if (showing ? !run.Step(60) : !run.watch()->Check()) return Kit::Stopped;
    const uint8_t* bump = p.bumpTexture;

    __SetDrawMode(DrawModeFor(p.RndM));
    __SetQuality(gDialogOpen ? 0 : 1);
    __SetDeep(0);
    mark(65);

    FillWorkBackground(p, v);
    mark(70);
    if (showing ? !run.Step(74) : !run.watch()->Check()) return Kit::Stopped;

    // The 3-byte texels become 4-byte pixels before the engine's order:
    // reading them as 4-byte groups would skew every texel and overrun.
    uint8_t* expanded = bump != nullptr ? ExpandBumpTexels(bump, kBumpSize, kBumpSize, kBumpSize * kBumpTexelBytes)
                                        : nullptr;
    const bool haveBump =
        expanded != nullptr && InterleaveForEngine(kit.texels, expanded, kBumpSize, kBumpSize, kBumpSize * 4);
    ShelvePages(expanded);
    if (bump != nullptr && !haveBump) {
        // Out of memory: a picture without its relief would pass for the real one.
        SetResult(pi::memFullErr);
        return Kit::OutOfMemory;
    }
    MakeMaterial(p, haveBump, gDialogOpen, kit.material);
    std::memset(kit.textures, 0, sizeof kit.textures);
    if (haveBump) {
        kit.textures[2].present = 1;
        kit.textures[2].width = kBumpSize;
        kit.textures[2].height = kBumpSize;
        kit.textures[2].pixels = kit.texels;
        kit.textures[2].is16Bit = 0;
    }
    MakeGlass(p, 1.0f / v.scale, kit.glass);
    __SetUseMultyRefract(0);
    __SetDubleSide(0);
    return Kit::Ready;
}

// The render call. False when the run was stopped before the frame was
// done; out of memory is reported through the result.
bool DrawScene(const SceneValues& v, RenderKit& kit, int32_t pointCount, int32_t triangleCount, __Point3ds* points,
               __Triangle3ds* triangles, RunWatch& run) {
    if (!run.Step(kRenderFrom, kRenderSpan)) return false;
    uint8_t* source = gSourceRGBA != nullptr ? gSourceRGBA : gWorkRGBA;
    run.Drawing(triangles == gOwn.triangles && triangleCount == gOwn.triangleCount ? gOwn.weights : nullptr,
                triangleCount);
    {
        WatchedRender watched(run);
        __RasterScene(gWorkRGBA, source, v.W, v.H, v.W * 4, pointCount, triangleCount, triangles, points, v.W / 2,
                      v.H / 2, 1, &kit.material, kit.textures, 2, kit.lights, &kit.glass);
    }
    if (RenderWasStopped() || run.Stopped()) return false;
    // The frame left the work as it was: the unfiltered picture is no result.
    if (RenderLackedMemory()) SetResult(pi::memFullErr);
    run.Mark(100);
    return true;
}

// Lights, material, bump texture and glass, then the render call. False
// when the run was stopped before the frame was done; out of memory is
// reported through the result.
bool RenderScene(const FilterParameters& p, const SceneValues& v, int32_t pointCount, int32_t triangleCount,
                 __Point3ds* points, __Triangle3ds* triangles, RunWatch& run) {
    RenderKit kit;
    switch (MakeRenderKit(p, v, run, true, kit)) {
        case Kit::Stopped: return false;
        case Kit::OutOfMemory: return true;
        case Kit::Ready: break;
    }
    return DrawScene(v, kit, pointCount, triangleCount, points, triangles, run);
}

// What drawing a triangle costs beside the others, for the render's watch:
// 1 << weight units, about one for each 64 pixels of its box.
inline uint8_t TriangleWeight(const BranchTriangle& t) {
    const float w = std::max({t.p0.x, t.p1.x, t.p2.x}) - std::min({t.p0.x, t.p1.x, t.p2.x});
    const float h = std::max({t.p0.y, t.p1.y, t.p2.y}) - std::min({t.p0.y, t.p1.y, t.p2.y});
    const float box = w * h;
    if (!(box >= 128.0f)) return 0;  // also NaN
    uint32_t bits;
    std::memcpy(&bits, &box, sizeof bits);
    const int exponent = int(bits >> 23) - 127;  // box is positive: no sign bit
    return uint8_t(std::min(exponent - 6, 24));
}

// Branch triangle k as engine records: points 3k .. 3k + 2, triangle k and
// (when there are weights) its weight. Every byte is written.
void WriteEngineTriangle(const BranchTriangle& t, int32_t k, __Point3ds* points, __Triangle3ds* triangles,
                         uint8_t* weights) {
    __Triangle3ds& tri = triangles[k];
    tri.a = 3 * k, tri.b = 3 * k + 1, tri.c = 3 * k + 2;
    tri.reserved = 0;
    tri.material = 0;
    SetEnginePoint(points[3 * k], t.p0, 1);
    SetEnginePoint(points[3 * k + 1], t.p1, 2);
    SetEnginePoint(points[3 * k + 2], t.p2, 3);
    if (weights != nullptr) weights[k] = TriangleWeight(t);
}

// Grown points into the work buffer: scaled (a single figure about its
// own place), moved to the emitter's centre and out of the frame.
void PlaceEnginePoints(const FilterParameters& p, const SceneValues& v, float dx, float dy, __Point3ds* points,
                       int32_t count) {
    if (v.scaleFactor != 1.0f) {
        if (p.EfKn == 3) {
            for (int32_t i = 0; i < count; ++i) {
                points[i].x = (points[i].x - dx) * v.scaleFactor + dx;
                points[i].y = (points[i].y - dy) * v.scaleFactor + dy;
            }
        } else {
            __ScalePoints(v.scaleFactor, count, points);
        }
    }
    if (p.EfKn != 3 && (dx != 0 || dy != 0)) __TranslatePoints(dx, dy, 0, count, points);
    if (!v.FrameIsWork())
        for (int32_t i = 0; i < count; ++i) v.FrameToWork(points[i].x, points[i].y, points[i].z);
}

// Grows the figure into `list`, along the work path when there is one, else
// along the emitter.
void GrowFigure(const FilterParameters& p, const SceneValues& v, float dx, float dy, const Emitter& emitter,
                RibSource* path, BranchTree& list, RunWatch& run) {
    gBranchCount = 0;
    SeedGrowthRandom(v.B);
    float Wf, Lf;
    EffectFactors(p, v, Wf, Lf);
    const CoverBudget cover = FrameCover(p, v, dx, dy);
    list.SetCoverBudget(cover);
    run.Follow(&list, list.budget(), cover.pixels);
    if (p.EfKn == 3) {
        GrowSingleFigure(p, v, Wf, Lf, dx, dy, list, cover.pixels, run);
    } else if (p.EfKn == 1 || p.EfKn == 2) {
        EmitterRibs emitterRibs(emitter);
        GrowAlongEmitter(p, v, Wf, Lf, path != nullptr ? *path : static_cast<RibSource&>(emitterRibs), list, run);
    }
}

// The engine's records of a figure, made as it grows: each stretch of new
// triangles becomes records, placed as a finished mesh is placed. Once the
// figure is large enough for its drawing to pay for the threads' hand-over,
// a frame is started (`begin`) and draws the bands of every stretch while
// the rest grow. The records fill one set of arrays as large as the largest
// figure's so far (the very blocks it left on the shelf); a figure that
// outgrows them continues in larger ones, and is copied into one set when
// it is done.
class MeshStream {
public:
    // Triangles turned into records at a time.
    static constexpr int32_t kStretch = 4096;
    // Triangles grown before a frame is started: a smaller figure is drawn
    // after it has grown, in less time than the hand-over would take.
    static constexpr int32_t kStreamFrom = 4 * kStretch;
    using Begin = std::function<std::unique_ptr<SceneStream>()>;

    MeshStream(const FilterParameters& p, const SceneValues& v, float dx, float dy, BranchTree& list,
               int32_t expected, Begin begin)
        : p_(p), v_(v), dx_(dx), dy_(dy), list_(list), last_(list.head()),
          room_(std::clamp<int64_t>(expected, kStretch, kMostFirstRoom)), begin_(std::move(begin)) {
        list_.SetStretch(&MeshStream::Stretch, &MeshStream::Restart, this, kStretch);
    }
    ~MeshStream() { list_.SetStretch(nullptr, nullptr, nullptr, 1); }
    MeshStream(const MeshStream&) = delete;
    MeshStream& operator=(const MeshStream&) = delete;

    // The triangles stored since the last call, into records (and to the
    // frame, when there is one). False when memory ran out.
    bool Take() {
        if (failed_) return false;
        for (FTTrNode* n = last_->next; n != nullptr; n = n->next) {
            if (pieces_.empty() || pieces_.back().count == pieces_.back().room) {
                Hand();
                if (!NewPiece()) return failed_ = true, false;
            }
            Piece& piece = pieces_.back();
            WriteEngineTriangle(*n->payload, piece.count, piece.points.as<__Point3ds>(),
                                piece.triangles.as<__Triangle3ds>(), piece.weights.as<uint8_t>());
            ++piece.count;
            ++total_;
            last_ = n;
        }
        Hand();
        if (!tried_ && total_ >= kStreamFrom) {
            tried_ = true;
            stream_ = begin_();
            // Everything made so far.
            if (stream_)
                for (Piece& piece : pieces_)
                    stream_->Publish(piece.triangles.as<__Triangle3ds>(), piece.points.as<__Point3ds>(),
                                     3 * piece.count, piece.count);
        }
        return true;
    }
    // The frame drawing the figure as it grows, or null.
    SceneStream* Stream() const { return stream_.get(); }
    // The records in one set of arrays, which the caller then owns. False
    // (nothing handed out) when memory ran out. After the frame has ended.
    bool Finish(EngineMesh& m) {
        m = EngineMesh{};
        if (failed_) return false;
        if (total_ == 0) return true;
        if (pieces_.size() > 1 && !Join()) return false;
        Piece& piece = pieces_.front();
        m.pointCount = 3 * total_, m.triangleCount = total_;
        m.points = static_cast<__Point3ds*>(piece.points.release());
        m.triangles = static_cast<__Triangle3ds*>(piece.triangles.release());
        m.weights = static_cast<uint8_t*>(piece.weights.release());
        return true;
    }

private:
    static constexpr int64_t kMostFirstRoom = int64_t(1) << 22;

    struct Piece {
        PageBlock points, triangles, weights;
        int32_t room = 0, count = 0, placed = 0;
    };

    static void Stretch(void* self) {
        auto& m = *static_cast<MeshStream*>(self);
        if (!m.Take()) m.list_.MarkOutOfMemory();
    }

    // The figure grows again from the start: what was made of the first
    // growth goes, and what was drawn of it, under the background again.
    static void Restart(void* self) {
        auto& m = *static_cast<MeshStream*>(self);
        if (m.stream_) {
            m.stream_->End(true);
            m.stream_.reset();
            FillWorkBackground(m.p_, m.v_);
        }
        m.pieces_.clear();
        m.total_ = 0;
        m.last_ = m.list_.head();
        m.tried_ = false;
    }

    bool NewPiece() {
        const int64_t room = pieces_.empty() ? room_ : std::max<int64_t>(kStretch, 2 * int64_t(total_));
        const int32_t n = int32_t(std::min<int64_t>(room, std::numeric_limits<int32_t>::max() / 3));
        Piece piece;
        piece.points = PageBlock::Taken(size_t(3) * size_t(n) * sizeof(__Point3ds));
        piece.triangles = PageBlock::Taken(size_t(n) * sizeof(__Triangle3ds));
        piece.weights = PageBlock::Taken(size_t(n));
        if (!piece.points || !piece.triangles || !piece.weights) return false;
        piece.room = n;
        try {
            pieces_.push_back(std::move(piece));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // The last piece's new records, placed, and to the frame.
    void Hand() {
        if (pieces_.empty()) return;
        Piece& piece = pieces_.back();
        if (piece.placed == piece.count) return;
        PlaceEnginePoints(p_, v_, dx_, dy_, piece.points.as<__Point3ds>() + 3 * piece.placed,
                          3 * (piece.count - piece.placed));
        piece.placed = piece.count;
        if (stream_)
            stream_->Publish(piece.triangles.as<__Triangle3ds>(), piece.points.as<__Point3ds>(), 3 * piece.count,
                             piece.count);
    }

    // Every piece in one, as the first.
    bool Join() {
        Piece all;
        all.points = PageBlock::Taken(size_t(3) * size_t(total_) * sizeof(__Point3ds));
        all.triangles = PageBlock::Taken(size_t(total_) * sizeof(__Triangle3ds));
        all.weights = PageBlock::Taken(size_t(total_));
        if (!all.points || !all.triangles || !all.weights) return false;
        auto* points = all.points.as<__Point3ds>();
        auto* weights = all.weights.as<uint8_t>();
        int32_t k = 0;
        for (const Piece& piece : pieces_) {
            std::memcpy(points + 3 * k, piece.points.get(), size_t(3) * size_t(piece.count) * sizeof(__Point3ds));
            std::memcpy(weights + k, piece.weights.get(), size_t(piece.count));
            k += piece.count;
        }
        auto* triangles = all.triangles.as<__Triangle3ds>();
        for (int32_t i = 0; i < total_; ++i) {
            triangles[i].a = 3 * i, triangles[i].b = 3 * i + 1, triangles[i].c = 3 * i + 2;
            triangles[i].reserved = 0;
            triangles[i].material = 0;
        }
        all.room = all.count = all.placed = total_;
        pieces_.clear();
        pieces_.push_back(std::move(all));
        return true;
    }

    const FilterParameters& p_;
    const SceneValues& v_;
    float dx_, dy_;
    BranchTree& list_;
    FTTrNode* last_;  // the last node whose triangle became records
    int64_t room_;    // of the first piece
    Begin begin_;
    std::unique_ptr<SceneStream> stream_;
    std::vector<Piece> pieces_;
    int32_t total_ = 0;
    bool tried_ = false, failed_ = false;
};

// Page blocks let go of on a thread of their own while the render draws,
// when this is destroyed at the latest: a large figure's tree is hundreds of
// blocks, and letting go of each holds up the thread that does it.
class LaterRelease {
public:
    LaterRelease() = default;
    ~LaterRelease() {
        if (thread_.joinable()) thread_.join();
        Release();
    }
    LaterRelease(const LaterRelease&) = delete;
    LaterRelease& operator=(const LaterRelease&) = delete;

    // Clears the tree; its blocks go on the thread.
    void Take(BranchTree& list) {
        if (thread_.joinable() || !list.ClearInto(blocks_)) return list.Clear();
        try {
            thread_ = std::thread([this] { Release(); });
        } catch (const std::exception&) {
            Release();
        }
    }

private:
    void Release() {
        for (void* b : blocks_) ShelvePages(b);
        blocks_.clear();
    }

    std::vector<void*> blocks_;
    std::thread thread_;
};

// The engine's records of a large figure grown for the final render, made
// on a thread of their own while the figure grows: once the tree holds a
// stretch, records for the budget's triangles are taken and each stretch
// stored is written while the next grows. When the growth ends, the rest is
// written on the render's threads too.
class RecordsAhead {
public:
    static constexpr int32_t kStretch = 65536;

    // The tree and the records are then whole at once: where address space
    // is short, the records are written after the growth instead, as the
    // tree lets go of it.
    explicit RecordsAhead(BranchTree& list) : list_(list) {
        if (sizeof(void*) >= 8 && RenderThreads() > 1)
            list_.SetStretch(&RecordsAhead::Stretch, &RecordsAhead::Restart, this, kStretch);
    }
    ~RecordsAhead() {
        list_.SetStretch(nullptr, nullptr, nullptr, 1);
        Stop();
    }
    RecordsAhead(const RecordsAhead&) = delete;
    RecordsAhead& operator=(const RecordsAhead&) = delete;

    bool Started() const { return writer_.joinable(); }

    // The records of the first n triangles (n <= the tree's size), which
    // the caller then owns, after the tree has been cleared into `later`.
    // False, nothing handed out, when the watch said stop.
    bool Finish(int32_t n, WorkWatch* watch, EngineMesh& m, LaterRelease& later) {
        n = std::clamp(n, 0, list_.size());
        published_.store(n, std::memory_order_release);
        closed_.store(true, std::memory_order_release);
        if (!KeepGoing(watch, uint32_t(std::max(0, n - next_.load())))) {
            Stop();
            list_.Clear();
            return false;
        }
        RunOnRenderThreads(RenderThreads(), [this](int) { WriteRest(); });
        writer_.join();
        later.Take(list_);
        m = EngineMesh{};
        m.pointCount = 3 * n, m.triangleCount = n;
        m.points = static_cast<__Point3ds*>(points_.release());
        m.triangles = static_cast<__Triangle3ds*>(triangles_.release());
        m.weights = static_cast<uint8_t*>(weights_.release());
        return true;
    }

private:
    // Triangles taken at a time.
    static constexpr int32_t kPiece = 4096;

    static void Stretch(void* self) {
        auto& a = *static_cast<RecordsAhead*>(self);
        if (!a.Started() && !a.failed_) a.Start();
        if (a.Started()) a.published_.store(a.list_.size(), std::memory_order_release);
    }

    // The figure grows again from the start: the writer stops, and starts
    // again with the new figure's first stretch (into the same blocks).
    static void Restart(void* self) {
        auto& a = *static_cast<RecordsAhead*>(self);
        a.Stop();
        a.stop_.store(false);
        a.closed_.store(false);
        a.published_.store(0);
        a.next_.store(0);
    }

    void Start() {
        const size_t most = size_t(std::max(list_.budget(), 0));
        if (!points_) points_ = PageBlock::Taken(3 * most * sizeof(__Point3ds));
        if (!triangles_) triangles_ = PageBlock::Taken(most * sizeof(__Triangle3ds));
        if (!weights_) weights_ = PageBlock::Taken(most);
        failed_ = !points_ || !triangles_ || !weights_ || !list_.ReserveSlabs(int64_t(most));
        if (!failed_) {
            try {
                writer_ = std::thread([this] { Write(); });
            } catch (const std::exception&) {
                failed_ = true;
            }
        }
        // The records are then written after the growth: what was taken goes now.
        if (failed_) points_ = PageBlock(), triangles_ = PageBlock(), weights_ = PageBlock();
    }

    void Stop() {
        if (!Started()) return;
        stop_.store(true);
        writer_.join();
    }

    // The writer's thread: each stretch as it is stored, then what is left.
    void Write() {
        for (;;) {
            if (stop_.load()) return;
            if (closed_.load(std::memory_order_acquire)) return WriteRest();
            int32_t k = next_.load(std::memory_order_relaxed);
            if (k + kPiece <= published_.load(std::memory_order_acquire)) {
                // Once the growth is closed the render's threads take pieces
                // too: a piece is claimed, never taken twice or skipped.
                if (next_.compare_exchange_strong(k, k + kPiece)) WritePiece(k, k + kPiece);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    // Takes pieces until every triangle published is written (after close).
    void WriteRest() {
        for (;;) {
            if (stop_.load()) return;
            const int32_t k = next_.fetch_add(kPiece);
            const int32_t end = std::min(k + kPiece, published_.load(std::memory_order_acquire));
            if (k >= end) return;
            WritePiece(k, end);
        }
    }

    void WritePiece(int32_t k0, int32_t k1) {
        auto* points = points_.as<__Point3ds>();
        auto* triangles = triangles_.as<__Triangle3ds>();
        auto* weights = weights_.as<uint8_t>();
        for (int32_t k = k0; k < k1; ++k) WriteEngineTriangle(list_.At(k), k, points, triangles, weights);
    }

    BranchTree& list_;
    PageBlock points_, triangles_, weights_;
    std::thread writer_;
    bool failed_ = false;
    std::atomic<int32_t> published_{0}, next_{0};
    std::atomic<bool> closed_{false}, stop_{false};
};

}  // namespace

GrowthBounds GrowthBoundsFor(const FilterParameters& p) {
    const SceneValues v = ComputeValues(p);
    float Wf, Lf;
    EffectFactors(p, v, Wf, Lf);
    return Bounds(p, v, Wf, Lf);
}

void SetSceneTriangleBudget(int32_t budget) { gSceneTriangleBudget = budget > 0 ? budget : kBranchBudget; }
void SetSceneCoverFrames(double frames) { gSceneCoverFrames = frames > 0 ? frames : kCoverFrames; }

void ResolveEmitterType(FilterParameters& p) {
    if (p.EmTp == 3) p.EmTp = PathListEmpty() ? 1 : 0;
    if (p.EmTp == 0 && PathListEmpty()) p.EmTp = 1;
}

void SetEnginePoint(__Point3ds& out, const PatternVertex& v, int corner) {
    std::memset(&out, 0, sizeof out);
    out.x = v.x, out.y = v.y, out.z = v.z;
    out.nx = v.nx, out.ny = v.ny, out.nz = v.nz;
    out.hasNormal = v.hasNormal;
    out.hasTexCoords = 1;
    switch (corner) {
        case 1: out.u = 0.5f, out.v = 0.98f; break;
        case 2: out.u = 0.01f, out.v = 0.01f; break;
        default: out.u = 0.98f, out.v = 0.01f; break;
    }
}

// Triangles a thread turns into records at a time.
constexpr int32_t kStretchPerThread = 65536;

bool BuildEngineMesh(BranchTree& list, int32_t limit, int32_t& pointCount, int32_t& triangleCount,
                     __Point3ds*& points, __Triangle3ds*& triangles, WorkWatch* watch, uint8_t** weights) {
    pointCount = triangleCount = 0;
    points = nullptr;
    triangles = nullptr;
    const int32_t most = std::numeric_limits<int32_t>::max() / 3;
    const int32_t n = std::clamp(std::min(limit, list.size()), 0, most);
    if (n == 0) {
        list.Clear();
        return true;
    }
    // Every byte is written below: kept blocks need no clearing.
    PageBlock pointBlock = PageBlock::Taken(size_t(3) * size_t(n) * sizeof(__Point3ds));
    PageBlock triangleBlock = PageBlock::Taken(size_t(n) * sizeof(__Triangle3ds));
    PageBlock weightBlock = PageBlock::Taken(weights != nullptr ? size_t(n) : 0);
    if (!pointBlock || !triangleBlock || (weights != nullptr && !weightBlock)) {
        list.Clear();
        return false;
    }
    auto* pts = pointBlock.as<__Point3ds>();
    auto* tris = triangleBlock.as<__Triangle3ds>();
    auto* wts = weightBlock.as<uint8_t>();
    // Each triangle's records depend on it alone: written on every core, in
    // rounds after each of which the tree lets go of what was written, so
    // the tree and the records are not both whole at once.
    const int threads = RenderThreads();
    const int32_t round = kStretchPerThread * threads;
    for (int32_t from = 0; from < n; from += round) {
        const int32_t count = std::min(round, n - from);
        if (!KeepGoing(watch, uint32_t(count))) {
            list.Clear();
            return false;
        }
        const int shares = std::clamp(count / kStretchPerThread, 1, threads);
        RunOnRenderThreads(shares, [&](int share) {
            const int32_t k0 = int32_t(int64_t(count) * share / shares), k1 = int32_t(int64_t(count) * (share + 1) / shares);
            for (int32_t k = k0; k < k1; ++k) WriteEngineTriangle(list.At(k), from + k, pts, tris, wts);
        });
        list.DropFront(count);
    }
    list.Clear();
    pointCount = 3 * n;
    triangleCount = n;
    points = static_cast<__Point3ds*>(pointBlock.release());
    triangles = static_cast<__Triangle3ds*>(triangleBlock.release());
    if (weights != nullptr) *weights = static_cast<uint8_t*>(weightBlock.release());
    return true;
}

void TrustOnlyOwnCache(FilterParameters& p) {
    if (p.bumpTexture != gOwn.bump) {
        p.bumpTexture = nullptr;
        FreePages(gOwn.bump);
        gOwn.bump = nullptr;
    }
    if (p.cachedTriangles != gOwn.triangles || p.cachedPoints != gOwn.points ||
        p.cachedTriangleCount != gOwn.triangleCount || p.cachedPointCount != gOwn.pointCount) {
        ClearGeometryFields(p);
        FreeOwnGeometry();
        p.geometryDirty = 1;
    }
}

void FreeSceneCache() {
    if (gParams != nullptr) {
        if (gParams->bumpTexture == gOwn.bump) gParams->bumpTexture = nullptr;
        if (gParams->cachedTriangles == gOwn.triangles && gParams->cachedPoints == gOwn.points) {
            ClearGeometryFields(*gParams);
            gParams->geometryDirty = 1;
        }
    }
    FreePages(gOwn.bump);
    gOwn.bump = nullptr;
    FreeOwnGeometry();
    gOwn.largest = 0;
    FreeDocumentContours();
    FreeCountCosines();
    ReleasePreviewKeeps();
}

void ReleasePreviewKeeps() {
    KeepShelvedPages(false);
    KeepRenderThreads(false);
}

RunStatus BuildAndRenderScene(FilterParameters& p) {
    // Values reach the record from scripts, the registry, presets and the
    // dialog: none is trusted.
    SanitizeParameters(p);
    ResolveEmitterType(p);
    TrustOnlyOwnCache(p);
    const SceneValues v = ComputeValues(p);
    if (v.W <= 0 || v.H <= 0 || v.FW <= 0 || v.FH <= 0 || gWorkRGBA == nullptr) return RunStatus::Done;

    RunWatch run;
    Emitter emitter;
    PathRibs pathRibs;
    bool alongPath = false;
    const bool dirty = p.geometryDirty != 0;
    if (dirty && p.EfKn != 3 && p.EmTp == 1) {
        if (!run.Step(kGrowthFrom)) return run.status();
        if (!BuildContourEmitter(v, emitter, *run.watch())) {
            if (run.Stopped()) return run.status();
            SetResult(pi::memFullErr);
            return RunStatus::Done;
        }
    }

    const int P = p.EmTp == 2 ? p.MskK : 7;
    float dx, dy;
    if (p.EfKn == 3) {
        dx = v.Cx - v.FW / 2.0f, dy = v.Cy - v.FH / 2.0f;
    } else if (p.EmTp == 2) {
        dx = v.Cx - v.SW / 2.0f, dy = v.Cy - v.SH / 2.0f;
    } else {
        dx = v.SW * p.CtnX / 200.0f, dy = v.SH * p.CtnY / -200.0f;
    }
    if (dirty && p.EfKn != 3 && p.EmTp == 0 && !PathListEmpty()) {
        // The path is walked rib by rib as the branches grow, not held.
        if (!pathRibs.Start(-v.FW / 2.0f, -v.FH / 2.0f, PathView{}, PathReach(p, v, dx, dy))) {
            SetResult(pi::memFullErr);
            return RunStatus::Done;
        }
        alongPath = true;
    }

    // In the dialog the figure is drawn while it grows (when the frame's
    // settings let the bands draw triangles as they come): the render's
    // kit is made first.
    LaterRelease later;
    RenderKit kit;
    bool haveKit = false;
    if (dirty) {
        if (p.EfKn != 3 && !BuildFixedFigure(P, v, emitter)) {
            SetResult(pi::memFullErr);
            return RunStatus::Done;
        }
        if (!run.Step(kGrowthFrom, kGrowthSpan)) return run.status();
        // The figure is grown anew, in the blocks the last one leaves.
        const int32_t expected = std::max(gOwn.triangleCount, gOwn.largest);
        ClearGeometryFields(p);
        FreeOwnGeometry();
        // The tree's own budget is the only bound: one that followed the work
        // buffer would cut the preview's figure short of the final one.
        BranchTree list(FrameBranchBudget(int64_t(v.FW) * v.FH, gSceneTriangleBudget), run.watch());
        RibSource* const path = alongPath ? &pathRibs : nullptr;
        if (gDialogOpen) {
            switch (MakeRenderKit(p, v, run, false, kit)) {
                case Kit::Stopped: return run.status();
                case Kit::OutOfMemory: return RunStatus::Done;
                case Kit::Ready: break;
            }
            haveKit = true;
            // The records are made as the figure grows, and a large one is
            // drawn as it grows: nothing else runs on the render's threads
            // until the frame ends.
            MeshStream mesh(p, v, dx, dy, list, expected, [&] {
                return BeginStreamedScene(gWorkRGBA, gSourceRGBA != nullptr ? gSourceRGBA : gWorkRGBA, v.W, v.H,
                                          v.W * 4, v.W / 2, v.H / 2, 1, &kit.material, kit.textures, 2, kit.lights,
                                          &kit.glass);
            });
            GrowFigure(p, v, dx, dy, emitter, path, list, run);
            const bool grown = !run.Stopped() && !list.OutOfMemory() && mesh.Take();
            emitter.Clear();
            bool whole = true;
            if (SceneStream* stream = mesh.Stream()) {
                // The bar through the rest of the render, after a last ask.
                const bool go = grown && run.Step(kRenderFrom, kRenderSpan);
                WatchedRender watched(run);
                run.Drawing(nullptr, 0);
                whole = stream->End(!go);
            }
            list.Clear();
            // A growth cut short is no figure to keep.
            if (!grown && run.Stopped()) return run.status();
            EngineMesh m;
            if (!grown || !mesh.Finish(m)) {
                SetResult(pi::memFullErr);
                return RunStatus::Done;
            }
            KeepGeometry(p, m);
            if (mesh.Stream() != nullptr) {
                if (!whole) {
                    if (RenderWasStopped() || run.Stopped()) return run.status();
                    // The frame left the work as it was: the unfiltered picture is no result.
                    if (RenderLackedMemory()) SetResult(pi::memFullErr);
                }
                run.Mark(100);
                run.Mark(0);
                return RunStatus::Done;
            }
            run.Mark(55);
        } else {
            // Nothing else runs on the render's threads until the frame.
            SetGrowthThreads(RenderThreads());
            RecordsAhead ahead(list);
            GrowFigure(p, v, dx, dy, emitter, path, list, run);
            SetGrowthThreads(1);

            // A growth cut short is no figure to keep.
            if (run.Stopped()) return run.status();
            if (list.OutOfMemory()) {
                SetResult(pi::memFullErr);
                return RunStatus::Done;
            }
            EngineMesh m;
            const int32_t n = std::min(list.size(), gBranchCount);
            const bool built = ahead.Started() ? ahead.Finish(n, run.watch(), m, later)
                                               : BuildEngineMesh(list, n, m.pointCount, m.triangleCount, m.points,
                                                                 m.triangles, run.watch(), &m.weights);
            emitter.Clear();
            if (run.Stopped()) return run.status();
            run.Mark(50);
            if (!built) {
                SetResult(pi::memFullErr);
                return RunStatus::Done;
            }
            KeepGeometry(p, m);
            run.Mark(55);
            // Each point on its own: a large figure's are placed on every core.
            const int shares = std::clamp(m.pointCount / (3 * kStretchPerThread), 1, RenderThreads());
            RunOnRenderThreads(shares, [&](int share) {
                const int32_t a = int32_t(int64_t(m.pointCount) * share / shares);
                const int32_t b = int32_t(int64_t(m.pointCount) * (share + 1) / shares);
                PlaceEnginePoints(p, v, dx, dy, m.points + a, b - a);
            });
        }
    }

    if (haveKit) {
        if (!DrawScene(v, kit, p.cachedPointCount, p.cachedTriangleCount, p.cachedPoints, p.cachedTriangles, run))
            return run.status();
    } else if (!RenderScene(p, v, p.cachedPointCount, p.cachedTriangleCount, p.cachedPoints, p.cachedTriangles,
                            run)) {
        return run.status();
    }
    run.Mark(0);
    return RunStatus::Done;
}

RunStatus RunEffect() {
    if (gWorkRGBA == nullptr) return RunStatus::Done;
    FilterParameters* p = gParams;
    if (p == nullptr) {
        if (gSourceRGBA != nullptr) std::memcpy(gWorkRGBA, gSourceRGBA, size_t(gRowBytes) * size_t(gWorkHeight));
        return RunStatus::Done;
    }
    TrustOnlyOwnCache(*p);
    if (p->bumpTexture == nullptr) gOwn.bump = p->bumpTexture = LoadBumpTexture();
    if (p->bumpTexture == nullptr) {
        SetResult(pi::memFullErr);
        return RunStatus::Done;
    }
    if (!gDialogOpen) {
        ReadHostPaths();
        ResolveEmitterType(*p);
    }
    if (gDialogOpen) {
        // Preview after preview grows and draws in the same memory, on the same threads.
        KeepShelvedPages(true);
        KeepRenderThreads(true);
    }
    const RunStatus status = BuildAndRenderScene(*p);
    if (!gDialogOpen) {
        // Outside the dialog nothing outlives the run: a later run, or a
        // module loaded anew, must not find our pointers in the record.
        FreeSceneCache();
        FreePathList();
    }
    return status;
}

}  // namespace frostel
