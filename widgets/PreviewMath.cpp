/*
 * Sizes and places the preview bitmap, cuts a zoomed view out of a bottom-up 24-bit image, turns
 * the host's interleaved 8- or 16-bit buffer into bottom-up blue-green-red rows, and maps client
 * pixels to and from percent of the document. Both layout functions round the shown width down to
 * a multiple of 4 and centre the bitmap where it is smaller than the client area. Both pixel
 * writers store output row r at height - 1 - r. ClientToPercent and PercentToClient undo each
 * other for the same frame, apart from ClientToPercent treating negative client coordinates as 0.
 */
#include "PreviewMath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace frostel::widgets {

namespace {
// A 16-bit channel (full scale 0x8000) as 8 bits; the row may be unaligned.
uint8_t Deep(const uint8_t* p) {
    // The two bytes are read in native order; 0x8000 >> 7 is 256, so full scale is capped to 255,
    // and 0x4000 gives 128.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return uint8_t(std::min(255, v >> 7));
}
}  // namespace

PreviewLayout LayoutPreviewBitmap(int clientWidth, int clientHeight, int rectWidth, int rectHeight) {
    PreviewLayout l;
    // Rounding down to a multiple of 4 makes a row of width x 3 bytes a multiple of 4, e.g. a
    // client 603 wide and a rectangle 800 wide give 600.
    l.width = std::max(0, std::min(clientWidth, rectWidth)) / 4 * 4;
    l.height = std::max(0, std::min(clientHeight, rectHeight));
    // A rectangle wider than the client area yields a negative half-difference, so the bitmap
    // starts at the left edge.
    l.offsetX = std::max(0, (clientWidth - rectWidth) / 2);
    l.offsetY = std::max(0, (clientHeight - rectHeight) / 2);
    return l;
}

PreviewView ClampPreviewView(int clientWidth, int clientHeight, int imageWidth, int imageHeight, float zoom,
                             int viewX, int viewY) {
    PreviewView v{0, 0, 0, 0, 0, 0};
    // The negated test also rejects a NaN zoom; each rejected case returns an all-zero view.
    if (!(zoom > 0.0f) || zoom > 64.0f || imageWidth <= 0 || imageHeight <= 0) return v;
    const int zw = std::max(1, int(float(imageWidth) * zoom));
    const int zh = std::max(1, int(float(imageHeight) * zoom));
    v.width = std::max(0, std::min(clientWidth, zw)) / 4 * 4;
    v.height = std::max(0, std::min(clientHeight, zh));
    // The upper limit is never negative because width is at most zw: with zw 1000, width 400 and
    // viewX 900 the origin becomes 600.
    v.viewX = std::clamp(viewX, 0, zw - v.width);
    v.viewY = std::clamp(viewY, 0, zh - v.height);
    v.offsetX = std::max(0, (clientWidth - v.width) / 2);
    v.offsetY = std::max(0, (clientHeight - v.height) / 2);
    return v;
}

void CutPreviewView(const uint8_t* src, int srcWidth, int srcHeight, size_t srcRowBytes, float zoom,
                    const PreviewView& view, uint8_t* dst, size_t dstRowBytes) {
    // On rejection dst is left untouched.
    if (!src || srcWidth <= 0 || srcHeight <= 0 || !(zoom > 0.0f)) return;
    for (int r = 0; r < view.height; ++r) {
        // Nearest source row: zoom 2, viewY 10, r 3 gives sy 6; the source is bottom-up, so that
        // row lies at srcHeight - 1 - sy.
        const int sy = std::min(srcHeight - 1, int(float(view.viewY + r) / zoom));
        const uint8_t* in = src + size_t(srcHeight - 1 - sy) * srcRowBytes;
        uint8_t* out = dst + size_t(view.height - 1 - r) * dstRowBytes;
        for (int c = 0; c < view.width; ++c) {
            const int sx = std::min(srcWidth - 1, int(float(view.viewX + c) / zoom));
            std::memcpy(out + size_t(c) * 3, in + size_t(sx) * 3, 3);
        }
    }
}

