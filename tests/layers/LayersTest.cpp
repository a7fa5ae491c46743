// Reading the document's layers through the test host: natively under the
// sanitizers, and as a Windows program under Wine (page memory from the
// system's virtual-memory allocator there).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DocumentLayers.h"
#include "HostSim.h"
#include "HostSuites.h"
#include "HostUtil.h"
#include "Layers.h"
#include "PageMemory.h"
#include "Plugin.h"

namespace frostel {
namespace {

using hostsim::Host;
using hostsim::LayeredDocument;
using hostsim::LayerImage;
using hostsim::LayerService;
using hostsim::LayerServiceOptions;

constexpr int32_t kW = 13, kH = 11;  // odd, and columns long enough for the vector blend

// What runs inside the start selector, with the module's globals set.
std::function<void()> gBody;

// The host calls this for every selector; only the start selector runs gBody, and only when a test
// has set one. The result is zeroed first, so a body that reports nothing leaves 0 for Read and
// Run to return.
void Entry(int16_t selector, void* record, intptr_t*, int16_t* result) {
    *result = 0;
    if (selector != pi::filterSelectorStart || !gBody) return;
    // The module's globals point into this host's record only while the body runs, so code that
    // runs outside a selector sees them null.
    gFilterRecord = static_cast<pi::FilterRecord*>(record);
    gBasicSuite = gFilterRecord->sSPBasic;
    gResult = result;
    gBody();
    // Clearing them here is why TearDown has to set gBasicSuite again before releasing the suite
    // holders.
    gFilterRecord = nullptr;
    gBasicSuite = nullptr;
    gResult = nullptr;
}

// A layer whose sample of plane k at (x, y) is f(k, x, y).
LayerImage MakeLayer(const std::string& name, int planes, std::function<int(int, int, int)> f,
                     std::function<int(int, int)> transparency = nullptr, bool visible = true) {
    // Pixels are interleaved: for each pixel in row order, every plane in turn, so sample k of (x,
    // y) sits at (y * kW + x) * planes + k, which Reference::Over reads by the same formula. The
    // transparency, one byte per pixel, is filled only when a function is given; empty means the
    // layer has none.
    LayerImage l;
    l.name = name;
    l.visible = visible;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < planes; ++k) l.pixels.push_back(uint8_t(f(k, x, y)));
    if (transparency)
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) l.transparency.push_back(uint8_t(transparency(x, y)));
    return l;
}

int At(const CPlanarImage* img, int c, int x, int y) { return *img->Sample(c, x, y); }

class LayersTest : public ::testing::Test {
protected:
    // The document's size is forced to the test's kW x kH, and Check must return an empty string
    // before the host and service are built. An ASSERT here returns only from Serve, not from the
    // test.
    void Serve(LayeredDocument doc, LayerServiceOptions options = {}) {
        doc.width = kW;
        doc.height = kH;
        ASSERT_EQ(doc.Check(), "");
        host_ = std::make_unique<Host>(&Entry);
        service_ = std::make_unique<LayerService>(*host_, std::move(doc), options);
    }
    // ReadTargetDocumentLayers in a start selector; its result.
    int16_t Read() {
        // The read runs inside a real start selector, so it sees the record, the suites and the
        // result pointer that Entry sets up.
        gBody = [] { ReadTargetDocumentLayers(); };
        return host_->CallSelector(pi::filterSelectorStart);
    }
    int16_t Run(std::function<void()> body) {
        gBody = std::move(body);
        return host_->CallSelector(pi::filterSelectorStart);
    }
    // Counts the successful pixel reads made by one route. The log gives the argument with its
    // quotes, so Reads("suite") matches the text "\"suite\"". Reads that failed are not counted.
    int Reads(const std::string& via) const {
        int n = 0;
        for (const auto& e : host_->log().Find("readPixels"))
            if (e.Arg("via") == "\"" + via + "\"" && e.result == 0) ++n;
        return n;
    }
    // Runs after every test, and tests also call it by hand between variants. Because it leaves
    // host_ and service_ null, the second call that gtest makes afterwards skips the host checks
    // and only frees buffers.
    void TearDown() override {
        if (host_) {
            // Holders are the module's statics: hand them back to this host.
            gBasicSuite = host_->record().sSPBasic;
            ReleaseSuiteHolders();
            gBasicSuite = nullptr;
            // Every action descriptor and reference the module made must have been freed, with no
            // call made on a freed one.
            if (service_ && service_->actions()) {
                EXPECT_EQ(service_->actions()->LiveDescriptors(), 0);
                EXPECT_EQ(service_->actions()->LiveReferences(), 0);
                EXPECT_EQ(service_->actions()->Misuses(), 0);
            }
            // A refused read is one the service would not serve, such as one outside a channel.
            EXPECT_EQ(service_ ? service_->RefusedReads() : 0, 0);
            // Each suite acquired from this host must have been released as often as it was
            // acquired.
            for (const auto& [suite, balance] : host_->SuiteBalances()) EXPECT_EQ(balance, 0) << suite;
        }
        // The layer buffers are module globals; they are freed here so they don't carry one test's
        // images into the next.
        FreeLayerBuffers();
        gBody = nullptr;
        // The service was built on *host_, so it is destroyed before the host.
        service_.reset();
        host_.reset();
    }

