// The scene driver inside one process: the geometry cache in the parameter
// record, the engine records, the bump texels and the render set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "BitmapFile.h"
#include "BumpMap.h"
#include "Dialog.h"
#include "Effect.h"
#include "ImageTransfer.h"
#include "PageMemory.h"
#include "PathSegments.h"
#include "Plugin.h"
#include "Renderer.h"
#include "Scene.h"
#include "PreviewMeasure.h"
#include "SceneImage.h"

namespace frostel {
namespace {

// A source copy with a bright disc, as the write-back leaves it.
std::vector<uint8_t> DiscImage(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            const bool disc = std::hypot(x - 40.0, y - 30.0) < 16.0;
            p[0] = disc ? 240 : uint8_t(30 + x), p[1] = disc ? 230 : uint8_t(50 + y), p[2] = 90, p[3] = 255;
        }
    return px;
}

class SceneRun : public ::testing::Test {
protected:
    static constexpr int W = 96, H = 64;

    void SetUp() override { live_ = GetPageMemoryStats().live; }
    void TearDown() override {
        FreeSceneCache();
        FreePathList();
        EXPECT_EQ(GetPageMemoryStats().live, live_);
    }
    std::vector<uint8_t> Render() {
        std::fill(work_.begin(), work_.end(), 0);
        RunEffect();
        return work_;
    }
    std::vector<__Point3ds> CachedPoints() const {
        return std::vector<__Point3ds>(params_.cachedPoints, params_.cachedPoints + params_.cachedPointCount);
    }

    testing::SceneImage image_{W, H, DiscImage(W, H)};
    std::vector<uint8_t>& source_ = image_.source;
    std::vector<uint8_t>& work_ = image_.work;
    FilterParameters& params_ = image_.params;
    int16_t& result_ = image_.result;
    int64_t live_ = 0;
};

bool SameBytes(const std::vector<__Point3ds>& a, const std::vector<__Point3ds>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(__Point3ds)) == 0;
}

TEST_F(SceneRun, ARenderFromTheCacheScalesAndMovesNothingTwice) {
    gDialogOpen = true;  // previews keep the geometry
    params_.Scle = 60;
    params_.CtnX = 30, params_.CtnY = -20;
    for (uint8_t effect : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(effect));
        params_.EfKn = effect;
        params_.geometryDirty = 1;
        const std::vector<uint8_t> first = Render();
        ASSERT_EQ(params_.geometryDirty, 0);
        ASSERT_GT(params_.cachedTriangleCount, 0);
        const std::vector<__Point3ds> points = CachedPoints();

        EXPECT_EQ(Render(), first);
        EXPECT_TRUE(SameBytes(CachedPoints(), points));
        // Built anew, the same geometry.
        params_.geometryDirty = 1;
        EXPECT_EQ(Render(), first);
        EXPECT_TRUE(SameBytes(CachedPoints(), points));
    }
    FreeSceneCache();
    EXPECT_EQ(params_.cachedPoints, nullptr);
    EXPECT_EQ(params_.cachedTriangles, nullptr);
    EXPECT_EQ(params_.bumpTexture, nullptr);
    EXPECT_EQ(params_.geometryDirty, 1);
}

