// Normals of figures of any size, as the growth's corners and the fills'
// planes take them. A cross product multiplies coordinates and its length
// squares the products again: past about 2^31 pixels single precision
// overflows, and the normal turns inf or NaN, which shades black. Edges that
// large are first scaled by one power of two, which is exact, so that the
// unit normal is the figure's own. No ordinary figure comes near the bound:
// its normals keep every bit.
#pragma once

#include <algorithm>
#include <cmath>

namespace scaled {

constexpr float kLarge = 1073741824.0f;  // 2^30

// The power of two that brings a magnitude past kLarge to 1 .. 2; 1 for
// anything smaller, and for inf or NaN, which no scale mends.
inline float DownScale(float m) {
    return m > kLarge && m <= 3.40282347e38f ? std::ldexp(1.0f, -std::ilogb(m)) : 1.0f;
}

// (p0 - p1) x (p2 - p1), the two edges scaled together first when large.
template <typename P>
inline void EdgeCross(const P& p0, const P& p1, const P& p2, float& nx, float& ny, float& nz) {
    float u[3] = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
    float v[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    float m = 0;
    for (int k = 0; k < 3; ++k) m = std::max({m, std::fabs(u[k]), std::fabs(v[k])});
    const float s = DownScale(m);
    if (s != 1.0f)
        for (int k = 0; k < 3; ++k) u[k] *= s, v[k] *= s;
    nx = u[1] * v[2] - u[2] * v[1];
    ny = u[2] * v[0] - u[0] * v[2];
    nz = u[0] * v[1] - u[1] * v[0];
}

}  // namespace scaled