    std::unique_ptr<Host> host_;
    std::unique_ptr<LayerService> service_;
};

// A deterministic byte that depends on seed, plane, x, y and x*y, so a shifted, flipped or
// swapped-plane read shows. For example, Pattern(1)(1, 2, 3) = 53 + 71 + 38 + 21 + 18 = 201.
auto Pattern(int seed) {
    return [seed](int k, int x, int y) { return (seed * 53 + k * 71 + x * 19 + y * 7 + x * y * 3) & 255; };
}
// A transparency plane that is present but fully opaque everywhere.
int Opaque(int, int) { return 255; }
// A transparency that varies over the image and wraps at 256: Ramp(1)(0, 0) = 40, and Ramp(1)(12,
// 10) = 486 % 256 = 230.
auto Ramp(int seed) {
    return [seed](int x, int y) { return (seed * 40 + x * 23 + y * 17) % 256; };
}

// The composite the walk should build: each visible layer below the target
// blended over the ones before it through its transparency (truncating),
// alpha the running maximum; an opaque layer replaces what is below.
struct Reference {
    std::vector<int> colour, alpha;
    int planes;
    // Colour and alpha start at zero, which is the composite when no visible layer lies below the
    // target.
    explicit Reference(int p) : colour(size_t(kW * kH * p), 0), alpha(size_t(kW * kH), 0), planes(p) {}
    void Over(const LayerImage& l) {
        for (int i = 0; i < kW * kH; ++i) {
            // A layer without transparency counts as fully covering (m = 255) and replaces the
            // colour below.
            const int m = l.transparency.empty() ? 255 : l.transparency[size_t(i)];
            for (int k = 0; k < planes; ++k) {
                int& d = colour[size_t(i * planes + k)];
                const int s = l.pixels[size_t(i * planes + k)];
                // The integer blend truncates toward zero both ways. With d = 100, s = 200 and m =
                // 128, d becomes 100 + 12800 / 255 = 150. With d = 200 and s = 100, it becomes 200
                // - 50 = 150.
                d = l.transparency.empty() ? s : d + (s - d) * m / 255;
            }
            // An opaque layer lifts alpha to 255 wherever it lies.
            alpha[size_t(i)] = std::max(alpha[size_t(i)], m);
        }
    }
};

void ExpectBelow(const Reference& ref, bool withAlpha) {
    const CPlanarImage* below = gBelowLayersBuffer.get();
    ASSERT_NE(below, nullptr);
    // With alpha, the below buffer has one plane more than the colour, and that plane's index
    // equals ref.planes.
    ASSERT_EQ(below->Channels(), ref.planes + (withAlpha ? 1 : 0));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            for (int k = 0; k < ref.planes; ++k)
                ASSERT_EQ(At(below, k, x, y), ref.colour[size_t((y * kW + x) * ref.planes + k)])
                    << "plane " << k << " at " << x << "," << y;
            if (withAlpha) {
                ASSERT_EQ(At(below, ref.planes, x, y), ref.alpha[size_t(y * kW + x)]) << x << "," << y;
            }
        }
}

