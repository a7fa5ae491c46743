// The image transfer's steps one by one, inside a start selector of the test
// host: the write-back of chosen work pixels, the preview and navigator
// reads, the layers' background, and the allocation failures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "Alert.h"
#include "ColorModel.h"
#include "Dialog.h"
#include "FakeBasicSuite.h"
#include "HostSim.h"
#include "HostUtil.h"
#include "ImageTransfer.h"
#include "LayerBuffers.h"
#include "PageMemory.h"
#include "Plugin.h"
#include "SourceImageInternal.h"

using namespace frostel;
using namespace frostel::hostsim;

namespace {

// Body that BodyEntry runs at the start selector. TearDown clears it, so a later run never calls a
// lambda whose captured locals are gone.
std::function<void(pi::FilterRecord&)> gBody;
// When false, BodyEntry requests no rectangles and leaves the body to set its own. The preview and
// navigator tests need this; SetUp restores true before each test.
bool gRequestWhole = true;

// A filter whose start requests the whole image (as the module's does) and
// then runs the test's body in the module's globals.
void BodyEntry(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    // These module globals are set first, so that module functions called from the body see this
    // record, this result and this data pointer.
    auto* fr = static_cast<pi::FilterRecord*>(record);
    gFilterRecord = fr;
    gResult = result;
    gDataPtr = data;
    gBasicSuite = fr->sSPBasic;
    // Marks the filter as using 32-bit coordinates before any rectangle is read or set through the
    // helpers below.
    if (fr->bigDocumentData != nullptr) fr->bigDocumentData->PluginUsing32BitCoordinates = 1;
    const pi::VRect none{0, 0, 0, 0};
    if (selector == pi::filterSelectorStart) {
        if (gRequestWhole) {
            // Requests the whole filter rectangle for input and output on every plane. The last
            // plane index is planes - 1, so a 4-plane document asks for planes 0 to 3.
            const pi::VRect r = GetFilterRect(fr);
            SetInRect(fr, r);
            SetOutRect(fr, r);
            fr->inLoPlane = fr->outLoPlane = 0;
            fr->inHiPlane = fr->outHiPlane = int16_t(fr->planes - 1);
            *result = fr->advanceState();
        }
        // The body runs only when the host accepted the request. When nothing was requested, it
        // runs if the incoming result is already zero.
        if (*result == 0 && gBody) gBody(*fr);
    }
    // Emptying all three rectangles after start and after continue tells the host that no more
    // data is wanted, so the continue loop ends after one round.
    if (selector == pi::filterSelectorStart || selector == pi::filterSelectorContinue) {
        SetInRect(fr, none);
        SetOutRect(fr, none);
        SetMaskRect(fr, none);
    }
    // Cleared so that code running between host calls cannot reach a record the host has since
    // discarded.
    gFilterRecord = nullptr;
}

// Sends module alerts to the current host's message-box log; with no current host the alert is
// dropped. NavigatorFailuresAlertAndCancel checks the log's captions and texts.
void Alerts(const char* caption, const char* text) {
    if (Host* host = Host::Current()) host->RecordMessageBox(caption, text);
}

// Fixture that puts the module's dialog, zoom and view globals back to their defaults before each
// test and checks for page-memory leaks afterwards.
class Steps : public ::testing::Test {
protected:
    void SetUp() override {
        gRequestWhole = true;
        gDialogOpen = false;
        gPreviewScale = 1.0f;
        gZoomLevel = -1.0f;
        gViewX = gViewY = 0;
        SetAlertSink(&Alerts);
        // Live page-block count before the test; TearDown compares against it.
        live_ = GetPageMemoryStats().live;
    }
    void TearDown() override {
        gBody = nullptr;
        gDialogOpen = false;
        // Every module buffer is freed before the count is compared, so a test that stops at a
        // failed assertion does not also report a leak.
        FreeResultBuffer();
        FreeNavigatorSource();
        FreeLayersBackground();
        FreeLayerBuffers();
        // A count of 0 switches failure injection off, so one test's injected failure cannot reach
        // the next.
        FailPageAllocationAfter(0);
        EXPECT_EQ(GetPageMemoryStats().live, live_) << "page blocks leaked";
    }
    RunResult Run(Host& host, std::function<void(pi::FilterRecord&)> body) {
        gBody = std::move(body);
        return host.RunFilter(true);
    }
    int64_t live_ = 0;
};

// Address of output pixel (x, y) in interleaved planes. For example, outRowBytes 17, planes 4 and
// pixel (2, 1) give 17 + 8 = 25 bytes in.
uint8_t* Out(pi::FilterRecord& fr, int32_t x, int32_t y) {
    return static_cast<uint8_t*>(fr.outData) + ptrdiff_t(y) * fr.outRowBytes + ptrdiff_t(x) * fr.planes;
}

}  // namespace