// The dialog keeps the growth's and the frame's memory and the render's
// threads from preview to preview: a preview drawn in memory another one
// left is the one drawn fresh, growing again takes no fresh memory beyond
// what a mere redraw takes, and closing gives it all back.
// The dialog's maxima pile triangles hundreds deep on every pixel: nearly
// all of them are hidden, and the frame drawn on one thread is the frame
// drawn on three and on eight, in every fill mode at both qualities.
TEST_F(SceneRun, TheDialogsMaximaDrawOnePictureOnOneThreeAndEightThreads) {
    struct Case {
        uint8_t renderMode;  // Flat, Phong, subdivided Phong
        bool dialog;         // draft quality as in the preview, else final
    };
    const Case cases[] = {{4, false}, {5, false}, {6, false}, {4, true}, {5, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> reference;
        for (int threads : {1, 3, 8}) {
            SetRenderThreads(threads);
            gDialogOpen = c.dialog;
            ApplyParameterDefaults(params_);
            params_.EfKn = 1, params_.MxIt = 10, params_.MxTr = 30, params_.MnIn = 1, params_.MxT1 = 40;
            params_.Wdth = 300, params_.Lngh = 70, params_.Scle = 200, params_.Dspr = 200, params_.Comp = 100;
            params_.CmDs = 100, params_.RndM = c.renderMode;
            const std::vector<uint8_t> picture = Render();
            FreeSceneCache();
            gDialogOpen = false;
            if (threads == 1) {
                reference = picture;
                EXPECT_NE(reference, source_) << int(c.renderMode);
            } else {
                EXPECT_EQ(picture, reference) << int(c.renderMode) << " dialog " << c.dialog << ", " << threads
                                              << " threads";
            }
        }
    }
    SetRenderThreads(0);
}

TEST_F(SceneRun, PreviewsInKeptMemoryAreThePreviewsDrawnFresh) {
    gDialogOpen = true;
    struct Look {
        uint8_t kind, pattern, mode;
    };
    // Geometric 1 in Phong, Floral 3 in Flat, a single figure in Wire and in a curved mode.
    const Look looks[] = {{1, 1, 5}, {2, 3, 4}, {3, 1, 3}, {2, 3, 7}};
    const auto draw = [&](const Look& l) {
        params_.EfKn = l.kind, params_.PtrK = l.pattern, params_.RndM = l.mode;
        params_.geometryDirty = 1;
        return Render();
    };
    std::vector<std::vector<uint8_t>> fresh;
    for (const Look& l : looks) {
        FreeSceneCache();
        ASSERT_EQ(GetPageMemoryStats().kept, 0);
        fresh.push_back(draw(l));
        EXPECT_NE(fresh.back(), source_);
    }
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(looks); ++i) EXPECT_EQ(draw(looks[i]), fresh[i]) << i << ", round " << round;
    EXPECT_GT(GetPageMemoryStats().kept, 0);
    EXPECT_GT(RenderThreadsRunning(), 0);

    const auto freshBlocks = [](const std::function<void()>& run) {
        const PageMemoryStats before = GetPageMemoryStats();
        run();
        const PageMemoryStats after = GetPageMemoryStats();
        return (after.allocated - before.allocated) - (after.reused - before.reused);
    };
    FreeSceneCache();
    const int64_t first = freshBlocks([&] { draw(looks[0]); });
    const int64_t again = freshBlocks([&] { draw(looks[0]); });
    Render();  // a growing preview's frame and a redraw's keep blocks of their own
    const int64_t redraw = freshBlocks([&] { Render(); });
    EXPECT_GT(first, again);
    EXPECT_EQ(again, redraw);
    EXPECT_EQ(freshBlocks([&] { draw(looks[0]); }), again) << "growing again after a redraw";

    FreeSceneCache();
    EXPECT_EQ(GetPageMemoryStats().kept, 0);
    EXPECT_EQ(RenderThreadsRunning(), 0);
}