void ExpectAllZero(const CPlanarImage* img) {
    ASSERT_NE(img, nullptr);
    // The whole storage is checked, not only the image rect, so nothing at all may have been
    // written.
    const uint8_t* d = img->DataNoAlloc();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(std::all_of(d, d + img->StorageBytes(), [](uint8_t v) { return v == 0; }));
}

// ---- The walk --------------------------------------------------------------------

TEST_F(LayersTest, ASingleBackgroundTargetLeavesNothingBelow) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Background", 3, Pattern(1)));
    Serve(doc);
    ASSERT_EQ(Read(), 0);
    ExpectAllZero(gBelowLayersBuffer.get());
    const CPlanarImage* target = gLayerBuffer.get();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Channels(), 3);  // no transparency in the document, no alpha plane
    // The target buffer covers the whole document, starting at the origin.
    EXPECT_EQ(target->Rect(), (PlaneRect{0, 0, kW, kH}));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(At(target, k, x, y), Pattern(1)(k, x, y));
}

TEST_F(LayersTest, ThreeLayersComposeBelowTheTargetWithTransparency) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Base", 3, Pattern(1), Ramp(1)));  // no background: the document has alpha
    doc.layers.push_back(MakeLayer("Glow", 3, Pattern(2), Ramp(2)));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3), Ramp(3)));
    Serve(doc);
    ASSERT_EQ(Read(), 0);
    Reference ref(3);
    // Only the layers below the target go into the composite; the target, layer 2, does not.
    ref.Over(doc.layers[0]);
    ref.Over(doc.layers[1]);
    ExpectBelow(ref, true);
    const CPlanarImage* target = gLayerBuffer.get();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->Channels(), 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            for (int k = 0; k < 3; ++k) ASSERT_EQ(At(target, k, x, y), Pattern(3)(k, x, y));
            ASSERT_EQ(At(target, 3, x, y), Ramp(3)(x, y));  // the transparency is its alpha
        }
    // The pixels came through the channel ports suite, and the callback route was never used.
    EXPECT_GT(Reads("suite"), 0);
    EXPECT_EQ(Reads("procs"), 0);
}

TEST_F(LayersTest, AnOpaqueLayerBelowReplacesAndMakesAlphaFull) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Base", 3, Pattern(1), Ramp(1)));
    doc.layers.push_back(MakeLayer("Solid", 3, Pattern(2)));
    // A layer above the background has transparency, here all opaque: the
    // host serves it with that plane.
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3), Opaque));
    Serve(doc);
    ASSERT_EQ(Read(), 0);
    Reference ref(3);
    ref.Over(doc.layers[0]);
    // Solid has no transparency, so the reference replaces Base's colour and sets alpha to 255, as
    // the walk must.
    ref.Over(doc.layers[1]);
    ExpectBelow(ref, true);
    // The target's own plane, all 255 from Opaque, becomes its alpha plane.
    EXPECT_EQ(At(gLayerBuffer.get(), 3, 5, 5), 255);
}

TEST_F(LayersTest, ATargetWhoseTransparencyIsLockedKeepsItAsAlpha) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Background", 3, Pattern(1)));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3), Ramp(3)));
    doc.layers.back().locked = true;
    Serve(doc);
    // The body checks the record inside a selector, before the read.
    Run([] { EXPECT_EQ(gFilterRecord->planes, 3); });  // the host serves the colour alone
    ASSERT_EQ(Read(), 0);
    const CPlanarImage* target = gLayerBuffer.get();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->Channels(), 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(At(target, 3, x, y), Ramp(3)(x, y)) << x << "," << y;
    Reference ref(3);
    ref.Over(doc.layers[0]);
    ExpectBelow(ref, true);  // opaque below: alpha full
}