// A 3-plane RGB output has no alpha, so the work RGBA pixel is multiplied by its alpha (composited
// over black). With 4 planes the RGBA bytes are copied unchanged.
TEST_F(Steps, RgbWriteBackCompositesOverBlackWithoutAnAlphaPlane) {
    for (int16_t planes : {int16_t(3), int16_t(4)}) {
        Options o;
        o.rowPadding = 5;
        Host host(&BodyEntry, o);
        host.SetDocument(Document::Blank(3, 2, pi::plugInModeRGBColor, planes));
        const RunResult rr = Run(host, [&](pi::FilterRecord& fr) {
            ASSERT_EQ(PrepareSourceImage(), 0);
            // 3 pixels × 4 bytes: the work buffer is packed and ignores the host's 5 bytes of row
            // padding.
            ASSERT_EQ(gRowBytes, 12);
            // Three cases: half alpha, opaque, and fully transparent.
            const uint8_t work[3][4] = {{200, 100, 50, 128}, {200, 100, 50, 255}, {10, 20, 30, 0}};
            std::memcpy(gWorkRGBA + gRowBytes, work, sizeof work);  // the second row
            ASSERT_EQ(WriteWorkBuffer(), 0);
            const uint8_t* a = Out(fr, 0, 1);
            if (planes == 3) {
                EXPECT_EQ(a[0], 100);  // 200 x 128 / 255, truncated
                // 100 × 128 / 255 = 50.2 gives 50, and 50 × 128 / 255 = 25.1 gives 25.
                EXPECT_EQ(a[1], 50);
                EXPECT_EQ(a[2], 25);
                // Alpha 0 gives black when there is no alpha plane.
                EXPECT_EQ(Out(fr, 2, 1)[0], 0);
            } else {
                EXPECT_EQ(std::memcmp(a, work[0], 4), 0);  // copied, alpha too
                EXPECT_EQ(std::memcmp(Out(fr, 2, 1), work[2], 4), 0);
            }
            // The opaque pixel comes through the same either way.
            EXPECT_EQ(std::memcmp(Out(fr, 1, 1), work[1], 3), 0);
        });
        ASSERT_TRUE(rr.ok) << rr.message;
        // The value reaches the host's document once the run ends, so the output buffer was
        // committed.
        EXPECT_EQ(host.document().At(0, 1)[0], planes == 3 ? 100 : 200);
        EXPECT_EQ(host.Misuses(), 0) << "the row padding was written";
    }
}

// In CMYK the work pixel is converted through the host; a fifth plane keeps the alpha unchanged,
// while 4 planes composite over black before converting.
TEST_F(Steps, CmykWriteBackConvertsAndKeepsAlphaInTheFifthPlane) {
    for (int16_t planes : {int16_t(4), int16_t(5)}) {
        Host host(&BodyEntry);
        host.SetDocument(Document::Blank(2, 1, pi::plugInModeCMYKColor, planes));
        const RunResult rr = Run(host, [&](pi::FilterRecord& fr) {
            ASSERT_EQ(PrepareSourceImage(), 0);
            const uint8_t work[2][4] = {{200, 100, 50, 128}, {0, 255, 0, 255}};
            std::memcpy(gWorkRGBA, work, sizeof work);
            ASSERT_EQ(WriteWorkBuffer(), 0);
            // With 4 planes the first pixel is first composited to (100, 50, 25), as in the RGB
            // test, and only then converted.
            const Cmyk first = planes == 4 ? RgbToCmyk({100, 50, 25}) : RgbToCmyk({200, 100, 50});
            const uint8_t* a = Out(fr, 0, 0);
            EXPECT_EQ(a[0], first.c);
            EXPECT_EQ(a[1], first.m);
            EXPECT_EQ(a[2], first.y);
            EXPECT_EQ(a[3], first.k);
            if (planes == 5) {
                EXPECT_EQ(a[4], 128);
            }
            const Cmyk green = RgbToCmyk({0, 255, 0});
            // Only magenta is checked for the opaque green pixel.
            EXPECT_EQ(Out(fr, 1, 0)[1], green.m);

            // The dialog's preview is shown as RGB: no conversion.
            gDialogOpen = true;
            // Host calls are counted by name, so an unchanged Convert8 count proves the preview
            // path skipped conversion.
            const int conversions = Host::Current()->CallCount("Convert8");
            ASSERT_EQ(WriteWorkBuffer(), 0);
            EXPECT_EQ(Host::Current()->CallCount("Convert8"), conversions);
            EXPECT_EQ(std::memcmp(Out(fr, 0, 0), work[0], 4), 0);
            EXPECT_EQ(std::memcmp(Out(fr, 1, 0), work[1], 4), 0);
            gDialogOpen = false;
        });
        ASSERT_TRUE(rr.ok) << rr.message;
    }
}

// A conversion failing on the fourth of four rows must leave all four output rows as they were,
// even though three rows had already converted.
TEST_F(Steps, AFailedCmykWriteLeavesTheOutputBufferAlone) {
    Host host(&BodyEntry);
    const int32_t rows = 4;
    host.SetDocument(Document::Blank(5, rows, pi::plugInModeCMYKColor, 4));
    const RunResult rr = Run(host, [&](pi::FilterRecord& fr) {
        ASSERT_EQ(PrepareSourceImage(), 0);
        // i × 11 modulo 256 gives every row different bytes, so a partial write would show.
        for (int32_t i = 0; i < gRowBytes * rows; ++i) gWorkRGBA[i] = uint8_t(i * 11);
        const auto* out = static_cast<const uint8_t*>(fr.outData);
        const std::vector<uint8_t> before(out, out + size_t(fr.outRowBytes) * rows);
        // With one Convert8 call per row, the failing call is the current count plus 4.
        Host::Current()->options().failConvertAt = Host::Current()->CallCount("Convert8") + rows;  // the last row
        EXPECT_EQ(WriteWorkBuffer(), kConvertFailedErr);
        EXPECT_EQ(std::vector<uint8_t>(out, out + before.size()), before);
    });
    EXPECT_TRUE(rr.ok) << rr.message;
}