// A growing preview hands its triangles to the frame as they grow, on
// several threads: its picture and kept geometry are those of the preview
// grown first and drawn after (one thread), for each effect kind and dialog
// mode, whether the figure fits the arrays the last one left or outgrows
// them. Short of memory at any of its blocks, it ends as out of memory or
// draws the whole picture.
TEST_F(SceneRun, APreviewDrawnWhileItGrowsIsThePreviewGrownFirst) {
    gDialogOpen = true;
    struct Look {
        uint8_t kind, pattern, mode;
        uint32_t iterations, triangles;
    };
    // Some 22,000, 34,000, 4,000, 61,000, 110 and 22,000 triangles, in Phong,
    // Wire, Flat, Line, Rough and Rough: the large ones drawn as they grow,
    // the first two and the fourth outgrowing what the figures before them
    // left; the small ones drawn once grown.
    const Look looks[] = {{1, 1, 5, 2, 5}, {1, 2, 3, 2, 6}, {2, 3, 4, 3, 3},
                          {1, 3, 2, 2, 8}, {3, 2, 1, 3, 3}, {1, 1, 1, 2, 5}};
    const auto draw = [&](const Look& l, int threads) {
        SetRenderThreads(threads);
        params_.EfKn = l.kind, params_.PtrK = l.pattern, params_.RndM = l.mode;
        params_.MxIt = l.iterations, params_.MxTr = l.triangles;
        params_.geometryDirty = 1;
        const std::vector<uint8_t> picture = Render();
        return std::make_pair(picture, CachedPoints());
    };
    for (int threads : {3, 8})
        for (const Look& l : looks) {
            const int64_t begun = StreamedScenesBegun();
            const auto streamed = draw(l, threads);
            EXPECT_EQ(StreamedScenesBegun() - begun, params_.cachedTriangleCount >= 16384 ? 1 : 0)
                << params_.cachedTriangleCount << " triangles";
            const auto whole = draw(l, 1);
            EXPECT_EQ(result_, 0);
            EXPECT_NE(whole.first, source_);
            EXPECT_TRUE(streamed.first == whole.first) << int(l.kind) << "/" << int(l.pattern) << ", " << threads;
            EXPECT_TRUE(SameBytes(streamed.second, whole.second)) << int(l.kind) << "/" << int(l.pattern);
        }

    const Look& l = looks[0];
    const std::vector<uint8_t> clean = draw(l, 4).first;
    const int64_t perRun = [&] {
        const int64_t before = GetPageMemoryStats().allocated;
        draw(l, 4);
        return GetPageMemoryStats().allocated - before;
    }();
    for (int64_t n = 1; n <= perRun; ++n) {
        SCOPED_TRACE(n);
        result_ = 0;
        FailPageAllocationAfter(n);
        const std::vector<uint8_t> picture = draw(l, 4).first;
        FailPageAllocationAfter(0);
        EXPECT_TRUE(result_ == 0 || result_ == pi::memFullErr) << result_;
        if (result_ == 0) {
            EXPECT_EQ(picture, clean);
        }
    }
    result_ = 0;
    SetRenderThreads(0);
}

TEST_F(SceneRun, SilentRunsKeepNothingInTheRecord) {
    const std::vector<uint8_t> image = Render();
    EXPECT_NE(image, source_);
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(params_.cachedPoints, nullptr);
    EXPECT_EQ(params_.cachedTriangles, nullptr);
    EXPECT_EQ(params_.cachedPointCount, 0);
    EXPECT_EQ(params_.bumpTexture, nullptr);
    EXPECT_EQ(GetPageMemoryStats().live, live_);
}

TEST_F(SceneRun, CachePointersThisModuleDidNotWriteAreNeverUsedOrFreed) {
    const std::vector<uint8_t> clean = Render();
    // As a record kept by the host from an earlier process would hold them.
    static uint8_t foreign[64];
    params_.cachedPoints = reinterpret_cast<__Point3ds*>(foreign);
    params_.cachedTriangles = reinterpret_cast<__Triangle3ds*>(foreign + 8);
    params_.cachedPointCount = 3, params_.cachedTriangleCount = 1;
    params_.bumpTexture = foreign + 16;
    params_.geometryDirty = 0;
    EXPECT_EQ(Render(), clean);
    EXPECT_EQ(params_.cachedPoints, nullptr);
    EXPECT_EQ(params_.bumpTexture, nullptr);

    // The same in the dialog, where the cache is kept: the foreign arrays
    // are dropped and the geometry built anew.
    gDialogOpen = true;
    params_.cachedPoints = reinterpret_cast<__Point3ds*>(foreign);
    params_.cachedTriangles = reinterpret_cast<__Triangle3ds*>(foreign + 8);
    params_.geometryDirty = 0;
    Render();
    EXPECT_NE(params_.cachedPoints, reinterpret_cast<__Point3ds*>(foreign));
    EXPECT_GT(params_.cachedTriangleCount, 1);
}

TEST_F(SceneRun, EveryFailedAllocationEndsCleanly) {
    const std::vector<uint8_t> clean = Render();
    const int64_t perRun = [] {
        const int64_t before = GetPageMemoryStats().allocated;
        RunEffect();
        return GetPageMemoryStats().allocated - before;
    }();
    ASSERT_GT(perRun, 3);
    for (int64_t n = 1; n <= perRun; ++n) {
        SCOPED_TRACE(n);
        result_ = 0;
        FailPageAllocationAfter(n);
        const std::vector<uint8_t> picture = Render();
        FailPageAllocationAfter(0);
        EXPECT_TRUE(result_ == 0 || result_ == pi::memFullErr) << result_;
        // A run short of memory says so; one that says nothing drew it all.
        if (result_ == 0) {
            EXPECT_EQ(picture, clean);
        }
        EXPECT_EQ(GetPageMemoryStats().live, live_);
    }
    result_ = 0;
    EXPECT_EQ(Render(), clean);
}