TEST_F(LayersTest, AHiddenLayerBelowContributesNothing) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Base", 3, Pattern(1), Ramp(1)));
    doc.layers.push_back(MakeLayer("Hidden", 3, Pattern(2), nullptr, false));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3), Ramp(3)));
    Serve(doc);
    ASSERT_EQ(Read(), 0);
    Reference ref(3);
    ref.Over(doc.layers[0]);
    ExpectBelow(ref, true);
    // The hidden layer's pixels are never asked for, not just left out of the blend.
    for (const auto& e : host_->log().Find("readPixels")) EXPECT_EQ(e.Arg("port").find("Hidden"), std::string::npos);
}

TEST_F(LayersTest, TwoLayersWithTheTargetsName) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Base", 3, Pattern(1), Ramp(1)));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(2), Ramp(2)));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3), Ramp(3)));  // the target
    {
        // The host's target lists share the layer's ports: the real target is found.
        Serve(doc);
        ASSERT_EQ(Read(), 0);
        Reference ref(3);
        ref.Over(doc.layers[0]);
        ref.Over(doc.layers[1]);
        ExpectBelow(ref, true);
        EXPECT_EQ(At(gLayerBuffer.get(), 0, 4, 4), Pattern(3)(0, 4, 4));
        // This releases the first host before the second Serve; gtest's own TearDown later handles
        // the second.
        TearDown();
    }
    // Ports of their own: only the name is left, and the lower layer is taken.
    LayerServiceOptions separate;
    separate.separateTargetPorts = true;
    Serve(doc, separate);
    ASSERT_EQ(Read(), 0);
    Reference ref(3);
    ref.Over(doc.layers[0]);
    ExpectBelow(ref, true);
    EXPECT_EQ(At(gLayerBuffer.get(), 0, 4, 4), Pattern(2)(0, 4, 4));
}

TEST_F(LayersTest, NoLayerListOrAnUnsupportedDescriptionSkipsTheWalk) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Base", 3, Pattern(1), Ramp(1)));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3)));
    for (int variant = 0; variant < 3; ++variant) {
        LayerServiceOptions o;
        // The variants are: no layer list at all; a description whose version range is 3 to 4,
        // which the walk does not take; and no document description.
        if (variant == 0) o.layerList = false;
        if (variant == 1) o.minVersion = 3, o.maxVersion = 4;
        if (variant == 2) o.documentInfo = false;
        Serve(doc, o);
        // A target buffer from before stays as it is.
        gLayerBuffer = std::make_unique<CPlanarImage>(kModeRGB, PlaneRect{0, 0, 1, 1}, 1, 8, 0, 0);
        const CPlanarImage* before = gLayerBuffer.get();
        ASSERT_EQ(Read(), 0) << variant;
        EXPECT_EQ(gLayerBuffer.get(), before) << variant;
        ExpectAllZero(gBelowLayersBuffer.get());
        EXPECT_EQ(host_->log().Count("readPixels"), 0u) << variant;
        TearDown();
    }
}

TEST_F(LayersTest, TheFloatingOffsetMovesTheWholeReadAndIsClipped) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(4)));
    for (const pi::VPoint offset : {pi::VPoint{2, -3}, pi::VPoint{-4, 5}}) {
        LayerServiceOptions o;
        o.floatCoord = offset;
        Serve(doc, o);
        ASSERT_EQ(Read(), 0);
        const CPlanarImage* target = gLayerBuffer.get();
        ASSERT_NE(target, nullptr);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Target (x, y) comes from layer (x + h, y + v). With offset {2, -3}, target (0,
                // 3) reads layer (2, 0), while target (11, 0) would read (13, -3), which lies
                // outside and stays 0.
                const int sx = x + offset.h, sy = y + offset.v;
                const bool inside = sx >= 0 && sx < kW && sy >= 0 && sy < kH;
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(At(target, k, x, y), inside ? Pattern(4)(k, sx, sy) : 0) << x << "," << y;
            }
        TearDown();  // also checks that no read went outside a channel
    }
}