// The full plugin, with page allocation failing once in start, for RGB and CMYK. Start must return
// memFullErr, leave the document untouched, and keep suite acquires and releases balanced.
TEST_F(Steps, EveryAllocationFailureGivesOutOfMemoryAndTouchesNothing) {
    for (int64_t failing : {1, 2}) {
        for (int16_t mode : {pi::plugInModeRGBColor, pi::plugInModeCMYKColor}) {
            Host host(&PluginMain);
            Document doc = Document::Blank(16, 8, mode, 4);
            // i × 7 modulo 256 spreads values over every plane.
            for (size_t i = 0; i < doc.pixels.size(); ++i) doc.pixels[i] = uint8_t(i * 7);
            if (mode == pi::plugInModeCMYKColor)
                for (int32_t i = 0; i < 16 * 8; ++i) {
                    uint8_t* p = doc.pixels.data() + 4 * i;
                    const Cmyk c = RgbToCmyk({p[0], p[1], p[2]});
                    p[0] = c.c, p[1] = c.m, p[2] = c.y, p[3] = c.k;
                }
            host.SetDocument(doc);
            // The parameters selector runs first, as a real host would run it, so start sees the
            // filter's parameters in place.
            ASSERT_EQ(host.CallSelector(pi::filterSelectorParameters), 0);
            // Counts 1 and 2 make different page allocations fail inside start; 0 turns the
            // injection off before the checks.
            FailPageAllocationAfter(failing);
            const RunResult rr = host.RunFilter(false);
            FailPageAllocationAfter(0);
            EXPECT_FALSE(rr.ok);
            EXPECT_EQ(rr.failedSelector, pi::filterSelectorStart);
            EXPECT_EQ(rr.result, pi::memFullErr);
            EXPECT_EQ(host.document().pixels, doc.pixels);
            // Version 1 of the colour space suite must be released as often as it was acquired,
            // even on the failure path.
            EXPECT_EQ(host.SuiteBalance(pi::kPSColorSpaceSuite, 1), 0);
            EXPECT_EQ(host.Misuses(), 0);
        }
    }
}

namespace {

struct FakePreview : PreviewPort {
    // -1 in the scaled size marks that SetScaledImageSize was never called.
    int32_t width = 0, height = 0, scaledWidth = -1, scaledHeight = -1, x = 0, y = 0;
    int32_t ClientWidth() const override { return width; }
    int32_t ClientHeight() const override { return height; }
    void SetScaledImageSize(int32_t w, int32_t h) override { scaledWidth = w, scaledHeight = h; }
    int32_t ViewX() const override { return x; }
    int32_t ViewY() const override { return y; }
    void SetView(int32_t vx, int32_t vy) override { x = vx, y = vy; }
};

}  // namespace