TEST_F(SceneRun, APreviewScaleOrDocumentSizeOfZeroIsHarmless) {
    gDialogOpen = true;
    for (float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        gPreviewScale = scale;
        params_.geometryDirty = 1;
        Render();
        EXPECT_EQ(result_, 0);
    }
    gPreviewScale = 1.0f;
    gImageWidth = gImageHeight = 0;  // no scaled image: k falls back to 1
    params_.geometryDirty = 1;
    Render();
    EXPECT_EQ(result_, 0);
}

// Without a selection the contours are the brightness levels'; a dark
// picture whose brightness stays within one level still has its contours.
TEST_F(SceneRun, ADarkPictureWithoutASelectionStillHasContours) {
    for (size_t i = 0; i < source_.size(); i += 4) {
        const int x = int(i / 4 % W), y = int(i / 4 / W);
        const bool glow = std::hypot(x - 40.0, y - 30.0) < 16.0;
        source_[i] = source_[i + 1] = source_[i + 2] = uint8_t(glow ? 70 : 20);  // brightness 20..70
    }
    params_.EmTp = 1;
    EXPECT_NE(Render(), source_);
    EXPECT_EQ(result_, 0);

    // A flat picture has no contour to grow along.
    std::fill(source_.begin(), source_.end(), uint8_t(60));
    params_.geometryDirty = 1;
    EXPECT_EQ(Render(), source_);
}

TEST_F(SceneRun, TheEmitterTypeFollowsThePathList) {
    params_.EmTp = 3;
    ResolveEmitterType(params_);
    EXPECT_EQ(params_.EmTp, 1);
    params_.EmTp = 0;
    ResolveEmitterType(params_);
    EXPECT_EQ(params_.EmTp, 1);
    ASSERT_TRUE(AppendBezierSegment(0, 0, 10 << 16, 0, 20 << 16, 0, 30 << 16, 0, 72 << 16));
    params_.EmTp = 3;
    ResolveEmitterType(params_);
    EXPECT_EQ(params_.EmTp, 0);

    // In the dialog the path list is the dialog's: the path grows branches.
    gDialogOpen = true;
    params_.Lngh = 30;
    const std::vector<uint8_t> onPath = Render();
    EXPECT_NE(onPath, source_);
    EXPECT_GT(params_.cachedTriangleCount, 0);
}

// ---- The preview grows the final figure ----------------------------------

// A view of the document as the dialog shows it: `scale` document pixels a
// preview pixel, the view's corner in preview pixels, the preview's size.
struct View {
    int scale, x, y, w, h;
};

// The region of a document-sized image that the view shows, averaged over
// scale x scale pixels.
std::vector<uint8_t> Shown(const std::vector<uint8_t>& doc, int docW, const View& v) {
    std::vector<uint8_t> out(size_t(v.w) * v.h * 4);
    for (int y = 0; y < v.h; ++y)
        for (int x = 0; x < v.w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int j = 0; j < v.scale; ++j)
                    for (int i = 0; i < v.scale; ++i)
                        sum += doc[(size_t((v.y + y) * v.scale + j) * docW + (v.x + x) * v.scale + i) * 4 + c];
                out[(size_t(y) * v.w + x) * 4 + c] = uint8_t((sum + v.scale * v.scale / 2) / (v.scale * v.scale));
            }
    return out;
}

struct Drawn {
    std::vector<uint8_t> pixels;
    std::vector<__Point3ds> points;
};

// The selection as the host serves it through the view: point-sampled.
std::vector<uint8_t> ShownSelection(const std::vector<uint8_t>& selection, int docW, const View& v) {
    std::vector<uint8_t> out(size_t(v.w) * v.h);
    for (int y = 0; y < v.h; ++y)
        for (int x = 0; x < v.w; ++x)
            out[size_t(y) * v.w + x] = selection[size_t((v.y + y) * v.scale) * docW + (v.x + x) * v.scale];
    return out;
}

