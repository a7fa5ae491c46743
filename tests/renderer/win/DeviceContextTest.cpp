// The debug drawing through a device context draws the pixels it draws into
// an RGB raster.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "DebugDraw.h"
#include "DeviceContextSurface.h"

namespace rtest {
namespace {

struct MemoryDc {
    HDC h;
    ~MemoryDc() { if (h) DeleteDC(h); }
};
struct GdiBitmap {
    HBITMAP h;
    ~GdiBitmap() { if (h) DeleteObject(h); }
};
// Keeps an object selected into a context while it lives.
struct Selection {
    HDC dc;
    HGDIOBJ previous;
    Selection(HDC d, HGDIOBJ object) : dc(d), previous(SelectObject(d, object)) {}
    ~Selection() { SelectObject(dc, previous); }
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
    for (const auto& draw : drawings) {
        RgbRaster raster(kW, kH);
        draw(raster);

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kW, info.bmiHeader.biHeight = -kH;  // top-down
        info.bmiHeader.biPlanes = 1, info.bmiHeader.biBitCount = 32, info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        MemoryDc dc{CreateCompatibleDC(nullptr)};
        ASSERT_NE(dc.h, nullptr);
        GdiBitmap bitmap{CreateDIBSection(dc.h, &info, DIB_RGB_COLORS, &bits, nullptr, 0)};
        ASSERT_NE(bitmap.h, nullptr);
        Selection selected(dc.h, bitmap.h);
        auto* px = static_cast<uint8_t*>(bits);
        std::fill(px, px + kW * kH * 4, uint8_t(255));
        DeviceContextSurface surface(dc.h);
        draw(surface);
        GdiFlush();
        int drawn = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* bgr = px + (y * kW + x) * 4;
                const uint8_t* rgb = raster.At(x, y);
                ASSERT_EQ(bgr[2], rgb[0]) << x << "," << y;
                ASSERT_EQ(bgr[1], rgb[1]) << x << "," << y;
                ASSERT_EQ(bgr[0], rgb[2]) << x << "," << y;
                drawn += rgb[0] != 255 || rgb[1] != 255 || rgb[2] != 255;
            }
        EXPECT_GT(drawn, 0);
        uint8_t outside[3];
        EXPECT_FALSE(surface.Get(kW, 0, outside));
    }
}

}  // namespace
}  // namespace rtest