// The document is 400×300 and the preview 100×100, so the fit scale is the larger of 400/100 and
// 300/100, which is 4. The expected values fit scale = fit − level, clamped to between 1 and fit:
// level 0 gives 4, level 2 gives 2, level 3 gives 1.
TEST_F(Steps, PreviewReadsFollowTheZoomLevelAndKeepTheViewInside) {
    gRequestWhole = false;
    Host host(&BodyEntry);
    host.SetDocument(Document::Blank(400, 300));
    FilterData data{};
    FakePreview preview;
    preview.width = preview.height = 100;
    const RunResult rr = Run(host, [&](pi::FilterRecord& fr) {
        gData = &data;
        gDialogOpen = true;
        auto read = [&](float zoom) {
            // Each read starts from the same preview bounds, so one read's changes do not carry
            // into the next.
            data = FilterData{0, 0, 100, 100, 0};
            gZoomLevel = zoom;
            ASSERT_EQ(ReadPreviewImage(preview), 0);
        };
        // First read: 1:1.
        read(-1.0f);
        EXPECT_EQ(gFitScale, 4.0f);  // 400 / 100
        EXPECT_TRUE(gZoomable);
        // The -1 request for 1:1 is stored as the level that yields scale 1: 4 − 3.
        EXPECT_EQ(gZoomLevel, 3.0f);
        EXPECT_EQ(gPreviewScale, 1.0f);
        EXPECT_EQ(preview.scaledWidth, 400);
        // 16.16 fixed point: 0x10000 is a rate of 1, and 4 × 0x10000 below samples every fourth
        // pixel.
        EXPECT_EQ(fr.inputRate, 0x10000);
        EXPECT_EQ(fr.inputPadding, 255);
        EXPECT_EQ(fr.maskPadding, 255);
        // The preview asks only for the three colour planes, 0 to 2.
        EXPECT_EQ(fr.inHiPlane, 2);
        // The whole document.
        read(0.0f);
        EXPECT_EQ(gPreviewScale, 4.0f);
        EXPECT_EQ(preview.scaledWidth, 100);
        EXPECT_EQ(preview.scaledHeight, 75);
        EXPECT_EQ(preview.x, 0);
        EXPECT_EQ(fr.inputRate, 4 * 0x10000);
        EXPECT_EQ(fr.maskRate, 4 * 0x10000);
        pi::VRect in = GetInRect(&fr);
        // At scale 4, the 400×300 document shrinks to 100×75, so the input rectangle is in scaled
        // pixels.
        EXPECT_EQ(in.bottom, 75);
        EXPECT_EQ(in.right, 100);
        EXPECT_EQ(fr.inRowBytes, 100 * 3);
        // Half way in: the view moves by half the growth, staying centred.
        read(2.0f);
        EXPECT_EQ(gPreviewScale, 2.0f);
        EXPECT_EQ(preview.x, 50);  // (200 - 100) / 2
        EXPECT_EQ(preview.y, 37);  // (150 - 75) / 2
        in = GetInRect(&fr);
        EXPECT_EQ(in.top, 37);
        EXPECT_EQ(in.left, 50);
        EXPECT_EQ(in.bottom, 137);
        EXPECT_EQ(in.right, 150);
        // A view past the image is pulled back.
        preview.x = 1000, preview.y = -5;
        read(2.0f);
        // At scale 2 the image is 200 wide, so the largest view x is 200 − 100. A negative y
        // clamps to 0.
        EXPECT_EQ(preview.x, 100);  // 400 / 2 - 100
        EXPECT_EQ(preview.y, 0);
        // Zoom levels outside the range clamp to the fit scale and 1:1.
        read(-7.0f);
        EXPECT_EQ(gPreviewScale, 4.0f);
        read(9.0f);
        EXPECT_EQ(gPreviewScale, 1.0f);
        // The read leaves the preview bounds in data as they were set.
        EXPECT_EQ(data.previewTop, 0);
        EXPECT_EQ(data.previewBottom, 100);

        // A preview without size asks the host for nothing.
        const int advances = Host::Current()->CallCount("advanceState");
        // A zero third field in data, or a zero client height, makes the read return 0 without
        // calling advanceState.
        data = FilterData{0, 0, 0, 100, 0};
        EXPECT_EQ(ReadPreviewImage(preview), 0);
        preview.height = 0;
        data = FilterData{0, 0, 100, 100, 0};
        EXPECT_EQ(ReadPreviewImage(preview), 0);
        EXPECT_EQ(Host::Current()->CallCount("advanceState"), advances);
        gData = nullptr;
    });
    ASSERT_TRUE(rr.ok) << rr.message;
}

// The filter rectangle spans rows 50 to 250 and columns 50 to 350, so it is 300 wide and 200 high.
// Against a 100×80 preview this gives max(3, 2.5) = 3 as the fit. Level 1 gives scale 2, and the
// corner 50 maps to 25.
TEST_F(Steps, APreviewOfAnOffsetSelectionStartsAtItsCorner) {
    gRequestWhole = false;
    Options o;
    o.filterRect = pi::VRect{50, 50, 250, 350};
    Host host(&BodyEntry, o);
    host.SetDocument(Document::Blank(400, 300));
    FilterData data{0, 0, 80, 100, 0};
    FakePreview preview;
    preview.width = 100, preview.height = 80;
    const RunResult rr = Run(host, [&](pi::FilterRecord& fr) {
        gData = &data;
        gDialogOpen = true;
        gZoomLevel = 1.0f;  // fit 3.0: scale 2
        ASSERT_EQ(ReadPreviewImage(preview), 0);
        EXPECT_EQ(gFitScale, 3.0f);
        EXPECT_EQ(gPreviewScale, 2.0f);
        const pi::VRect in = GetInRect(&fr);
        EXPECT_EQ(in.top, 25);
        EXPECT_EQ(in.left, 25);
        EXPECT_EQ(in.bottom, 105);  // at most the preview's height below the corner
        // 100 columns, the preview's width, to the right of the corner.
        EXPECT_EQ(in.right, 125);
        EXPECT_NE(fr.inData, nullptr);
        gData = nullptr;
    });
    ASSERT_TRUE(rr.ok) << rr.message;
}