TEST_F(LayersTest, CmykLayersKeepTheirBlack) {
    LayeredDocument doc;
    doc.mode = pi::plugInModeCMYKColor;
    doc.layers.push_back(MakeLayer("Base", 4, Pattern(1), Ramp(1)));
    doc.layers.push_back(MakeLayer("Ink", 4, Pattern(2), Ramp(2)));
    doc.layers.push_back(MakeLayer("Frost", 4, Pattern(3), Opaque));
    Serve(doc);
    ASSERT_EQ(Read(), 0);
    Reference ref(4);
    ref.Over(doc.layers[0]);
    ref.Over(doc.layers[1]);
    // Alpha goes after the four inks, so the below buffer has five planes.
    ExpectBelow(ref, true);  // black blended like the inks, alpha in plane 4
    const CPlanarImage* target = gLayerBuffer.get();
    ASSERT_EQ(target->Channels(), 5);
    EXPECT_EQ(target->AlphaPlane(), 4);
    // The target's black, plane 3, is the layer's fourth plane, copied unchanged.
    EXPECT_EQ(At(target, 3, 6, 2), Pattern(3)(3, 6, 2));
    EXPECT_EQ(At(target, 4, 6, 2), 255);
}

TEST_F(LayersTest, CmykWithoutTransparencyHasNoAlphaToClamp) {
    LayeredDocument doc;
    doc.mode = pi::plugInModeCMYKColor;
    doc.layers.push_back(MakeLayer("Background", 4, Pattern(5)));
    doc.layers.push_back(MakeLayer("Frost", 4, Pattern(6)));
    Serve(doc);
    ASSERT_EQ(Read(), 0);
    Reference ref(4);
    // A background with no transparency anywhere means there is no alpha plane to compare.
    ref.Over(doc.layers[0]);
    ExpectBelow(ref, false);
    ASSERT_EQ(gLayerBuffer->Channels(), 4);
    for (int x = 0; x < kW; ++x) ASSERT_EQ(At(gLayerBuffer.get(), 3, x, 1), Pattern(6)(3, x, 1));
}

TEST_F(LayersTest, AnAlphaChannelTargetReadsOnePlanePerLayer) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Background", 3, Pattern(1)));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(2)));
    doc.alphaChannel.assign(size_t(kW * kH), 77);
    doc.targetIsAlpha = true;
    Serve(doc);
    ASSERT_EQ(Read(), 0);
    // For an alpha-channel target, the below buffer holds a single plane: plane 0 of each layer
    // below.
    ASSERT_EQ(gBelowLayersBuffer->Channels(), 1);
    EXPECT_EQ(At(gBelowLayersBuffer.get(), 0, 3, 3), Pattern(1)(0, 3, 3));
    EXPECT_EQ(At(gLayerBuffer.get(), 0, 3, 3), Pattern(2)(0, 3, 3));
    EXPECT_EQ(Reads("suite"), 2);  // one plane of each layer
}

// ---- Missing and failing services -----------------------------------------------------

TEST_F(LayersTest, WithoutTheChannelPortsSuiteTheCallbacksRead) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Base", 3, Pattern(1), Ramp(1)));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3), Ramp(3)));
    LayerServiceOptions o;
    o.channelPortsSuite = false;
    // With the offset {1, 1}, target (0, 0) reads layer (1, 1), and the last pixel, (12, 10),
    // reads (13, 11), which lies outside and stays 0.
    o.floatCoord = {1, 1};
    Serve(doc, o);
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(Reads("suite"), 0);
    EXPECT_GT(Reads("procs"), 0);
    EXPECT_EQ(At(gLayerBuffer.get(), 2, 0, 0), Pattern(3)(2, 1, 1));
    EXPECT_EQ(At(gLayerBuffer.get(), 2, kW - 1, kH - 1), 0);
}