// What the dialog holds of the whole document: the navigator's copy.
enum class Navigator { None, Copy };

// One render of the document `doc` (docW x docH, with `selection` when it is
// not empty) through the view: the dialog's way (draft, geometry kept) or,
// without a view, the final one.
Drawn DrawThrough(const std::vector<uint8_t>& doc, int docW, int docH, const std::vector<const char*>& settings,
                  const View* view, bool keepGeometry, const std::vector<uint8_t>& selection = {},
                  Navigator navigator = Navigator::Copy) {
    const View whole{1, 0, 0, docW, docH};
    const View& v = view != nullptr ? *view : whole;
    testing::SceneImage image(v.w, v.h, Shown(doc, docW, v));
    gImageWidth = docW, gImageHeight = docH;
    gDialogOpen = view != nullptr || keepGeometry;
    gPreviewScale = float(v.scale);
    gViewX = v.x, gViewY = v.y;
    const std::vector<uint8_t> shownSelection = selection.empty() ? selection : ShownSelection(selection, docW, v);
    if (!selection.empty()) {
        gHaveMask = true;
        gMaskData = shownSelection.data();
        gMaskRowBytes = v.w;
    }
    if (gDialogOpen && navigator == Navigator::Copy) {
        gNavigatorSource = const_cast<uint8_t*>(doc.data());
        gNavigatorSelection = selection.empty() ? nullptr : const_cast<uint8_t*>(selection.data());
        gNavigatorWidth = docW, gNavigatorHeight = docH;
    }
    for (const char* s : settings) {
        const std::string text(s);
        const uint32_t code = uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
                              uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
        const ParameterKey* k = FindParameter(code);
        EXPECT_NE(k, nullptr) << s;
        if (k == nullptr) continue;
        const double value = std::stod(text.substr(5));
        if (k->isFloat()) SetFloatField(image.params, *k, value);
        else SetIntegerField(image.params, *k, int64_t(value));
    }
    Drawn d;
    RunEffect();
    d.pixels = image.work;
    if (gDialogOpen)
        d.points.assign(image.params.cachedPoints, image.params.cachedPoints + image.params.cachedPointCount);
    FreeSceneCache();
    gPreviewScale = 1.0f;
    gViewX = gViewY = 0;
    gHaveMask = false;
    gMaskData = nullptr;
    gNavigatorSource = gNavigatorSelection = nullptr;
    gNavigatorWidth = gNavigatorHeight = 0;
    return d;
}

// The figure grows in the final render's frame whatever the preview's size,
// zoom or view: the same triangles, moved and scaled into the preview; and
// what the preview shows is the final picture but for draft quality.
void ExpectPreviewsOfTheFinal(const std::vector<const char*>& settings, const std::vector<uint8_t>& selection = {}) {
    constexpr int kW = 200, kH = 120;
    const std::vector<uint8_t> doc = testing::SamplePhoto(kW, kH);
    const int64_t live = GetPageMemoryStats().live;
    const Drawn final = DrawThrough(doc, kW, kH, settings, nullptr, false, selection);
    const Drawn frame = DrawThrough(doc, kW, kH, settings, nullptr, true, selection);
    ASSERT_GT(frame.points.size(), 0u);
    for (const View& view : {View{1, 60, 25, 110, 80}, View{2, 0, 0, kW / 2, kH / 2}, View{2, 20, 10, 70, 45}}) {
        SCOPED_TRACE("scale " + std::to_string(view.scale) + " at " + std::to_string(view.x) + "," +
                     std::to_string(view.y));
        const Drawn preview = DrawThrough(doc, kW, kH, settings, &view, true, selection);
        ASSERT_EQ(preview.points.size(), frame.points.size());
        float worst = 0;
        for (size_t i = 0; i < frame.points.size(); ++i) {
            const __Point3ds& f = frame.points[i];
            const float x = (f.x + kW / 2) / view.scale - view.x - view.w / 2;
            const float y = (f.y + kH / 2) / view.scale - view.y - view.h / 2;
            worst = std::max({worst, std::fabs(preview.points[i].x - x), std::fabs(preview.points[i].y - y),
                              std::fabs(preview.points[i].z - f.z / view.scale)});
        }
        EXPECT_LT(worst, 0.01f);

        const std::vector<uint8_t> shown = Shown(final.pixels, kW, view), under = Shown(doc, kW, view);
        const testing::PreviewMeasure m =
            testing::MeasurePreview(preview.pixels.data(), under.data(), shown.data(), under.data(), view.w, view.h, 4);
        EXPECT_GT(m.figure, 0);
        // Measured: at most 0.5 % and 7.2 here; a figure grown in the work
        // buffer's frame (as before) misses 2 % and shades 8.8 to 14 apart.
        EXPECT_LE(m.coverageMisses, m.inner / 100 + 2) << m.inner << " inner pixels";
        EXPECT_LT(m.shadingMean, 8.0) << m.inner << " inner pixels";
    }
    EXPECT_EQ(GetPageMemoryStats().live, live);
}