// The navigator buffer is 4 bytes per pixel. RGB copies the first four planes; CMYK converts the
// inks and takes alpha from the fifth plane. This is checked both through the colour space suite
// and with the suite disabled.
TEST_F(Steps, NavigatorReadsTheWholeDocumentOnce) {
    for (bool suite : {true, false}) {
        for (int16_t mode : {pi::plugInModeRGBColor, pi::plugInModeCMYKColor}) {
            SCOPED_TRACE(std::string(suite ? "suite " : "fallback ") + std::to_string(mode));
            gRequestWhole = false;
            Options o;
            if (!suite) o.disabledSuites = {pi::kPSColorSpaceSuite};
            Host host(&BodyEntry, o);
            Document doc = Document::Blank(6, 3, mode, 5);
            // 37i + 11 modulo 256 makes neighbouring planes differ.
            for (size_t i = 0; i < doc.pixels.size(); ++i) doc.pixels[i] = uint8_t(37 * i + 11);
            host.SetDocument(doc);
            FilterData data{};
            const RunResult rr = Run(host, [&](pi::FilterRecord&) {
                gData = &data;
                ASSERT_TRUE(ReadSourceImage());
                EXPECT_EQ(data.previewBottom, 3);
                EXPECT_EQ(data.previewRight, 6);
                ASSERT_EQ(gNavigatorWidth, 6);
                for (int32_t y = 0; y < 3; ++y)
                    for (int32_t x = 0; x < 6; ++x) {
                        const uint8_t* s = doc.At(x, y);
                        const uint8_t* d = gNavigatorSource + (y * 6 + x) * 4;
                        uint8_t want[4] = {s[0], s[1], s[2], s[3]};
                        if (mode == pi::plugInModeCMYKColor) {
                            const Rgb c = CmykToRgb({s[0], s[1], s[2], s[3]});
                            want[0] = c.r, want[1] = c.g, want[2] = c.b;
                            if (!suite) {
                                // Fallback inks: each 8-bit value is inverted and scaled, cyan,
                                // magenta and yellow to 0–170 and black to 0–100. For example, 0
                                // becomes 170 and 100.
                                auto ink = [](uint8_t v, float per) { return uint8_t(float(255 - v) / per); };
                                frostel::CmykToRgb(ink(s[0], 1.5f), ink(s[1], 1.5f), ink(s[2], 1.5f),
                                                   ink(s[3], 2.55f), want[0], want[1], want[2]);
                            }
                            want[3] = s[4];
                        }
                        ASSERT_EQ(std::memcmp(d, want, 4), 0) << x << "," << y;
                    }
                // A second read must reuse the buffer it already holds, so advanceState is not
                // called again.
                const int advances = Host::Current()->CallCount("advanceState");
                EXPECT_TRUE(ReadSourceImage());
                EXPECT_EQ(Host::Current()->CallCount("advanceState"), advances);
                gData = nullptr;
            });
            ASSERT_TRUE(rr.ok) << rr.message;
            FreeNavigatorSource();
        }
    }
}

// The navigator's read keeps the selection too: the preview's contours are
// traced in it as OK traces them.
TEST_F(Steps, NavigatorKeepsTheWholeSelection) {
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selection" : "none");
        gRequestWhole = false;
        Host host(&BodyEntry, Options{});
        Document doc = Document::Blank(7, 4);
        if (selected) {
            doc.mask.assign(7 * 4, 0);
            // The mask repeats 255, 1, 2, so partial and full selection values both appear.
            for (size_t i = 0; i < doc.mask.size(); ++i) doc.mask[i] = uint8_t(i % 3 == 0 ? 255 : i % 3);
        }
        host.SetDocument(doc);
        FilterData data{};
        const RunResult rr = Run(host, [&](pi::FilterRecord&) {
            gData = &data;
            ASSERT_TRUE(ReadSourceImage());
            if (selected) {
                ASSERT_NE(gNavigatorSelection, nullptr);
                EXPECT_EQ(std::vector<uint8_t>(gNavigatorSelection, gNavigatorSelection + doc.mask.size()), doc.mask);
            } else {
                EXPECT_EQ(gNavigatorSelection, nullptr);
            }
            gData = nullptr;
        });
        ASSERT_TRUE(rr.ok) << rr.message;
        FreeNavigatorSource();
        EXPECT_EQ(gNavigatorSelection, nullptr);
    }
}

// First the host refuses advanceState, then a page allocation fails. Each read returns false, sets
// userCanceledErr and shows one alert whose text depends on the cause.
TEST_F(Steps, NavigatorFailuresAlertAndCancel) {
    gRequestWhole = false;
    {
        Options o;
        o.refuseAdvance = true;
        Host host(&BodyEntry, o);
        host.SetDocument(Document::Blank(4, 4));
        Run(host, [&](pi::FilterRecord&) {
            EXPECT_FALSE(ReadSourceImage());
            EXPECT_EQ(*gResult, pi::userCanceledErr);
            EXPECT_EQ(gNavigatorSource, nullptr);
            *gResult = 0;
        });
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        EXPECT_EQ(host.MessageBoxes()[0].text, "Photoshop cannot allocate so big memory\nTry to use smaller pictures");
        EXPECT_EQ(host.MessageBoxes()[0].caption, "Plugin Alert");
    }
    Host host(&BodyEntry);
    host.SetDocument(Document::Blank(4, 4));
    Run(host, [&](pi::FilterRecord&) {
        // The allocation fails before the host is asked for anything, so advanceState is never
        // called.
        FailPageAllocationAfter(1);
        EXPECT_FALSE(ReadSourceImage());
        FailPageAllocationAfter(0);
        EXPECT_EQ(*gResult, pi::userCanceledErr);
        EXPECT_EQ(host.CallCount("advanceState"), 0);
        *gResult = 0;
    });
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].text, "Cannot allocate so big intermedia memory\nTry to use smaller pictures");
}

namespace {

// A host that serves one 16-bit row, for the navigator's deep conversions.
uint16_t gDeepRow[6];
pi::OSErr ServeDeepRow() { return 0; }

}  // namespace

