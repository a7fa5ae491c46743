// A device context as a surface of the debug drawing, through the platform's
// GetPixel and SetPixel. The context stays the caller's.
#pragma once

#include <windows.h>

#include "DebugDraw.h"

class DeviceContextSurface : public DebugSurface {
public:
    explicit DeviceContextSurface(HDC dc) : dc_(dc) {}
    bool Get(int x, int y, uint8_t rgb[3]) const override {
        const COLORREF c = GetPixel(dc_, x, y);
        if (c == CLR_INVALID) return false;  // outside the clip
        rgb[0] = GetRValue(c), rgb[1] = GetGValue(c), rgb[2] = GetBValue(c);
        return true;
    }
    void Set(int x, int y, const uint8_t rgb[3]) override { SetPixel(dc_, x, y, RGB(rgb[0], rgb[1], rgb[2])); }

private:
    HDC dc_;
};