TEST_F(LayersTest, WithNeitherPortsNorCallbacksTheHostIsInsufficient) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3)));
    LayerServiceOptions o;
    o.channelPortsSuite = false;
    o.channelPortProcs = false;
    Serve(doc, o);
    // With no route to the pixels, no target buffer is made, but the below buffer still exists and
    // stays empty.
    EXPECT_EQ(Read(), pi::errPlugInHostInsufficient);
    EXPECT_EQ(gLayerBuffer, nullptr);
    ExpectAllZero(gBelowLayersBuffer.get());
}

TEST_F(LayersTest, WithoutTheScriptingSuitesThereIsNoTargetName) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Base", 3, Pattern(1)));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3)));
    LayerServiceOptions o;
    o.actionSuites = false;
    Serve(doc, o);
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(gLayerBuffer, nullptr);
    ExpectAllZero(gBelowLayersBuffer.get());
    Run([] {
        EXPECT_EQ(GetTargetLayerName(), nullptr);
        // d starts non-null so the check below shows that the failing call writes nullptr into it.
        pi::PIActionDescriptor d = reinterpret_cast<pi::PIActionDescriptor>(1);
        EXPECT_EQ(GetLayerProperty(pi::FourCC("Vsbl"), "Base", &d), pi::errPlugInHostInsufficient);
        EXPECT_EQ(d, nullptr);
    });
}

// Each of the three scripting suites alone is enough to lose the target's
// name: the walk is skipped, nothing is read, and what was acquired goes back.
TEST_F(LayersTest, AnyOneScriptingSuiteMissingSkipsTheWalk) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Base", 3, Pattern(1)));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3)));
    for (const char* suite : {pi::kPSActionDescriptorSuite, pi::kPSActionReferenceSuite, pi::kPSActionControlSuite}) {
        Serve(doc);
        // Versions 1 to 3 of the one suite are removed; the other two stay registered.
        for (int32_t v = 1; v <= 3; ++v) host_->UnregisterSuite(suite, v);
        ASSERT_EQ(Read(), 0) << suite;
        EXPECT_EQ(gLayerBuffer, nullptr) << suite;
        ExpectAllZero(gBelowLayersBuffer.get());
        EXPECT_EQ(host_->log().Count("readPixels"), 0u) << suite;
        Run([] {
            EXPECT_EQ(GetTargetLayerName(), nullptr);
            // Without the scripting suites, visibility can't be learnt, so even the first layer
            // reads as not visible.
            EXPECT_FALSE(IsLayerVisible(gFilterRecord->documentInfo->layersDescriptor));
        });
        TearDown();
    }
    // Without a description the count is the record's planes.
    LayerServiceOptions none;
    none.documentInfo = false;
    Serve(doc, none);
    // Without a description, there is nothing to count from but the record.
    Run([] { EXPECT_EQ(CountCompositeChannels(gFilterRecord), gFilterRecord->planes); });
}

TEST_F(LayersTest, UnreadablePortsAndFailedReadsEndTheWalk) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Base", 3, Pattern(1)));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3)));
    LayerServiceOptions unreadable;
    unreadable.unreadablePorts = true;
    Serve(doc, unreadable);
    EXPECT_EQ(Read(), pi::errPlugInHostInsufficient);
    EXPECT_EQ(gLayerBuffer, nullptr);
    ExpectAllZero(gBelowLayersBuffer.get());
    TearDown();

    // The read fails on the second or the fifth read the service is asked for.
    for (int failAt : {2, 5}) {  // in the layer below; in the target
        LayerServiceOptions failing;
        failing.failReadAt = failAt;
        Serve(doc, failing);
        EXPECT_EQ(Read(), hostsim::kReadFaultErr) << failAt;
        EXPECT_EQ(gLayerBuffer, nullptr);
        // When a read fails in the layer below, that layer is not composited, and the below buffer
        // stays zero.
        if (failAt == 2) {
            ExpectAllZero(gBelowLayersBuffer.get());  // a layer that failed is not composited
        } else {
            Reference ref(3);
            ref.Over(doc.layers[0]);
            // When the target's read fails, Base is already composited. Base has no transparency,
            // so there is no alpha plane.
            ExpectBelow(ref, false);
        }
        TearDown();
    }
}