// The expected values fit dividing by 128 and capping at 255: 32768 gives 256, capped to 255; 127
// gives 0; 16384 gives 128; 256 gives 2.
TEST_F(Steps, NavigatorReducesSixteenBitValues) {
    EXPECT_EQ(Reduce16(32768), 255);
    EXPECT_EQ(Reduce16(32767), 255);
    EXPECT_EQ(Reduce16(128), 1);
    EXPECT_EQ(Reduce16(127), 0);

    pi::FilterRecord fr{};
    fr.imageMode = pi::plugInModeRGB48;
    fr.depth = 16;
    fr.planes = 3;
    // One row and two columns.
    fr.filterRect = {0, 0, 1, 2};
    const uint16_t values[6] = {32768, 32767, 128, 0, 16384, 256};
    std::memcpy(gDeepRow, values, sizeof values);
    fr.inData = gDeepRow;
    fr.inRowBytes = sizeof gDeepRow;
    fr.advanceState = &ServeDeepRow;
    int16_t result = 0;
    gFilterRecord = &fr;
    gResult = &result;
    ASSERT_TRUE(ReadSourceImage());
    // With no alpha plane, each pixel gets alpha 255.
    const uint8_t want[8] = {255, 255, 1, 255, 0, 128, 2, 255};
    EXPECT_EQ(std::memcmp(gNavigatorSource, want, 8), 0);
    gFilterRecord = nullptr;
    gResult = nullptr;
}

namespace {

// A colour space suite whose 16-bit CMYK -> RGB answer is easy to predict:
// RGB in places 1 to 3 as full scale minus cyan, magenta, yellow.
int gDeepConversions = 0;
// It rejects any call other than CMYK to RGB with two colours, so a successful run shows the row
// was converted in a single call. It writes 0 to place 0 and 32768 minus each ink to places 1 to
// 3.
pi::SPErr FakeConvert16(pi::int16 from, pi::int16 to, pi::Color16* colors, pi::int16 count) {
    ++gDeepConversions;
    if (from != pi::plugIncolorServicesCMYKSpace || to != pi::plugIncolorServicesRGBSpace || count != 2) return -1;
    for (int i = 0; i < count; ++i) {
        const pi::Color16 c = {colors[i][0], colors[i][1], colors[i][2], colors[i][3]};
        colors[i][0] = 0;
        for (int k = 0; k < 3; ++k) colors[i][k + 1] = uint16_t(32768 - c[k]);
    }
    return 0;
}
// Only the 16-bit conversion entry is filled in.
const pi::PSColorSpaceSuite1 kFakeColorSpace{{}, nullptr, &FakeConvert16};

// Two 16-bit CMYK pixels with alpha: cyan, magenta, yellow, black, alpha.
uint16_t gDeepCmyk[10] = {0, 32768, 128, 0, 32768, 16384, 256, 32767, 100, 128};

}  // namespace

// Fake suite: pixel 0 (0, 32768, 128) gives (32768, 0, 32640), which reduces to (255, 0, 255).
// Fallback: pixel 0 reduces to (0, 255, 1, 0) and its inks are (170, 0, 169, 100). Each channel is
// then 255 − ink − black, floored at 0, which gives (0, 155, 0).
TEST_F(Steps, NavigatorConvertsSixteenBitCmykWithAndWithoutTheSuite) {
    for (bool suite : {true, false}) {
        SCOPED_TRACE(suite ? "suite" : "fallback");
        fakebasic::gState = {};
        if (suite) fakebasic::gState.suites[{pi::kPSColorSpaceSuite, 1}] = &kFakeColorSpace;
        pi::SPBasicSuite basic = fakebasic::Suite();
        gDeepConversions = 0;
        pi::FilterRecord fr{};
        fr.imageMode = pi::plugInModeCMYK64;
        fr.depth = 16;
        fr.planes = 5;
        fr.filterRect = {0, 0, 1, 2};
        fr.inData = gDeepCmyk;
        fr.inRowBytes = sizeof gDeepCmyk;
        fr.advanceState = &ServeDeepRow;
        fr.sSPBasic = &basic;
        int16_t result = 0;
        gFilterRecord = &fr;
        gResult = &result;
        gBasicSuite = &basic;
        ASSERT_TRUE(ReadSourceImage());
        EXPECT_TRUE(gIsCmyk);
        // Suite: R, G, B from places 1 to 3 reduced to 8 bits, alpha reduced.
        // Fallback: each plane reduced first, then the ink formula.
        const uint8_t withSuite[8] = {255, 0, 255, 255, 128, 254, 0, 1};
        // Pixel 1 reduces to (128, 2, 255, 0). Its inks are (84, 168, 0, 100), so it becomes (71,
        // 0, 155). Its alpha of 128 reduces to 1.
        const uint8_t fallback[8] = {0, 155, 0, 255, 71, 0, 155, 1};
        EXPECT_EQ(std::memcmp(gNavigatorSource, suite ? withSuite : fallback, 8), 0);
        EXPECT_EQ(gDeepConversions, suite ? 1 : 0);  // one call for the row
        // Acquires and releases match whether or not the suite was found.
        EXPECT_EQ(fakebasic::Acquires(pi::kPSColorSpaceSuite, 1), fakebasic::Releases(pi::kPSColorSpaceSuite, 1));
        FreeNavigatorSource();
        gFilterRecord = nullptr;
        gResult = nullptr;
        gBasicSuite = nullptr;
    }
    fakebasic::gState = {};
}

