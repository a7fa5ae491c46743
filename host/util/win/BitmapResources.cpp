/*
 * Loads Windows bitmaps into the shared image types and back. A bitmap resource is found, locked
 * and passed to DecodeDib as a packed DIB. RGBA pixels become a top-down 32-bit DIB section. A
 * .bmp file read as a packed DIB becomes a DIB section, with its bits copied from the buffer's
 * tail.
 */
#include "win/BitmapResources.h"

#include <cstring>
#include <vector>

namespace frostel::hostutil {

BmpError LoadBitmapResourcePixels(HINSTANCE module, int id, RgbaImage& out) {
    HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // RT_BITMAP
    if (!res) return BmpError::CannotOpen;
    HGLOBAL loaded = LoadResource(module, res);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return BmpError::CannotOpen;
    // A bitmap resource is a packed DIB.
    return DecodeDib(static_cast<const uint8_t*>(data), SizeofResource(module, res), out);
}

HBITMAP BitmapFromPixels(const RgbaImage& image) {
    // Rejects empty sizes and pixel buffers with fewer than four bytes per pixel, before anything
    // is allocated.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < size_t(image.width) * size_t(image.height) * 4)
        return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = image.width;
    bi.bmiHeader.biHeight = -image.height;  // rows top down, as the image keeps them
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) {
        if (bmp) DeleteObject(bmp);
        return nullptr;
    }
    auto* out = static_cast<uint8_t*>(bits);
    for (size_t i = 0, n = size_t(image.width) * size_t(image.height); i < n; ++i) {
        // DIB pixels are stored blue, green, red, so R and B swap, and the fourth byte is zeroed.
        out[i * 4] = image.pixels[i * 4 + 2];
        out[i * 4 + 1] = image.pixels[i * 4 + 1];
        out[i * 4 + 2] = image.pixels[i * 4];
        out[i * 4 + 3] = 0;
    }
    return bmp;
}

BmpError ReadBmpFileToDib(const char* path, BitmapHandle& out) {
    std::vector<uint8_t> dib;
    BmpError e = ReadBmpFileAsDib(path, dib);
    if (e != BmpError::None) return e;
    auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Rows pad to 32 bits: width 3 at 24 bits gives (72 + 31) / 32 = 3 words, which is 12 bytes.
    size_t stride = ((size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    size_t rows = stride * size_t(h.biHeight < 0 ? -h.biHeight : h.biHeight);

    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp || !bits) {
        if (bmp) DeleteObject(bmp);
        return BmpError::Unsupported;
    }
    // The pixel bits are taken as the last `rows` bytes of the packed DIB.
    std::memcpy(bits, dib.data() + (dib.size() - rows), rows);
    out = BitmapHandle(bmp);
    return BmpError::None;
}

}  // namespace frostel::hostutil