class PreviewOfTheFinal : public ::testing::TestWithParam<std::vector<const char*>> {};

TEST_P(PreviewOfTheFinal, GrowsTheSameFigureAndShowsTheFinalPicture) { ExpectPreviewsOfTheFinal(GetParam()); }

// The selection's contours are traced in the document's selection, as OK
// traces them; without the dialog's copy of the document the preview still
// grows along the selection it was served.
TEST(PreviewOfTheFinalSelection, GrowsAlongTheWholeSelection) {
    constexpr int kW = 200, kH = 120;
    std::vector<uint8_t> selection(size_t(kW) * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (std::hypot((x - 90) / 70.0, (y - 60) / 40.0) < 1 || std::hypot(x - 170.0, y - 30.0) < 14)
                selection[size_t(y) * kW + x] = 255;
    ExpectPreviewsOfTheFinal({"EmTp=1", "EfKn=1", "PtrK=1"}, selection);

    const View half{2, 0, 0, kW / 2, kH / 2};
    const Drawn own = DrawThrough(testing::SamplePhoto(kW, kH), kW, kH, {"EmTp=1"}, &half, true, selection, Navigator::None);
    EXPECT_GT(own.points.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PreviewOfTheFinal,
                         ::testing::Values(std::vector<const char*>{},                        // factory: Floral 3
                                           std::vector<const char*>{"EfKn=1", "PtrK=1"},      // Geometric 1
                                           std::vector<const char*>{"EfKn=3", "PtrK=2"},      // Single 2
                                           std::vector<const char*>{"MnIn=10"},               // Density 10
                                           // Brightness contours, traced in the whole document.
                                           std::vector<const char*>{"EmTp=1", "EfKn=1", "PtrK=1"}));

// At 100 % the preview is the dialog's draft of the whole document cut to
// the view: the same triangles, lights, bump and depth order. Moving the
// points and lights into the view rounds in the last bits (a level of
// shading at most); glass may differ only within its reach of the view's
// edge, where the refracted sample falls outside what the preview read.
TEST(PreviewOfTheFinalDraft, AtOneToOneThePreviewIsTheWholeDocumentsDraftCutToTheView) {
    constexpr int kW = 400, kH = 240;
    const std::vector<uint8_t> doc = testing::SamplePhoto(kW, kH);
    struct Case {
        std::vector<const char*> settings;
        int reach;  // from the view's edge, where glass may differ (measured: 41)
    };
    const Case cases[] = {{{"UsGl=0"}, 0},                      // Floral 3
                          {{"EfKn=1", "PtrK=1", "UsGl=0"}, 0},  // Geometric 1
                          {{"EfKn=3", "PtrK=2", "UsGl=0"}, 0},  // Single 2
                          {{"MnIn=10", "UsGl=0"}, 0},           // Density 10
                          {{"RndM=4", "UsGl=0"}, 0},            // Flat
                          {{"EfKn=1", "PtrK=1"}, 48},           // glass at the factory refraction
                          {{}, 48}};
    for (const Case& c : cases) {
        std::string name;
        for (const char* s : c.settings) name += std::string(s) + " ";
        SCOPED_TRACE(name.empty() ? "factory" : name);
        const Drawn draft = DrawThrough(doc, kW, kH, c.settings, nullptr, true);
        int figure = 0;
        for (const View& view : {View{1, 90, 50, 220, 140}, View{1, 0, 0, 180, 130}, View{1, 220, 110, 180, 130}}) {
            SCOPED_TRACE("view at " + std::to_string(view.x) + "," + std::to_string(view.y));
            const Drawn preview = DrawThrough(doc, kW, kH, c.settings, &view, true);
            const std::vector<uint8_t> shown = Shown(draft.pixels, kW, view), under = Shown(doc, kW, view);
            int differ = 0, far = 0, worst = 0;
            for (int y = 0; y < view.h; ++y)
                for (int x = 0; x < view.w; ++x) {
                    const size_t i = (size_t(y) * view.w + x) * 4;
                    figure += std::memcmp(&shown[i], &under[i], 3) != 0;
                    int d = 0;
                    for (int k = 0; k < 3; ++k)
                        d = std::max(d, std::abs(int(shown[i + k]) - int(preview.pixels[i + k])));
                    if (d == 0) continue;
                    ++differ;
                    if (std::min({x, y, view.w - 1 - x, view.h - 1 - y}) < c.reach) continue;
                    worst = std::max(worst, d);
                    far += d > 1;
                }
            EXPECT_EQ(far, 0) << differ << " pixels differ, by up to " << worst;
        }
        EXPECT_GT(figure, 500);
    }
}

TEST(EngineMesh, ConvertsAtMostTheLimitAndReleasesEveryNode) {
    BranchTree tree;
    for (int i = 0; i < 10; ++i) {
        BranchTriangle t{};
        t.p0.x = float(i), t.p1.y = 1, t.p2.z = 2;
        t.p1.hasNormal = 1, t.p1.nx = 0.5f;
        ASSERT_TRUE(tree.Add(t));
    }
    int32_t pointCount = -1, triangleCount = -1;
    __Point3ds* points = nullptr;
    __Triangle3ds* triangles = nullptr;
    ASSERT_TRUE(BuildEngineMesh(tree, 4, pointCount, triangleCount, points, triangles));
    EXPECT_EQ(tree.size(), 0);
    ASSERT_EQ(triangleCount, 4);
    ASSERT_EQ(pointCount, 12);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(triangles[k].a, 3 * k);
        EXPECT_EQ(triangles[k].c, 3 * k + 2);
        EXPECT_EQ(triangles[k].material, 0);
        EXPECT_EQ(points[3 * k].x, float(k));
    }
    EXPECT_EQ(points[1].hasNormal, 1);
    EXPECT_EQ(points[1].nx, 0.5f);
    EXPECT_EQ(points[0].hasTexCoords, 1);
    EXPECT_EQ(points[0].v, 0.98f);
    EXPECT_EQ(points[2].u, 0.98f);
    FreePages(points);
    FreePages(triangles);

    // No memory: nothing is handed out and the list is still emptied.
    const int64_t live = GetPageMemoryStats().live;
    ASSERT_TRUE(tree.Add(BranchTriangle{}));
    FailPageAllocationAfter(1);
    EXPECT_FALSE(BuildEngineMesh(tree, 1000, pointCount, triangleCount, points, triangles));
    FailPageAllocationAfter(0);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(triangles, nullptr);
    EXPECT_EQ(pointCount + triangleCount, 0);
    EXPECT_EQ(tree.size(), 0);
    EXPECT_EQ(GetPageMemoryStats().live, live);
}

TEST(BumpTexture, TheHeightsBecomeWholeEngineTexels) {
    uint8_t heights[kBumpSize * kBumpSize];
    GenerateBumpHeights(heights);
    int lo = 255, hi = 0;
    for (uint8_t h : heights) lo = std::min<int>(lo, h), hi = std::max<int>(hi, h);
    EXPECT_GT(hi - lo, 120);  // a relief, not a plane

    uint8_t* texels = LoadBumpTexture();
    ASSERT_NE(texels, nullptr);
    for (int i = 0; i < kBumpSize * kBumpSize; ++i) {
        ASSERT_EQ(texels[3 * i], heights[i]) << i;
        ASSERT_EQ(texels[3 * i + 1] | texels[3 * i + 2], 0) << i;
    }
    uint8_t* expanded = ExpandBumpTexels(texels, kBumpSize, kBumpSize, kBumpSize * 3);
    ASSERT_NE(expanded, nullptr);
    uint8_t* engine = nullptr;
    __SetDeep(0);
    ASSERT_TRUE(InterleaveForEngine(engine, expanded, kBumpSize, kBumpSize, kBumpSize * 4));
    // The height lands in channel 2, which the engine reads as colour 0.
    for (int i = 0; i < kBumpSize * kBumpSize; ++i) {
        const uint8_t* t = engine + 4 * i;
        ASSERT_TRUE(t[0] == 0 && t[1] == 0 && t[2] == heights[i] && t[3] == 255) << i;
    }
    FreePages(engine);
    FreePages(expanded);
    FreePages(texels);
}

TEST(BumpTexture, TheModulesBitmapHoldsTheSameHeights) {
    hostutil::RgbaImage image;
    ASSERT_EQ(hostutil::ReadBmpFile(FROSTEL_BUMP_BITMAP, image), hostutil::BmpError::None);
    ASSERT_EQ(image.width, kBumpSize);
    ASSERT_EQ(image.height, kBumpSize);
    uint8_t heights[kBumpSize * kBumpSize];
    GenerateBumpHeights(heights);
    for (int i = 0; i < kBumpSize * kBumpSize; ++i) ASSERT_EQ(image.pixels[4 * size_t(i)], heights[i]) << i;
}

TEST(SceneSetup, ValuesFromTheParameters) {
    EXPECT_FLOAT_EQ(BumpAmount(10, true), 0.12f);
    EXPECT_FLOAT_EQ(BumpAmount(10, false), 0.06f);
    EXPECT_FLOAT_EQ(BumpAmount(20, true), 0.12f);
    EXPECT_FLOAT_EQ(BumpAmount(20, false), 0.12f);

    FilterParameters p;
    std::memset(&p, 0, sizeof p);
    ApplyParameterDefaults(p);
    p.LgAl = 0, p.LgBt = 90, p.LgCl = 0x0080FF, p.LgMt = 150;
    light3ds lights[2];
    MakeLights(p, lights);
    EXPECT_NEAR(lights[0].x, 0, 0.01);
    EXPECT_NEAR(lights[0].z, 2000, 0.01);
    EXPECT_STREQ(lights[1].name, "Light#2");
    EXPECT_NEAR(lights[1].x, -1812.6155, 0.01);  // opposite, 25 degrees below
    EXPECT_NEAR(lights[1].z, -845.2365, 0.01);
    EXPECT_FLOAT_EQ(lights[1].r, 1.0f);
    EXPECT_FLOAT_EQ(lights[1].g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(lights[0].intensity, 1.5f);

    const uint8_t modes[10] = {6, 0, 1, 2, 3, 6, 8, 9, 6, 6};
    for (int m = 0; m < 10; ++m) EXPECT_EQ(DrawModeFor(m), modes[m]) << m;

    // The record keeps the transparency negated: 40 % is -0.4.
    material3ds m;
    MakeMaterial(p, false, false, m);
    EXPECT_EQ(m.maps[kBumpMapSlot].name[0], 0);
    p.Trns = 40;
    MakeMaterial(p, false, false, m);
    EXPECT_FLOAT_EQ(m.transparency, -0.4f);
    MakeMaterial(p, true, false, m);
    EXPECT_STREQ(m.maps[kBumpMapSlot].name, "Bump");
    // The refraction offset in work pixels: Refraction / 10 on a document of
    // the work's size, halved when the work is half the image's width.
    GlassProp g;
    p.Rfrc = -50;  // the factory value
    MakeGlass(p, 1.0f, g);
    EXPECT_FLOAT_EQ(g.offset, -5.0f);
    MakeGlass(p, 0.5f, g);
    EXPECT_FLOAT_EQ(g.offset, -2.5f);
    p.Rfrc = 30;
    MakeGlass(p, 2.0f, g);
    EXPECT_FLOAT_EQ(g.offset, 6.0f);
}

}  // namespace
}  // namespace frostel