// Buffers past what a 32-bit row can say are refused before anything is
// allocated; sizes above 4 GiB are computed whole.
TEST_F(Steps, OversizedRectanglesGiveOutOfMemoryWithoutAllocating) {
    size_t row = 0, total = 0;
    // 40000 × 4 = 160000 bytes a row, times 30000 rows = 4.8e9 bytes, which needs the 64-bit
    // total.
    ASSERT_TRUE(BufferSize(40000, 30000, 4, row, total));
    EXPECT_EQ(row, 160000u);
    EXPECT_EQ(total, size_t(4800000000ull));
    // 600000000 × 4 is more than 2147483647, the largest signed 32-bit row size.
    EXPECT_FALSE(BufferSize(600000000, 1, 4, row, total));  // a row of 2.4 GB
    EXPECT_FALSE(BufferSize(-1, 1, 4, row, total));

    pi::BigDocumentStruct big{};
    big.PluginUsing32BitCoordinates = 1;
    // Two rows of 600 million RGB pixels: PrepareSourceImage must refuse with memFullErr, store it
    // in the result, and leave both buffers null and the page count unchanged.
    big.filterRect32 = big.outRect32 = {0, 0, 2, 600000000};
    pi::FilterRecord fr{};
    fr.imageMode = pi::plugInModeRGBColor;
    fr.planes = 3;
    fr.bigDocumentData = &big;
    int16_t result = 0;
    gFilterRecord = &fr;
    gResult = &result;
    const int64_t live = GetPageMemoryStats().live;
    EXPECT_EQ(PrepareSourceImage(), pi::memFullErr);
    EXPECT_EQ(result, pi::memFullErr);
    EXPECT_EQ(gSourceRGBA, nullptr);
    EXPECT_EQ(gWorkRGBA, nullptr);
    EXPECT_EQ(GetPageMemoryStats().live, live);
    gFilterRecord = nullptr;
    gResult = nullptr;
}

// Transparent pixels show square cells 7 pixels wide, alternating 204 and 255 and starting with
// 204 at the corner. An opaque pixel shows its own colour.
TEST_F(Steps, LayersBackgroundIsACheckerboardUnderTransparentPixels) {
    Host host(&BodyEntry);
    host.SetDocument(Document::Blank(16, 9, pi::plugInModeRGBColor, 4));
    const RunResult rr = Run(host, [&](pi::FilterRecord&) {
        gBelowLayersBuffer = std::make_unique<CPlanarImage>(kModeRGB, PlaneRect{0, 0, 16, 9}, 4, 8, 0, 0);
        ASSERT_NE(gBelowLayersBuffer->Data(), nullptr);
        *gBelowLayersBuffer->Sample(0, 3, 8) = 90;  // opaque red-ish pixel at (3, 8)
        *gBelowLayersBuffer->Sample(3, 3, 8) = 255;
        gDialogOpen = true;
        ASSERT_EQ(PrepareSourceImage(), 0);
        ASSERT_NE(gLayersBackground, nullptr);
        auto at = [](int x, int y) { return gLayersBackground + (y * 16 + x) * 3; };
        EXPECT_EQ(at(0, 0)[0], 204);
        EXPECT_EQ(at(6, 6)[2], 204);
        EXPECT_EQ(at(7, 0)[1], 255);  // the cell to its right
        EXPECT_EQ(at(0, 7)[0], 255);
        EXPECT_EQ(at(7, 7)[0], 204);
        EXPECT_EQ(at(3, 8)[0], 90);
        // Planes the test did not set read as 0.
        EXPECT_EQ(at(3, 8)[1], 0);

        // One channel: grey from it.
        gBelowLayersBuffer = std::make_unique<CPlanarImage>(kModeGrayScale, PlaneRect{0, 0, 16, 9}, 1, 8, 0, 0);
        ASSERT_NE(gBelowLayersBuffer->Data(), nullptr);
        *gBelowLayersBuffer->Sample(0, 2, 2) = 77;
        BuildLayersBackground();
        EXPECT_EQ(at(2, 2)[0], 77);
        EXPECT_EQ(at(2, 2)[2], 77);
        // No layers below: no background.
        gBelowLayersBuffer.reset();
        // With no buffer, the background is freed and left null.
        BuildLayersBackground();
        EXPECT_EQ(gLayersBackground, nullptr);
        gDialogOpen = false;
    });
    ASSERT_TRUE(rr.ok) << rr.message;
}

// The 8×6 layer is sampled at scale 2 from view x 1, giving the 4×3 work image.
TEST_F(Steps, ThePreviewSourceComesFromTheTargetLayerAtThePreviewScale) {
    Host host(&BodyEntry);
    host.SetDocument(Document::Blank(4, 3, pi::plugInModeRGBColor, 4));
    const RunResult rr = Run(host, [&](pi::FilterRecord&) {
        gLayerBuffer = std::make_unique<CPlanarImage>(kModeRGB, PlaneRect{0, 0, 8, 6}, 4, 8, 0, 0);
        ASSERT_NE(gLayerBuffer->Data(), nullptr);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 6; ++y) {
                *gLayerBuffer->Sample(0, x, y) = uint8_t(10 * x + y);
                *gLayerBuffer->Sample(3, x, y) = uint8_t(200 + y);
            }
        gDialogOpen = true;
        gPreviewScale = 2.0f;
        gViewX = 1;
        ASSERT_EQ(PrepareSourceImage(), 0);
        // Work pixel (x, y) shows layer pixel (2 (x + 1), 2 y), clamped to the layer.
        EXPECT_EQ(gSourceRGBA[0], 20);
        // Work x 2 reads layer column 6, whose value is 10 × 6 = 60.
        EXPECT_EQ(gSourceRGBA[4 * 2], 60);
        EXPECT_EQ(gSourceRGBA[4 * 3], 70);  // column 8 clamps to 7
        // The second work row reads layer row 2, whose alpha is 200 + 2.
        EXPECT_EQ(gSourceRGBA[gRowBytes + 3], 202);
        gDialogOpen = false;
    });
    ASSERT_TRUE(rr.ok) << rr.message;
}