TEST_F(LayersTest, WithoutMemoryTheBuffersAreNotMade) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3)));
    Serve(doc);
    const int64_t live = GetPageMemoryStats().live;
    // The allocation failure is set only around the read; resetting with 0 lets the checks and the
    // teardown allocate as usual.
    FailPageAllocationAfter(1);
    EXPECT_EQ(Read(), pi::memFullErr);
    FailPageAllocationAfter(0);
    EXPECT_EQ(gBelowLayersBuffer, nullptr);
    EXPECT_EQ(gLayerBuffer, nullptr);
    // Whatever the read allocated before it failed has been given back.
    EXPECT_EQ(GetPageMemoryStats().live, live);
}

// ---- The family's other operations ---------------------------------------------------

TEST_F(LayersTest, PropertiesByNameAndTheTargetsName) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Base", 3, Pattern(1)));
    doc.layers.push_back(MakeLayer("Hidden", 3, Pattern(2), nullptr, false));
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(3)));
    // Index 1 makes the hidden layer the target.
    doc.target = 1;
    Serve(doc);
    Run([] {
        std::unique_ptr<char[]> name = GetTargetLayerName();
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name.get(), "Hidden");
        const pi::ReadLayerDesc* layers = gFilterRecord->documentInfo->layersDescriptor;
        EXPECT_TRUE(IsLayerVisible(layers));
        EXPECT_FALSE(IsLayerVisible(layers->next));
        pi::ReadLayerDesc unknown{};
        unknown.name = "Nowhere";
        EXPECT_FALSE(IsLayerVisible(&unknown));
        // The name leads to the second descriptor in the host's list.
        EXPECT_EQ(FindTargetLayer(gFilterRecord->documentInfo, name.get()), layers->next);
        EXPECT_EQ(CountCompositeChannels(gFilterRecord), 3);
        // The document has no transparency, so both counts are the three colour planes.
        EXPECT_EQ(LayerBufferChannels(gFilterRecord), 3);
    });
}

TEST_F(LayersTest, ScaledReadAndTheInputCopies) {
    LayeredDocument doc;
    doc.layers.push_back(MakeLayer("Frost", 3, Pattern(7)));
    for (bool suite : {true, false}) {
        LayerServiceOptions o;
        o.channelPortsSuite = suite;
        Serve(doc, o);
        ASSERT_EQ(Run([] {
            // The whole layer scaled into the top-left 7 x 6 of a buffer.
            CPlanarImage img(kModeRGB, PlaneRect{0, 0, kW, kH}, 3, 8, 0, 0);
            ReadScaledLayerPixels(gFilterRecord->documentInfo->targetCompositeChannels, &img, {0, 0, 6, 7});
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 7; ++x) ASSERT_EQ(At(&img, 1, x, y), Pattern(7)(1, x * kW / 7, y * kH / 6));
            // Samples past the scaled area are left at zero.
            EXPECT_EQ(At(&img, 1, 7, 0), 0);
            EXPECT_EQ(At(&img, 1, 0, 6), 0);
        }), 0);
        // Either route reads once per plane, three times in all.
        EXPECT_EQ(Reads(suite ? "suiteScaled" : "procs"), 3);
        TearDown();
    }
    Serve(doc);
    EXPECT_EQ(Run([] {
        pi::FilterRecord* fr = gFilterRecord;
        // The input rect and planes 0 to 2 are set before advanceState, so the host fills the
        // input with exactly these.
        SetInRect(fr, GetFilterRect(fr));
        fr->inLoPlane = 0;
        fr->inHiPlane = 2;
        ASSERT_EQ(fr->advanceState(), 0);
        CPlanarImage all(kModeRGB, PlaneRect{0, 0, kW, kH}, 3, 8, 1, 0);
        ASSERT_TRUE(CopyInputToImage(&all));
        CPlanarImage one(kModeGrayScale, PlaneRect{2, 3, 6, 20}, 1, 8, 0, 0);  // partly outside the input
        ASSERT_TRUE(CopyInputPlaneToImage(&one, 2, 0));
        // Plane 3 was not among the planes fetched, so the copy refuses it.
        EXPECT_FALSE(CopyInputPlaneToImage(&one, 3, 0));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int k = 0; k < 3; ++k) ASSERT_EQ(At(&all, k, x, y), Pattern(7)(k, x, y));
        EXPECT_EQ(At(&all, 0, -1, -1), 0);  // the border stays
        // The one-plane copy carries input plane 2, placed by the image's rect.
        EXPECT_EQ(At(&one, 0, 1, 2), Pattern(7)(2, 3, 5));
        // This sample lies past the input's last row, so it was not written.
        EXPECT_EQ(At(&one, 0, 1, 10), 0);
    }), 0);
}