void ConvertPreviewPixels(const PreviewSource& src, int width, int height, uint8_t* dst, size_t dstRowBytes) {
    // The whole requested area is cleared before clipping to the source, so rows and columns
    // beyond the source stay black.
    for (int y = 0; y < height; ++y) std::memset(dst + size_t(y) * dstRowBytes, 0, size_t(width) * 3);
    if (!src.data || src.planes < 3) return;
    width = std::min(width, src.width);
    height = std::min(height, src.height);
    const auto* base = static_cast<const uint8_t*>(src.data);
    const int planes = src.planes;
    // Blending over the background is off for CMYK data with fewer than five planes.
    const bool overBackground = src.background && !(src.isCmyk && planes < 5);
    for (int y = 0; y < height; ++y) {
        uint8_t* out = dst + size_t(height - 1 - y) * dstRowBytes;
        const uint8_t* row = base + ptrdiff_t(y) * src.rowBytes;
        if (src.depth == 16) {
            for (int x = 0; x < width; ++x, out += 3) {
                // Only the first three 16-bit channels are read, as red, green, blue; any alpha
                // plane is ignored at this depth.
                const uint8_t* p = row + size_t(x) * planes * 2;
                out[0] = Deep(p + 4);
                out[1] = Deep(p + 2);
                out[2] = Deep(p);
            }
        } else if (src.depth == 8) {
            const uint8_t* p = row;
            const uint8_t* bg = nullptr;
            const uint8_t* cov = nullptr;
            if (overBackground && y < src.backgroundHeight) {
                bg = src.background + ptrdiff_t(y) * src.backgroundRowBytes;
                if (src.coverage) cov = src.coverage + ptrdiff_t(y) * src.coverageRowBytes;
            }
            for (int x = 0; x < width; ++x, p += planes, out += 3) {
                // Alpha comes from the coverage byte when one covers this column, else from the
                // fourth plane, else the pixel is opaque.
                const int a = cov && x < src.backgroundWidth ? cov[x] : planes >= 4 ? p[3] : 255;
                if (a == 255) {
                    out[0] = p[2];
                    out[1] = p[1];
                    out[2] = p[0];
                } else if (bg && x < src.backgroundWidth) {
                    // The background is read red first, so b[2] goes to the blue output byte.
                    const uint8_t* b = bg + x * 3;
                    // Rounded blend: a 128, pixel 200, background 100 gives (12700 + 25600 + 127)
                    // / 255 = 150.
                    out[0] = uint8_t((b[2] * (255 - a) + p[2] * a + 127) / 255);
                    out[1] = uint8_t((b[1] * (255 - a) + p[1] * a + 127) / 255);
                    out[2] = uint8_t((b[0] * (255 - a) + p[0] * a + 127) / 255);
                } else {
                    // Without a background row for this pixel, it is blended over black.
                    out[0] = uint8_t((p[2] * a + 127) / 255);
                    out[1] = uint8_t((p[1] * a + 127) / 255);
                    out[2] = uint8_t((p[0] * a + 127) / 255);
                }
            }
        }
    }
}

bool ClientToPercent(const PreviewFrame& f, int sx, int sy, float* xPercent, float* yPercent) {
    if (f.docWidth == 0.0f || f.docHeight == 0.0f) return false;
    // Image pixel = client point + view origin - bitmap offset.
    const float px = float(std::max(0, sx) + f.viewX - f.offsetX);
    const float py = float(std::max(0, sy) + f.viewY - f.offsetY);
    *xPercent = (px - f.docWidth / 2.0f) * 200.0f / f.docWidth;
    *yPercent = (f.docHeight / 2.0f - py) * 200.0f / f.docHeight;
    return true;
}

void PercentToClient(const PreviewFrame& f, float xPercent, float yPercent, float* sx, float* sy) {
    *sx = (xPercent / 200.0f + 0.5f) * f.docWidth - float(f.viewX) + float(f.offsetX);
    *sy = (0.5f - yPercent / 200.0f) * f.docHeight - float(f.viewY) + float(f.offsetY);
}

int NavigatorFrameExtent(int mainBitmapExtent, float navigatorScale, float previewScale) {
    // For a positive product, adding 1.5 and truncating rounds and adds one: 200 x 0.25 x 1 = 50
    // gives 51.
    return int(float(mainBitmapExtent) * navigatorScale * previewScale + 1.5f);
}

FrameBox NavigatorFrameOnImage(int x, int y, int w, int h, int imageW, int imageH) {
    const FrameBox as{x, y, w, h};
    if (imageW <= 0 || imageH <= 0 || w <= 0 || h <= 0) return as;
    // 64-bit ends keep x + w from overflowing int.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, imageW), y1 = std::min<int64_t>(int64_t(y) + h, imageH);
    // No overlap with the image returns the frame as given.
    if (x1 <= x0 || y1 <= y0) return as;
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

}  // namespace frostel::widgets