// The channel equals 255 − ink − black, floored at 0. For example, 255 − 10 − 50 = 195.
TEST(PixelHelpers, CmykToRgbAndFillRgba) {
    uint8_t r, g, b;
    frostel::CmykToRgb(10, 200, 0, 50, r, g, b);
    EXPECT_EQ(r, 195);
    EXPECT_EQ(g, 5);
    EXPECT_EQ(b, 205);
    frostel::CmykToRgb(205, 255, 0, 50, r, g, b);  // x + k = 255: no light left
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0);

    std::vector<uint8_t> px(3 * 2 * 4, 7);
    // The colour's low byte becomes R, the next G, the next B, and alpha is always 255.
    FillRgba(px.data(), 3, 2, 0x00332211);
    for (size_t i = 0; i < px.size(); i += 4) {
        EXPECT_EQ(px[i], 0x11);
        EXPECT_EQ(px[i + 1], 0x22);
        EXPECT_EQ(px[i + 2], 0x33);
        EXPECT_EQ(px[i + 3], 255);
    }
    FillRgba(nullptr, 3, 2, 0);  // ignored
}

namespace {

// Records the last values shown and how many times Show was called.
struct FakeProgressBar : ProgressPort {
    int32_t done = -1, total = -1, shown = 0;
    void Show(int32_t d, int32_t t) override { done = d, total = t, ++shown; }
};
int32_t gHostDone = -1, gHostTotal = -1;
void HostProgress(pi::int32 done, pi::int32 total) { gHostDone = done, gHostTotal = total; }

}  // namespace

// SetProgress truncates both values and keeps done at 0 or more. With the dialog open it reports
// only to the bar, and reports nowhere when there is no bar; with no record it does nothing.
TEST_F(Steps, ProgressGoesToTheDialogsBarWhileItIsOpenElseToTheHost) {
    pi::FilterRecord fr{};
    fr.progressProc = &HostProgress;
    gFilterRecord = &fr;
    FakeProgressBar bar;
    gProgressPort = &bar;

    SetProgress(-3.7f, 100.9f);  // truncated, done not below 0
    EXPECT_EQ(gHostDone, 0);
    // 100.9 truncates to 100.
    EXPECT_EQ(gHostTotal, 100);
    EXPECT_EQ(bar.shown, 0);

    gDialogOpen = true;
    gHostDone = -1;
    SetProgress(42.9f, 50.0f);
    EXPECT_EQ(bar.done, 42);
    EXPECT_EQ(bar.total, 50);
    EXPECT_EQ(gHostDone, -1);
    gProgressPort = nullptr;
    SetProgress(1, 2);  // the dialog without a bar yet: nothing to show
    EXPECT_EQ(gHostDone, -1);

    gDialogOpen = false;
    gFilterRecord = nullptr;
    SetProgress(1, 2);  // no record: nothing
}

// Each row copies width × planes × depth / 8 bytes, rounded up. Ten 1-bit pixels take 2 bytes;
// depth 0 counts as 8 bits, so 3 pixels × 2 planes take 6. The padding bytes after each row stay
// 0xEE.
TEST_F(Steps, APassedThroughDocumentCopiesWholeRowsAtItsOwnSampleSize) {
    struct Case {
        int16_t depth, planes, width;
        size_t rowBytes;  // what a row of the document holds
    };
    const Case cases[] = {{1, 1, 10, 2}, {8, 3, 5, 15}, {16, 3, 5, 30}, {32, 3, 5, 60}, {32, 4, 3, 48}, {0, 2, 3, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + ", " + std::to_string(c.planes) + " planes");
        constexpr int kRows = 3, kPadding = 3;
        const int32_t stride = int32_t(c.rowBytes) + kPadding;
        std::vector<uint8_t> in(size_t(stride) * kRows), out(in.size(), 0xEE);
        for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7 + 1);
        pi::FilterRecord fr{};
        // Lab mode is used; the copy only needs depth, planes and width.
        fr.imageMode = pi::plugInModeLabColor;
        fr.depth = c.depth;
        fr.planes = c.planes;
        fr.outRect = {0, 0, kRows, c.width};
        fr.inData = in.data();
        fr.outData = out.data();
        fr.inRowBytes = fr.outRowBytes = stride;
        gFilterRecord = &fr;
        CopyInputToOutput();
        gFilterRecord = nullptr;
        for (int y = 0; y < kRows; ++y) {
            const uint8_t* o = out.data() + size_t(y) * stride;
            EXPECT_EQ(std::memcmp(o, in.data() + size_t(y) * stride, c.rowBytes), 0) << "row " << y;
            for (int k = 0; k < kPadding; ++k) EXPECT_EQ(o[c.rowBytes + size_t(k)], 0xEE) << "row " << y;
        }
    }
}