// ---- Colour through the host ------------------------------------------------------

TEST_F(LayersTest, BuffersConvertColoursThroughTheHostsColourServices) {
    LayeredDocument doc;
    doc.mode = pi::plugInModeCMYKColor;
    doc.layers.push_back(MakeLayer("Frost", 4, Pattern(1)));
    Serve(doc);
    CPlanarImage outside(kModeCMYK, PlaneRect{0, 0, 2, 2}, 5, 8, 0, 0);
    // Made outside any selector, so there is no record to reach the host's colour services
    // through.
    EXPECT_FALSE(outside.FillColor(Rgb16{0xFF00, 0, 0}));  // no host call, no colour services
    ASSERT_EQ(Run([] {
        CPlanarImage cmyk(kModeCMYK, PlaneRect{0, 0, 3, 2}, 5, 8, 0, 0);
        ASSERT_TRUE(cmyk.FillColor(Rgb16{0xFF00, 0x3300, 0}));
        // The test host's model, in plane values (255 = no ink): black is the
        // brightest component, each ink 255 less the distance below it.
        EXPECT_EQ(At(&cmyk, 0, 2, 1), 255);
        EXPECT_EQ(At(&cmyk, 1, 2, 1), 0x33);
        EXPECT_EQ(At(&cmyk, 2, 2, 1), 0);
        EXPECT_EQ(At(&cmyk, 3, 2, 1), 255);
        EXPECT_EQ(At(&cmyk, 4, 2, 1), 0);  // alpha untouched

        std::unique_ptr<CPlanarImage> rgb = std::make_unique<CPlanarImage>(kModeRGB, PlaneRect{0, 0, 2, 1}, 3, 8, 0, 0);
        ASSERT_NE(rgb->Data(), nullptr);
        *rgb->Sample(0, 1, 0) = 200;
        *rgb->Sample(1, 1, 0) = 100;
        // Pixel (1, 0) is 200, 100, 0: black is 200, and the inks are 255 - 0, 255 - 100 and 255 -
        // 200, that is 255, 155 and 55. Pixel (0, 0), all zero, gets black 0 and inks of 255.
        ASSERT_TRUE(CPlanarImage::ConvertMode(rgb, kModeCMYK));
        ASSERT_EQ(rgb->Channels(), 4);
        EXPECT_EQ(At(rgb.get(), 0, 1, 0), 255);
        EXPECT_EQ(At(rgb.get(), 1, 1, 0), 155);
        EXPECT_EQ(At(rgb.get(), 2, 1, 0), 55);
        EXPECT_EQ(At(rgb.get(), 3, 1, 0), 200);
        EXPECT_EQ(At(rgb.get(), 3, 0, 0), 0);  // black: all the ink there is
        EXPECT_EQ(At(rgb.get(), 0, 0, 0), 255);
    }), 0);
    // The conversions went through the host rather than being done locally.
    EXPECT_GT(host_->CallCount("colorServices"), 0);
}

}  // namespace
}  // namespace frostel
