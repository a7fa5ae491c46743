// The debug drawing through a device context draws the pixels it draws into
// an RGB raster.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>

#include "DebugDraw.h"
#include "DeviceContextSurface.h"

namespace rtest {
namespace {

// A memory device context with a white top-down 32-bit DIB section selected
// into it, all let go of together.
class DibCanvas {
public:
    // Negative biHeight makes the DIB top-down, so row y starts at byte y * width * 4, as the
    // pixel loop below indexes it. Every byte is then set to 255 so the canvas starts white.
    DibCanvas(int width, int height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width, info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1, info.bmiHeader.biBitCount = 32, info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        if (dc_ != nullptr) bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // If the DC or the section could not be made, bgra_ stays null and the test's ASSERT_NE
        // stops before drawing.
        if (bitmap_ == nullptr) return;
        previous_ = SelectObject(dc_, bitmap_);
        bgra_ = static_cast<uint8_t*>(bits);
        std::fill(bgra_, bgra_ + size_t(width) * height * 4, uint8_t(255));
    }
    // The original object is selected back before the bitmap is deleted, because GDI will not
    // delete a bitmap that is still selected into a DC.
    ~DibCanvas() {
        if (previous_ != nullptr) SelectObject(dc_, previous_);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;
    HDC dc() const { return dc_; }
    const uint8_t* bgra() const { return bgra_; }  // null when the canvas could not be made

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint8_t* bgra_ = nullptr;
};

TEST(DeviceContext, DrawsAsTheRasterDoes) {
    constexpr int kW = 48, kH = 40;
    const std::function<void(DebugSurface&)> drawings[] = {
        [](DebugSurface& s) { __DrawLineDC(s, 2, 3, 45, 30); },
        [](DebugSurface& s) { __DrawThickLineDC(s, 3.5f, 36.2f, 44.1f, 4.7f, 1.7f); },
        [](DebugSurface& s) {
            const __Point shape[5] = {{6, 4, 0}, {4, 20, 2}, {20, 37, 5}, {42, 30, 1}, {40, 8, 0}};
            __FillPolygonDC(s, 5, shape);
        },
        [](DebugSurface& s) { __BlendPixelDC(s, 30, 90, 200, kW - 1, kH - 1, 0.4f); },
    };
    // Each drawing runs once on an RgbRaster and once on a fresh DC surface, and every pixel must
    // then agree. The DIB stores B,G,R, so the channels are compared crosswise.
    for (const auto& draw : drawings) {
        RgbRaster raster(kW, kH);
        draw(raster);
        DibCanvas canvas(kW, kH);
        ASSERT_NE(canvas.bgra(), nullptr);
        DeviceContextSurface surface(canvas.dc());
        draw(surface);
        // GDI may batch drawing calls, so the batch is flushed before the DIB bits are read
        // directly.
        GdiFlush();
        int drawn = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* bgr = canvas.bgra() + (y * kW + x) * 4;
                const uint8_t* rgb = raster.At(x, y);
                ASSERT_EQ(bgr[2], rgb[0]) << x << "," << y;
                ASSERT_EQ(bgr[1], rgb[1]) << x << "," << y;
                ASSERT_EQ(bgr[0], rgb[2]) << x << "," << y;
                // This counts raster pixels that are not white, so a drawing that leaves both
                // targets blank cannot pass.
                drawn += rgb[0] != 255 || rgb[1] != 255 || rgb[2] != 255;
            }
        EXPECT_GT(drawn, 0);
        uint8_t outside[3];
        // x == kW is one column past the right edge, so Get must refuse it.
        EXPECT_FALSE(surface.Get(kW, 0, outside));
    }
}

}  // namespace
}  // namespace rtest
