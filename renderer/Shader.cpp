// The built-in pixel shader: material, four texture maps, glass refraction
// with chromatic aberration, and the lights.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Lanes.h"
#include "PageMemory.h"
#include "Shading.h"

namespace {

constexpr ShadeMaterial kDefaultMaterial = {{0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}, 150.0f, 10.0f, 0.0f, 1.0f};

using Texels = TexelMap;

// Whole specular exponents up to this are raised by squaring.
constexpr int kMostWholeExponent = 1 << 16;

bool SlotTexels(const __Texture* textures, int slot, Texels& out) {
    if (textures == nullptr) return false;
    const __Texture& t = textures[slot];
    if (!t.present || t.pixels == nullptr || t.width <= 0 || t.height <= 0) return false;
    out.pixels = t.pixels;
    out.w = t.width;
    out.h = t.height;
    out.is16 = t.is16Bit != 0;
    const bool frame16 = _Deep != 0;
    out.scale = out.is16 == frame16 ? 1.0f : (frame16 ? 32768.0f / 255.0f : 255.0f / 32768.0f);
    out.brightness = nullptr;
    return true;
}

// Wraps a texel coordinate into 0..size.
float Wrap(float x, int size) {
    if (!std::isfinite(x)) return 0.0f;
    // fmod gives back a value already within the size unchanged.
    float r = std::fabs(static_cast<double>(x)) < static_cast<double>(size)
                  ? x
                  : static_cast<float>(WholeRemainder(static_cast<double>(x), static_cast<double>(size)));
    if (r < 0.0f) r += static_cast<float>(size);
    if (r >= static_cast<float>(size)) r = static_cast<float>(size - 1);
    return r;
}

void TexelCoords(const MapParams3ds& map, float u, float v, const Texels& t, float& X, float& Y) {
    if (!std::isfinite(u)) u = 0.0f;
    if (!std::isfinite(v)) v = 0.0f;
    X = Wrap((map.uScale * u + map.uOffset) * static_cast<float>(t.w - 1), t.w);
    Y = Wrap((map.vScale * v + map.vOffset) * static_cast<float>(t.h - 1), t.h);
}

int Col(float x, const Texels& t) { return std::min(static_cast<int>(x), t.w - 1); }
int Row(float y, const Texels& t) { return std::min(static_cast<int>(y), t.h - 1); }

// Bilinear sample; the neighbour past the last column or row wraps to the
// first, or is clamped to the last one.
void Bilinear(const Texels& t, float X, float Y, bool clampNeighbour, float out[4]) {
    const int i = Col(X, t), j = Row(Y, t);
    const float fx = X - static_cast<float>(i), fy = Y - static_cast<float>(j);
    int i1 = i + 1, j1 = j + 1;
    if (i1 > t.w - 1) i1 = clampNeighbour ? t.w - 1 : 0;
    if (j1 > t.h - 1) j1 = clampNeighbour ? t.h - 1 : 0;
    float a[4] = {}, b[4] = {}, c[4] = {}, d[4] = {};
    t.Texel(i, j, a);
    t.Texel(i1, j, b);
    t.Texel(i, j1, c);
    t.Texel(i1, j1, d);
    for (int k = 0; k < 4; ++k)
        out[k] = a[k] * (1 - fx) * (1 - fy) + b[k] * fx * (1 - fy) + c[k] * (1 - fx) * fy + d[k] * fx * fy;
}

// The footprint box between the previous sample's texel and this one, when
// they lie more than 2 texels apart; at most kMostFootprint texels a side.
constexpr int kMostFootprint = 10;
struct Footprint {
    bool active;
    float Xp, Yp, dX, dY;
    int nx, ny;
};

// The box from the previous sample's texel (Xp, Yp) to this one's, with
// dX, dY already found more than 2 texels apart in all.
Footprint FootprintBox(float Xp, float Yp, float dX, float dY) {
    Footprint f{true, Xp, Yp, dX, dY, 0, 0};
    f.nx = static_cast<int>(std::min(std::fabs(dX) + 1.0f, static_cast<float>(kMostFootprint)));
    f.ny = static_cast<int>(std::min(std::fabs(dY) + 1.0f, static_cast<float>(kMostFootprint)));
    return f;
}

Footprint FootprintOf(const Texels& t, const MapParams3ds& map, const __PrevInfo* prev, float X, float Y) {
    if (!_Quality || prev == nullptr || !prev->valid) return Footprint{};
    float Xp, Yp;
    TexelCoords(map, prev->u, prev->v, t, Xp, Yp);
    const float dX = X - Xp, dY = Y - Yp;
    if (std::fabs(dX) + std::fabs(dY) <= 2.0f) return Footprint{};
    return FootprintBox(Xp, Yp, dX, dY);
}

__m128 WrapLanes(__m128 x, int size);

// Room for the places of a footprint side in whole lanes.
constexpr int kFootprintPlaces = (kMostFootprint + 3) / 4 * 4;

// Col (or Row) of Wrap(from + i * step / n) for i = 0 .. n - 1, lanes of the
// scalar operations.
void FootprintPlaces(float from, float step, int n, int size, int out[kFootprintPlaces]) {
    const __m128 at = _mm_set1_ps(from), d = _mm_set1_ps(step), count = _mm_set1_ps(static_cast<float>(n));
    for (int i = 0; i < n; i += 4) {
        const __m128 index = _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f));
        const __m128 x = WrapLanes(_mm_add_ps(at, _mm_div_ps(_mm_mul_ps(index, d), count)), size);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_cvttps_epi32(x));
    }
    for (int i = 0; i < n; ++i) out[i] = std::min(out[i], size - 1);
}

// Colour (components 0..2 divided by _ColorMax) and alpha of a colour or
// opacity map at u, v.
void SampleMap(const Texels& t, const MapParams3ds& map, float u, float v, const __PrevInfo* prev, float out[4]) {
    float X, Y;
    TexelCoords(map, u, v, t, X, Y);
    for (int k = 0; k < 4; ++k) out[k] = 0.0f;
    const Footprint f = FootprintOf(t, map, prev, X, Y);
    if (f.active) {
        int col[kFootprintPlaces], row[kFootprintPlaces];
        FootprintPlaces(f.Xp, f.dX, f.nx, t.w, col);
        FootprintPlaces(f.Yp, f.dY, f.ny, t.h, row);
        for (int j = 0; j < f.ny; ++j)
            for (int i = 0; i < f.nx; ++i) t.Texel(col[i], row[j], out);
        for (int k = 0; k < 4; ++k) out[k] /= static_cast<float>(f.nx * f.ny);
    } else if (_Quality) {
        Bilinear(t, X, Y, false, out);
    } else {
        t.Texel(Col(X, t), Row(Y, t), out);
    }
    for (int k = 0; k < 4; ++k) out[k] /= static_cast<float>(_ColorMax);
}

// (at + step) mod size for at within the size; the common step below the
// size needs no division.
inline int Beyond(int at, int step, int size) {
    if (step >= 0 && step < size) return at + step >= size ? at + step - size : at + step;
    return static_cast<int>((static_cast<int64_t>(at) + step) % size);
}

// The bump map's brightness sums over a footprint box: at the box's
// texels, their neighbours to the right and below.
void BoxBrightness(const Texels& t, const Footprint& f, float& sc, float& sr, float& sd) {
    const int right = static_cast<int>(std::max(std::fabs(f.dX), 1.0f));
    const int down = static_cast<int>(std::max(std::fabs(f.dY), 1.0f));
    // A box column depends on i alone and a box row on j alone.
    int col[kFootprintPlaces], colRight[kMostFootprint], row[kFootprintPlaces], rowDown[kMostFootprint];
    FootprintPlaces(f.Xp, f.dX, f.nx, t.w, col);
    FootprintPlaces(f.Yp, f.dY, f.ny, t.h, row);
    for (int i = 0; i < f.nx; ++i) colRight[i] = Beyond(col[i], right, t.w);
    for (int j = 0; j < f.ny; ++j) rowDown[j] = Beyond(row[j], down, t.h);
    // In locals: sums kept behind the references would go through memory
    // at every step, as the texels might alias them.
    float c = 0.0f, r = 0.0f, d = 0.0f;
    for (int j = 0; j < f.ny; ++j)
        for (int i = 0; i < f.nx; ++i) {
            c += t.Brightness(col[i], row[j]);
            r += t.Brightness(colRight[i], row[j]);
            d += t.Brightness(col[i], rowDown[j]);
        }
    const float n = static_cast<float>(f.nx * f.ny);
    sc = c / n, sr = r / n, sd = d / n;
}

// The brightness sums at texel (X, Y), its right and lower neighbours.
void PointBrightness(const Texels& t, float X, float Y, float& sc, float& sr, float& sd) {
    const int i = Col(X, t), j = Row(Y, t);
    sc = t.Brightness(i, j);
    sr = t.Brightness(i + 1 < t.w ? i + 1 : i, j);
    sd = t.Brightness(i, j + 1 < t.h ? j + 1 : j);
}

float BumpAmount(const MapParams3ds& map) { return _Deep ? map.amount * 0.007781982421875f : map.amount; }

// Tilts the normal by the bump map's brightness gradient.
void Bump(const Texels& t, const MapParams3ds& map, float u, float v, const __PrevInfo* prev, float& nx,
          float& ny) {
    const float A = BumpAmount(map);
    float X, Y;
    TexelCoords(map, u, v, t, X, Y);
    float sc, sr, sd;
    const Footprint f = FootprintOf(t, map, prev, X, Y);
    if (f.active)
        BoxBrightness(t, f, sc, sr, sd);
    else
        PointBrightness(t, X, Y, sc, sr, sd);
    nx -= (sr - sc) * A / 10.0f;
    ny -= (sd - sc) * A / 10.0f;
}

// Where the reflected view ray leaves the square of half-side S around the
// scene origin, in one plane (a is x or y, ra its ray component).
float EnvironmentCoord(float a, float z, float ra, float rz, float S) {
    if (std::fabs(rz) < 0.0001f && std::fabs(ra) < 0.0001f) return (S + a) / (2 * S);
    const float h = rz * a - ra * z;
    float x1 = 0.0f, z2 = 0.0f, d1 = 1e21f, d2 = 1e21f;
    if (std::fabs(rz) >= 0.00001f) {
        const float wall = rz >= 0 ? S : -S;
        x1 = (h + ra * wall) / rz;
        d1 = x1 * x1 + S * S;
    }
    if (std::fabs(ra) >= 0.00001f) {
        const float wall = ra >= 0 ? S : -S;
        z2 = (rz * wall - h) / ra;
        d2 = z2 * z2 + S * S;
    }
    return d1 <= d2 ? (S + x1) / (2 * S) : (S + z2) / (2 * S);
}

void SampleReflection(const Texels& t, const MapParams3ds& map, float x, float y, float z, float nx, float ny,
                      float nz, float out[3]) {
    const float rx = 2 * nz * nx, ry = 2 * nz * ny, rz = 2 * nz * nz - 1;
    const float S = std::max(static_cast<float>(Zwidth), 1.0f);
    const float u = EnvironmentCoord(x, z, rx, rz, S);
    const float v = EnvironmentCoord(y, z, ry, rz, S);
    float X, Y, s[4] = {};
    TexelCoords(map, u, v, t, X, Y);
    if (_Quality)
        Bilinear(t, X, Y, true, s);
    else
        t.Texel(Col(X, t), Row(Y, t), s);
    for (int k = 0; k < 3; ++k) out[k] = s[k] / static_cast<float>(_ColorMax);
}

// ---- Glass

// Component k of the background behind frame pixel (i, j) at depth zs.
template <BackgroundRule kRule>
float Background(const TriangleShading& t, int k, int i, int j, float zs) {
    const ptrdiff_t p = static_cast<ptrdiff_t>(j) * t.width + i;
    const ptrdiff_t ch = 4 * p + k;
    if (kRule == BackgroundRule::kSource) return static_cast<float>(__GetChannel(t.src, ch));
    const int alpha = __GetChannel(_TargetBuffer, 4 * p + 3);
    if (kRule == BackgroundRule::kMultiRefraction) {
        const float D = _RefractDepth[p];
        const bool otherSurface = std::fabs(D - zs) >= 30.0f;
        float value;
        if (otherSurface && alpha == _ColorMax && D > -1e37f) {
            const int target = __GetChannel(_TargetBuffer, ch);
            __PutChannel(_BackgroundCopy, ch, target);
            value = static_cast<float>(target);
        } else {
            value = static_cast<float>(__GetChannel(_BackgroundCopy, ch));
        }
        if (k == 2 && otherSurface) _RefractDepth[p] = zs;
        return value;
    }
    // Front pass after the back faces: look through what they left.
    if (__GetChannel(_BackgroundCopy, 4 * p + 3) == 0) return static_cast<float>(__GetChannel(t.src, ch));
    const float f = static_cast<float>(alpha) / t.colorMax;
    return static_cast<float>(__GetChannel(t.src, ch)) * (1 - f) +
           static_cast<float>(__GetChannel(_BackgroundCopy, ch)) * f;
}

int FrameCol(float x, int fallback, int width) {
    if (!(x >= 0.0f && x < static_cast<float>(width))) return fallback;
    return static_cast<int>(x);
}

// The source rule never reads the depth: it is not even computed then.
template <BackgroundRule kRule>
float PlaneDepthFor(const float plane[4], float x, float y, float z) {
    return kRule == BackgroundRule::kSource ? z : PlaneDepth(plane, x, y, z);
}

// One background component around the displaced position (px, py).
template <BackgroundRule kRule>
float GlassSample(const TriangleShading& t, const float plane[4], float z, int k, float px, float py, int ownCol,
                  int ownRow) {
    const int i = FrameCol(px, ownCol, t.width), j = FrameCol(py, ownRow, t.height);
    const float cm = t.colorMax;
    if (!t.quality) return Background<kRule>(t, k, i, j, z) / cm;
    const float fx = std::fabs(px - static_cast<float>(i)), fy = std::fabs(py - static_cast<float>(j));
    const int i1 = std::min(i + 1, t.width - 1), j1 = std::min(j + 1, t.height - 1);
    const float w00 = (2 - fx - fy) * (2 - fx - fy), w10 = (1 + fx - fy) * (1 + fx - fy);
    const float w01 = (1 - fx + fy) * (1 - fx + fy), w11 = (fx + fy) * (fx + fy);
    float sum = w00 + w10 + w01 + w11;
    if (sum == 0.0f) sum = 1.0f;
    const float v = w00 * Background<kRule>(t, k, i, j, z) +
                    w10 * Background<kRule>(t, k, i1, j, PlaneDepthFor<kRule>(plane, px + 1, py, z)) +
                    w01 * Background<kRule>(t, k, i, j1, PlaneDepthFor<kRule>(plane, px, py + 1, z)) +
                    w11 * Background<kRule>(t, k, i1, j1, PlaneDepthFor<kRule>(plane, px + 1, py + 1, z));
    return v / (sum * cm);
}

// The glass box is at most this many pixels a side.
constexpr int kMostGlassBox = 5;

// FrameCol lane by lane: the truncated position inside 0..size - 1, else the fallback.
inline __m128i FrameColLanes(__m128 x, __m128i fallback, int size) {
    const __m128i inside = _mm_castps_si128(
        _mm_and_ps(_mm_cmpge_ps(x, _mm_setzero_ps()), _mm_cmplt_ps(x, _mm_set1_ps(static_cast<float>(size)))));
    return _mm_or_si128(_mm_and_si128(inside, _mm_cvttps_epi32(x)), _mm_andnot_si128(inside, fallback));
}
// FrameCol of p + i * delta / n for i = 0 .. n - 1 (n at most 8), lanes of
// the scalar operations.
inline void BoxPlaces(float p, float delta, int n, int fallback, int size, int out[8]) {
    const __m128 at = _mm_set1_ps(p), d = _mm_set1_ps(delta), count = _mm_set1_ps(static_cast<float>(n));
    const __m128i back = _mm_set1_epi32(fallback);
    const __m128 first = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f), second = _mm_set_ps(7.0f, 6.0f, 5.0f, 4.0f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     FrameColLanes(_mm_add_ps(at, _mm_div_ps(_mm_mul_ps(first, d), count)), back, size));
    if (n > 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4),
                         FrameColLanes(_mm_add_ps(at, _mm_div_ps(_mm_mul_ps(second, d), count)), back, size));
}

// The three glass components averaged over their boxes of the source (as
// GlassBox takes the other backgrounds), whose channels are of type T.
template <typename T>
void SourceGlassBoxes(const TriangleShading& t, const float p[3][2], const float delta[3][2], int ownCol, int ownRow,
                      const double tint[3], float color[3]) {
    static_assert(kMostGlassBox <= 8, "two lanes of four places");
    const T* src = reinterpret_cast<const T*>(t.src);
    for (int k = 0; k < 3; ++k) {
        const int Nx = static_cast<int>(std::min(std::fabs(delta[k][0]) + 1.0f, float(kMostGlassBox)));
        const int Ny = static_cast<int>(std::min(std::fabs(delta[k][1]) + 1.0f, float(kMostGlassBox)));
        alignas(16) int col[8], row[8];
        BoxPlaces(p[k][0], delta[k][0], Nx, ownCol, t.width, col);
        BoxPlaces(p[k][1], delta[k][1], Ny, ownRow, t.height, row);
        // Whole channel values: their sum is exact in any order.
        int64_t whole = 0;
        for (int j = 0; j < Ny; ++j) {
            const T* line = src + 4 * (static_cast<ptrdiff_t>(row[j]) * t.width) + k;
            for (int i = 0; i < Nx; ++i) whole += line[4 * static_cast<ptrdiff_t>(col[i])];
        }
        const double mean = static_cast<double>(whole) / (static_cast<double>(t.colorMax) * Nx * Ny);
        color[k] = static_cast<float>(ClampD(mean + tint[k], 0.0, 1.0));
    }
}

// SourceGlassBoxes for the frame's channel size.
void SourceGlass(const TriangleShading& t, const float p[3][2], const float delta[3][2], int ownCol, int ownRow,
                 const double tint[3], float color[3]) {
    if (_Deep)
        SourceGlassBoxes<uint16_t>(t, p, delta, ownCol, ownRow, tint, color);
    else
        SourceGlassBoxes<uint8_t>(t, p, delta, ownCol, ownRow, tint, color);
}

// Component k of the glass colour averaged over the box from the pixel's
// displaced position p towards the previous pixel's (p + delta).
template <BackgroundRule kRule>
float GlassBox(const TriangleShading& t, const float plane[4], float z, int k, const float p[2],
               const float delta[2], int ownCol, int ownRow, double tint) {
    const int Nx = static_cast<int>(std::min(std::fabs(delta[0]) + 1.0f, float(kMostGlassBox)));
    const int Ny = static_cast<int>(std::min(std::fabs(delta[1]) + 1.0f, float(kMostGlassBox)));
    alignas(16) int col[8], row[8];
    BoxPlaces(p[0], delta[0], Nx, ownCol, t.width, col);
    BoxPlaces(p[1], delta[1], Ny, ownRow, t.height, row);
    static_assert(kRule != BackgroundRule::kSource, "SourceGlass takes the source's boxes");
    double sum = 0.0;
    for (int j = 0; j < Ny; ++j)
        for (int i = 0; i < Nx; ++i)
            sum += Background<kRule>(t, k, col[i], row[j],
                                     PlaneDepth(plane, static_cast<float>(col[i]), static_cast<float>(row[j]), z));
    const double mean = sum / (static_cast<double>(t.colorMax) * Nx * Ny);
    return static_cast<float>(ClampD(mean + tint, 0.0, 1.0));
}

// Replaces the surface colour by the refracted, colour-split background.
template <BackgroundRule kRule>
void Glass(const TriangleShading& t, const float plane[4], float x, float y, float z, float nx, float ny, float nz,
           const __PrevInfo* prev, float color[3]) {
    const GlassProp& glass = *t.glass;
    const float K = glass.coefficient, Roff = glass.offset, Ab = glass.aberration / 100.0f;
    const float q = Ab != 0.0f ? (1 - Ab) * (1 + Ab) : 1.0f;
    const float s = -K * nz - (K * (nz - 1) + 1);
    const float R[3] = {Roff, q * Roff, q * q * Roff};
    const float Px = t.offX + x, Py = t.offY + y;
    const int ownCol = std::clamp(FrameCol(Px, 0, t.width), 0, t.width - 1);
    const int ownRow = std::clamp(FrameCol(Py, 0, t.height), 0, t.height - 1);
    double tint[3];
    for (int k = 0; k < 3; ++k) tint[k] = static_cast<double>(color[k]) - 0.5;

    float pk[3][2];
    for (int k = 0; k < 3; ++k) {
        pk[k][0] = Px + s * R[k] * nx;
        pk[k][1] = Py + s * R[k] * ny;
    }

    if (prev != nullptr && prev->valid && !t.twoPass && t.quality) {
        float pnx = prev->normal.x, pny = prev->normal.y, pnz = prev->normal.z;
        const float len = std::sqrt(pnx * pnx + pny * pny + pnz * pnz);
        if (len > 0.0f) pnx /= len, pny /= len;
        const float Ppx = t.offX + prev->x, Ppy = t.offY + prev->y;
        float delta[3][2];
        for (int k = 0; k < 3; ++k) {
            delta[k][0] = Ppx + s * R[k] * pnx - pk[k][0];
            delta[k][1] = Ppy + s * R[k] * pny - pk[k][1];
        }
        // A displacement past float's range (a huge aberration) has no box: sample one pixel.
        bool finite = true;
        for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(delta[k][0]) && std::isfinite(delta[k][1]);
        if (finite && std::fabs(delta[0][0]) + std::fabs(delta[0][1]) > 2.0f) {
            if constexpr (kRule == BackgroundRule::kSource)
                SourceGlass(t, pk, delta, ownCol, ownRow, tint, color);
            else
                for (int k = 0; k < 3; ++k)
                    color[k] = GlassBox<kRule>(t, plane, z, k, pk[k], delta[k], ownCol, ownRow, tint[k]);
            return;
        }
    }
    for (int k = 0; k < 3; ++k) {
        const float v = GlassSample<kRule>(t, plane, z, k, pk[k][0], pk[k][1], ownCol, ownRow);
        color[k] = static_cast<float>(ClampD(v + tint[k], 0.0, 1.0));
    }
}

// ---- The frame's bump brightness planes

// One plane per distinct bump texture; a scene brings one or a few.
constexpr int kMostPlanes = 16;
// Larger textures are read texel by texel: a plane must stay small beside the frame.
constexpr int64_t kMostPlaneTexels = int64_t(1) << 22;

struct BrightnessPlane {
    const uint8_t* pixels;
    int w, h;
    bool is16;
    float scale;
    float* plane;
};

struct FramePlanes {
    BrightnessPlane entry[kMostPlanes];
    int count = 0;
} gPlanes;

const float* FramePlaneFor(const TexelMap& t) {
    for (int i = 0; i < gPlanes.count; ++i) {
        const BrightnessPlane& e = gPlanes.entry[i];
        if (e.pixels == t.pixels && e.w == t.w && e.h == t.h && e.is16 == t.is16 && e.scale == t.scale)
            return e.plane;
    }
    return nullptr;
}

// ---- The frame's shader inputs, once a material

// A triangle's inputs depend on its material alone (and on the pass): a
// frame of many small triangles resolved them at every triangle, as long
// as shading a small triangle. Frames of more materials resolve them as
// they go.
constexpr int kMostFrameMaterials = 256;

struct FrameShadings {
    // Per pass (the back faces' first), the materials' entries and then the
    // default material's.
    std::vector<TriangleShading> entry[2];
    int materials = 0;  // own materials; 0 without any
    bool ready = false;
} gShadings;

void ResolveFor(TriangleShading& out, float offX, float offY, const uint8_t* src, const __Triangle3ds* tri,
                const material3ds* materials, int materialCount, const __Texture* textures, int lightCount,
                const light3ds* lights, const GlassProp* glass, bool framePlanes, bool backPass);

}  // namespace

const TriangleShading* FrameShading(const __Triangle3ds* tri) {
    const FrameShadings& f = gShadings;
    if (!f.ready) return nullptr;
    const int m = tri != nullptr ? tri->material : 0;
    return &f.entry[_DrawBackFaces1 != 0 ? 1 : 0][static_cast<size_t>(m < f.materials ? m : f.materials)];
}

namespace {

void MakeBumpPlanes(const SceneArgs& s) {
    gPlanes.count = 0;
    // A client's shader reads the textures its own way.
    if (RenderOnePixel != __DefRenderOnePixel || s.materials == nullptr || s.textures == nullptr) return;
    for (int m = 0; m < s.materialCount && gPlanes.count < kMostPlanes; ++m) {
        TexelMap t;
        if (!SlotTexels(s.textures + 4 * static_cast<ptrdiff_t>(m), 2, t) || FramePlaneFor(t) != nullptr) continue;
        const int64_t texels = static_cast<int64_t>(t.w) * t.h;
        if (texels > kMostPlaneTexels) continue;
        float* plane = static_cast<float*>(frostel::AllocPages(static_cast<size_t>(texels) * sizeof(float)));
        if (plane == nullptr) continue;
        for (int j = 0; j < t.h; ++j)
            for (int i = 0; i < t.w; ++i) plane[static_cast<ptrdiff_t>(j) * t.w + i] = t.ReadBrightness(i, j);
        gPlanes.entry[gPlanes.count++] = {t.pixels, t.w, t.h, t.is16, t.scale, plane};
    }
}

// The built-in shader's inputs of every material, for either pass, with the
// frame state as it is now (set before the frame's first triangle).
void ResolveMaterials(const SceneArgs& s) {
    FrameShadings& f = gShadings;
    f.ready = false;
    if (RenderOnePixel != __DefRenderOnePixel) return;
    const bool own = s.materials != nullptr && s.materialCount >= 1;
    if (own && s.materialCount > kMostFrameMaterials) return;
    f.materials = own ? s.materialCount : 0;
    try {
        for (int pass = 0; pass < 2; ++pass) {
            f.entry[pass].resize(static_cast<size_t>(f.materials) + 1);
            for (int m = 0; m <= f.materials; ++m) {
                // The default material's entry resolves as a triangle past the
                // frame's materials does.
                __Triangle3ds tri{};
                tri.material = static_cast<uint16_t>(m < f.materials ? m : 0);
                ResolveFor(f.entry[pass][static_cast<size_t>(m)], static_cast<float>(s.offX),
                           static_cast<float>(s.offY), s.src, &tri, s.materials, m < f.materials ? s.materialCount : 0,
                           s.textures, s.lightCount, s.lights, s.glass, true, pass == 1);
            }
        }
    } catch (const std::bad_alloc&) {
        return;  // each triangle resolves its own
    }
    f.ready = true;
}

}  // namespace

ShaderFrame::ShaderFrame(const SceneArgs& s) {
    MakeBumpPlanes(s);
    ResolveMaterials(s);
}

ShaderFrame::~ShaderFrame() {
    for (int i = 0; i < gPlanes.count; ++i) frostel::FreePages(gPlanes.entry[i].plane);
    gPlanes.count = 0;
    gShadings.ready = false;
}

void ResolveShading(TriangleShading& out, float offX, float offY, const uint8_t* src, const __Triangle3ds* tri,
                    const material3ds* materials, int materialCount, const __Texture* textures, int lightCount,
                    const light3ds* lights, const GlassProp* glass, bool framePlanes) {
    ResolveFor(out, offX, offY, src, tri, materials, materialCount, textures, lightCount, lights, glass, framePlanes,
               _DrawBackFaces1 != 0);
}

namespace {

void ResolveFor(TriangleShading& out, float offX, float offY, const uint8_t* src, const __Triangle3ds* tri,
                const material3ds* materials, int materialCount, const __Texture* textures, int lightCount,
                const light3ds* lights, const GlassProp* glass, bool framePlanes, bool backPass) {
    const int m = tri != nullptr ? tri->material : 0;
    const bool ownMaterial = materials != nullptr && materialCount >= 1 && m < materialCount;
    out.material = kDefaultMaterial;
    out.maps = nullptr;
    for (bool& b : out.mapped) b = false;
    if (ownMaterial) {
        const material3ds& src3 = materials[m];
        ShadeMaterial& mat = out.material;
        for (int k = 0; k < 3; ++k) mat.diffuse[k] = src3.diffuse[k], mat.specular[k] = src3.specular[k];
        mat.exponent = src3.shininess * 100.0f;
        mat.strength = src3.shineStrength;
        mat.selfIllum = src3.selfIllum;
        mat.opacity = 1.0f - Clamp(-src3.transparency, 0.0f, 1.0f);
        out.maps = src3.maps;
        const __Texture* slots = textures != nullptr ? textures + 4 * static_cast<ptrdiff_t>(m) : nullptr;
        for (int k = 0; k < 4; ++k) out.mapped[k] = SlotTexels(slots, k, out.texture[k]);
        if (framePlanes && out.mapped[2]) out.texture[2].brightness = FramePlaneFor(out.texture[2]);
        // Without a texture to sample the maps change nothing: no pixel goes through them.
        if (!out.mapped[0] && !out.mapped[1] && !out.mapped[2] && !out.mapped[3]) out.maps = nullptr;
    }
    const float e = out.material.exponent;
    out.wholeExponent = e >= 0.0f && e <= static_cast<float>(kMostWholeExponent) && e == std::floor(e)
                            ? static_cast<int>(e)
                            : -1;
    if (lightCount <= 0 || lights == nullptr) {
        lights = _LightDef;
        lightCount = 1;
    }
    out.lights = lights;
    out.lightCount = lights != nullptr ? lightCount : 0;
    out.src = src;
    out.offX = offX, out.offY = offY;
    out.colorMax = static_cast<float>(_ColorMax);
    out.width = Zwidth, out.height = Zheight;
    out.glass = glass != nullptr && ownMaterial && glass[m].enabled && src != nullptr && Zwidth > 0 && Zheight > 0
                    ? &glass[m]
                    : nullptr;
    out.quality = _Quality != 0;
    out.backPass = backPass;
    out.doubleSide = _DubleSide != 0;
    out.twoPass = _DrawBackFaces == 1;
    if (_BackgroundCopy == nullptr || _RefractDepth == nullptr || _TargetBuffer == nullptr ||
        ((!_DrawBackFaces || backPass) && !_UseMultyRefract))
        out.background = BackgroundRule::kSource;
    else if (!_DrawBackFaces || backPass)
        out.background = BackgroundRule::kMultiRefraction;
    else
        out.background = BackgroundRule::kThroughBackFaces;
}

}  // namespace

namespace {

// ---- Lanes: the same float operations on four pixels at once

inline __m128 NaNToZero(__m128 v) { return _mm_and_ps(_mm_cmpord_ps(v, v), v); }

// cosine^exponent for the highlight, lane by lane. A whole exponent is taken
// by squaring in double, two lanes at a time: its few roundings of 2^-53 lie
// far below float's 2^-24, so the result is the power correctly rounded
// (unless it lies that close to a rounding edge), within an ulp of powf's,
// and the same under every C runtime.
__m128 SpecularPowerLanes(__m128 cosine, float exponent, int wholeExponent) {
    if (wholeExponent < 0) {
        alignas(16) float c[kShadeLanes];
        _mm_store_ps(c, cosine);
        for (float& lane : c) lane = std::pow(lane, exponent);
        return _mm_load_ps(c);
    }
    __m128d lo = _mm_cvtps_pd(cosine), hi = _mm_cvtps_pd(_mm_movehl_ps(cosine, cosine));
    __m128d powerLo = _mm_set1_pd(1.0), powerHi = powerLo;
    for (unsigned n = static_cast<unsigned>(wholeExponent);;) {
        if (n & 1u) powerLo = _mm_mul_pd(powerLo, lo), powerHi = _mm_mul_pd(powerHi, hi);
        n >>= 1;
        if (n == 0) break;
        lo = _mm_mul_pd(lo, lo), hi = _mm_mul_pd(hi, hi);
    }
    return _mm_movelh_ps(_mm_cvtpd_ps(powerLo), _mm_cvtpd_ps(powerHi));
}

// ---- Maps and glass in lanes: each lane takes its own pixel's scalar
// operations in the scalar order, so a batch draws what single pixels do.

inline __m128 FiniteLanes(__m128 v) { return _mm_cmplt_ps(AbsLanes(v), _mm_set1_ps(HUGE_VALF)); }
// float(ClampD(double(v) + tint, 0, 1)) lane by lane.
inline __m128 TintLanes(__m128 v, const __m128d tint[2]) {
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    const __m128d lo = ClampLanesD(_mm_add_pd(_mm_cvtps_pd(v), tint[0]), zero, one);
    const __m128d hi = ClampLanesD(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), tint[1]), zero, one);
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// Wrap lane by lane. Within the size (as float holds it exactly) a lane
// needs no remainder; the others take Wrap's own way.
__m128 WrapLanes(__m128 x, int size) {
    const __m128 whole = _mm_set1_ps(static_cast<float>(size));
    const int inside = size <= (1 << 24) ? _mm_movemask_ps(_mm_cmplt_ps(AbsLanes(x), whole)) : 0;
    if (inside != 0xF) {
        alignas(16) float lane[kShadeLanes];
        _mm_store_ps(lane, x);
        for (int i = 0; i < kShadeLanes; ++i)
            if (!(inside >> i & 1)) lane[i] = Wrap(lane[i], size);
        x = _mm_load_ps(lane);  // now within 0..size - 1: the steps below keep it
    }
    x = Select(_mm_cmplt_ps(x, _mm_setzero_ps()), _mm_add_ps(x, whole), x);
    return Select(_mm_cmpge_ps(x, whole), _mm_set1_ps(static_cast<float>(size - 1)), x);
}

void TexelCoordsLanes(const MapParams3ds& map, __m128 u, __m128 v, const Texels& t, __m128& X, __m128& Y) {
    u = _mm_and_ps(FiniteLanes(u), u);
    v = _mm_and_ps(FiniteLanes(v), v);
    X = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(map.uScale), u), _mm_set1_ps(map.uOffset)),
                   _mm_set1_ps(static_cast<float>(t.w - 1)));
    Y = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(map.vScale), v), _mm_set1_ps(map.vOffset)),
                   _mm_set1_ps(static_cast<float>(t.h - 1)));
    X = WrapLanes(X, t.w);
    Y = WrapLanes(Y, t.h);
}

// Bump's tilt of four pixels' normals.
void BumpLanes(const Texels& t, const MapParams3ds& map, const ShadeBatch& b, float nx[kShadeLanes],
               float ny[kShadeLanes]) {
    const float A = BumpAmount(map);
    __m128 X, Y;
    TexelCoordsLanes(map, _mm_loadu_ps(b.u), _mm_loadu_ps(b.v), t, X, Y);
    alignas(16) float Xs[kShadeLanes], Ys[kShadeLanes], Xp[kShadeLanes], Yp[kShadeLanes], dX[kShadeLanes],
        dY[kShadeLanes];
    _mm_store_ps(Xs, X), _mm_store_ps(Ys, Y);
    int boxes = 0;  // lanes whose previous sample lies far enough for a footprint box
    if (_Quality) {
        alignas(16) float pu[kShadeLanes], pv[kShadeLanes];
        int valid = 0;
        for (int i = 0; i < kShadeLanes; ++i) {
            pu[i] = b.prev[i].u, pv[i] = b.prev[i].v;
            if (b.prev[i].valid) valid |= 1 << i;
        }
        if (valid != 0) {
            __m128 XP, YP;
            TexelCoordsLanes(map, _mm_load_ps(pu), _mm_load_ps(pv), t, XP, YP);
            const __m128 DX = _mm_sub_ps(X, XP), DY = _mm_sub_ps(Y, YP);
            _mm_store_ps(Xp, XP), _mm_store_ps(Yp, YP), _mm_store_ps(dX, DX), _mm_store_ps(dY, DY);
            boxes = valid & _mm_movemask_ps(_mm_cmpgt_ps(_mm_add_ps(AbsLanes(DX), AbsLanes(DY)), _mm_set1_ps(2.0f)));
        }
    }
    alignas(16) float sc[kShadeLanes], sr[kShadeLanes], sd[kShadeLanes];
    for (int i = 0; i < kShadeLanes; ++i) {
        if (boxes >> i & 1)
            BoxBrightness(t, FootprintBox(Xp[i], Yp[i], dX[i], dY[i]), sc[i], sr[i], sd[i]);
        else
            PointBrightness(t, Xs[i], Ys[i], sc[i], sr[i], sd[i]);
    }
    const __m128 a = _mm_set1_ps(A), ten = _mm_set1_ps(10.0f), c = _mm_load_ps(sc);
    _mm_store_ps(nx, _mm_sub_ps(_mm_load_ps(nx), _mm_div_ps(_mm_mul_ps(_mm_sub_ps(_mm_load_ps(sr), c), a), ten)));
    _mm_store_ps(ny, _mm_sub_ps(_mm_load_ps(ny), _mm_div_ps(_mm_mul_ps(_mm_sub_ps(_mm_load_ps(sd), c), a), ten)));
}

inline __m128i MinLanes(__m128i a, __m128i b) {
    const __m128i less = _mm_cmplt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
}

// Four background values of component k, one per lane, at (col, row), the
// rows given by their first pixel's index. The source's channels are of type
// T; the other rules read theirs through Background.
template <BackgroundRule kRule, typename T>
inline __m128 BackgroundLanes(const TriangleShading& t, int k, const int col[kShadeLanes],
                              const int row[kShadeLanes], const ptrdiff_t rowAt[kShadeLanes]) {
    if (kRule == BackgroundRule::kSource) {
        alignas(16) int value[kShadeLanes];
        for (int i = 0; i < kShadeLanes; ++i) {
            T v;
            std::memcpy(&v, t.src + sizeof(T) * static_cast<size_t>(4 * (rowAt[i] + col[i]) + k), sizeof(T));
            value[i] = v;
        }
        return _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(value)));
    }
    alignas(16) float lane[kShadeLanes];
    for (int i = 0; i < kShadeLanes; ++i) lane[i] = Background<kRule>(t, k, col[i], row[i], 0.0f);
    return _mm_load_ps(lane);
}

// The single-sample glass colours of four pixels: component k at its
// displaced position p, a position off the frame taken at the pixel's own
// column or row.
template <BackgroundRule kRule, typename T>
void GlassSampleLanes(const TriangleShading& t, const __m128 pk[3][2], __m128i ownCol, __m128i ownRow,
                      const __m128d tint[3][2], float color[3][kShadeLanes]) {
    const __m128 cm = _mm_set1_ps(t.colorMax), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128i lastCol = _mm_set1_epi32(t.width - 1), lastRow = _mm_set1_epi32(t.height - 1);
    const __m128i step = _mm_set1_epi32(1);
    alignas(16) int i0[kShadeLanes], j0[kShadeLanes], i1[kShadeLanes], j1[kShadeLanes];
    ptrdiff_t row0[kShadeLanes], row1[kShadeLanes];
    for (int k = 0; k < 3; ++k) {
        const __m128 px = pk[k][0], py = pk[k][1];
        const __m128i i = FrameColLanes(px, ownCol, t.width), j = FrameColLanes(py, ownRow, t.height);
        _mm_store_si128(reinterpret_cast<__m128i*>(i0), i), _mm_store_si128(reinterpret_cast<__m128i*>(j0), j);
        for (int l = 0; l < kShadeLanes; ++l) row0[l] = static_cast<ptrdiff_t>(j0[l]) * t.width;
        __m128 v;
        if (!t.quality) {
            v = _mm_div_ps(BackgroundLanes<kRule, T>(t, k, i0, j0, row0), cm);
        } else {
            const __m128 fx = AbsLanes(_mm_sub_ps(px, _mm_cvtepi32_ps(i)));
            const __m128 fy = AbsLanes(_mm_sub_ps(py, _mm_cvtepi32_ps(j)));
            _mm_store_si128(reinterpret_cast<__m128i*>(i1), MinLanes(_mm_add_epi32(i, step), lastCol));
            _mm_store_si128(reinterpret_cast<__m128i*>(j1), MinLanes(_mm_add_epi32(j, step), lastRow));
            for (int l = 0; l < kShadeLanes; ++l) row1[l] = static_cast<ptrdiff_t>(j1[l]) * t.width;
            const __m128 a00 = _mm_sub_ps(_mm_sub_ps(two, fx), fy), a10 = _mm_sub_ps(_mm_add_ps(one, fx), fy);
            const __m128 a01 = _mm_add_ps(_mm_sub_ps(one, fx), fy), a11 = _mm_add_ps(fx, fy);
            const __m128 w00 = _mm_mul_ps(a00, a00), w10 = _mm_mul_ps(a10, a10);
            const __m128 w01 = _mm_mul_ps(a01, a01), w11 = _mm_mul_ps(a11, a11);
            __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(w00, w10), w01), w11);
            sum = Select(_mm_cmpeq_ps(sum, _mm_setzero_ps()), one, sum);
            const __m128 b00 = BackgroundLanes<kRule, T>(t, k, i0, j0, row0);
            const __m128 b10 = BackgroundLanes<kRule, T>(t, k, i1, j0, row0);
            const __m128 b01 = BackgroundLanes<kRule, T>(t, k, i0, j1, row1);
            const __m128 b11 = BackgroundLanes<kRule, T>(t, k, i1, j1, row1);
            v = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w00, b00), _mm_mul_ps(w10, b10)), _mm_mul_ps(w01, b01)),
                           _mm_mul_ps(w11, b11));
            v = _mm_div_ps(v, _mm_mul_ps(sum, cm));
        }
        _mm_store_ps(color[k], TintLanes(v, tint[k]));
    }
}

// Glass for four pixels whose background no pixel of the batch changes
// (every rule but multiple refraction): color holds the surface colours and
// takes the glass colours.
template <BackgroundRule kRule>
void GlassLanes(const TriangleShading& t, const ShadeBatch& b, const float nxs[kShadeLanes],
                const float nys[kShadeLanes], const float nzs[kShadeLanes], float color[3][kShadeLanes]) {
    static_assert(kRule != BackgroundRule::kMultiRefraction, "that rule reads what earlier pixels wrote");
    const GlassProp& glass = *t.glass;
    const float K = glass.coefficient, Roff = glass.offset, Ab = glass.aberration / 100.0f;
    const float q = Ab != 0.0f ? (1 - Ab) * (1 + Ab) : 1.0f;
    const float R[3] = {Roff, q * Roff, q * q * Roff};
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 nx = _mm_load_ps(nxs), ny = _mm_load_ps(nys), nz = _mm_load_ps(nzs);
    const __m128 s = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(-K), nz),
                                _mm_add_ps(_mm_mul_ps(_mm_set1_ps(K), _mm_sub_ps(nz, one)), one));
    const __m128 offX = _mm_set1_ps(t.offX), offY = _mm_set1_ps(t.offY);
    const __m128 Px = _mm_add_ps(offX, _mm_loadu_ps(b.x)), Py = _mm_add_ps(offY, _mm_loadu_ps(b.y));
    // FrameCol's values lie within the frame already but for its width itself.
    const __m128i ownCol = MinLanes(FrameColLanes(Px, _mm_setzero_si128(), t.width), _mm_set1_epi32(t.width - 1));
    const __m128i ownRow = MinLanes(FrameColLanes(Py, _mm_setzero_si128(), t.height), _mm_set1_epi32(t.height - 1));
    __m128d tint[3][2];
    __m128 pk[3][2];
    for (int k = 0; k < 3; ++k) {
        const __m128 c = _mm_load_ps(color[k]);
        tint[k][0] = _mm_sub_pd(_mm_cvtps_pd(c), _mm_set1_pd(0.5));
        tint[k][1] = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), _mm_set1_pd(0.5));
        const __m128 sr = _mm_mul_ps(s, _mm_set1_ps(R[k]));
        pk[k][0] = _mm_add_ps(Px, _mm_mul_ps(sr, nx));
        pk[k][1] = _mm_add_ps(Py, _mm_mul_ps(sr, ny));
    }

    int boxes = 0;  // lanes averaged over a box towards the previous pixel's samples
    alignas(16) float delta[3][2][kShadeLanes];
    int valid = 0;
    if (!t.twoPass && t.quality)
        for (int i = 0; i < kShadeLanes; ++i) valid |= (b.prev[i].valid != 0) << i;
    if (valid != 0) {
        alignas(16) float pnxs[kShadeLanes], pnys[kShadeLanes], pnzs[kShadeLanes], pxs[kShadeLanes], pys[kShadeLanes];
        for (int i = 0; i < kShadeLanes; ++i) {
            const __PrevInfo& p = b.prev[i];
            pnxs[i] = p.normal.x, pnys[i] = p.normal.y, pnzs[i] = p.normal.z, pxs[i] = p.x, pys[i] = p.y;
        }
        {
            __m128 pnx = _mm_load_ps(pnxs), pny = _mm_load_ps(pnys);
            const __m128 pnz = _mm_load_ps(pnzs);
            const __m128 len =
                _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(pnx, pnx), _mm_mul_ps(pny, pny)), _mm_mul_ps(pnz, pnz)));
            const __m128 some = _mm_cmpgt_ps(len, _mm_setzero_ps());
            pnx = Select(some, _mm_div_ps(pnx, len), pnx);
            pny = Select(some, _mm_div_ps(pny, len), pny);
            const __m128 Ppx = _mm_add_ps(offX, _mm_load_ps(pxs)), Ppy = _mm_add_ps(offY, _mm_load_ps(pys));
            __m128 finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
            __m128 d[3][2];
            for (int k = 0; k < 3; ++k) {
                const __m128 sr = _mm_mul_ps(s, _mm_set1_ps(R[k]));
                d[k][0] = _mm_sub_ps(_mm_add_ps(Ppx, _mm_mul_ps(sr, pnx)), pk[k][0]);
                d[k][1] = _mm_sub_ps(_mm_add_ps(Ppy, _mm_mul_ps(sr, pny)), pk[k][1]);
                finite = _mm_and_ps(finite, _mm_and_ps(FiniteLanes(d[k][0]), FiniteLanes(d[k][1])));
                _mm_store_ps(delta[k][0], d[k][0]), _mm_store_ps(delta[k][1], d[k][1]);
            }
            const __m128 far = _mm_cmpgt_ps(_mm_add_ps(AbsLanes(d[0][0]), AbsLanes(d[0][1])), _mm_set1_ps(2.0f));
            boxes = valid & _mm_movemask_ps(_mm_and_ps(finite, far));
        }
    }

    if (boxes != 0xF) {
        if (kRule == BackgroundRule::kSource && _Deep)
            GlassSampleLanes<kRule, uint16_t>(t, pk, ownCol, ownRow, tint, color);
        else
            GlassSampleLanes<kRule, uint8_t>(t, pk, ownCol, ownRow, tint, color);
    }
    if (boxes == 0) return;
    alignas(16) float pks[3][2][kShadeLanes];
    alignas(16) double tints[3][kShadeLanes];
    alignas(16) int ownCols[kShadeLanes], ownRows[kShadeLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(ownCols), ownCol);
    _mm_store_si128(reinterpret_cast<__m128i*>(ownRows), ownRow);
    for (int k = 0; k < 3; ++k) {
        _mm_store_ps(pks[k][0], pk[k][0]), _mm_store_ps(pks[k][1], pk[k][1]);
        _mm_store_pd(tints[k], tint[k][0]), _mm_store_pd(tints[k] + 2, tint[k][1]);
    }
    for (int i = 0; i < kShadeLanes; ++i) {
        if (!(boxes >> i & 1)) continue;
        if constexpr (kRule == BackgroundRule::kSource) {
            float p[3][2], d[3][2], c[3];
            double tn[3];
            for (int k = 0; k < 3; ++k) {
                p[k][0] = pks[k][0][i], p[k][1] = pks[k][1][i], d[k][0] = delta[k][0][i], d[k][1] = delta[k][1][i];
                tn[k] = tints[k][i];
            }
            SourceGlass(t, p, d, ownCols[i], ownRows[i], tn, c);
            for (int k = 0; k < 3; ++k) color[k][i] = c[k];
        } else {
            for (int k = 0; k < 3; ++k) {
                const float p[2] = {pks[k][0][i], pks[k][1][i]}, d[2] = {delta[k][0][i], delta[k][1][i]};
                color[k][i] = GlassBox<kRule>(t, b.plane[i], b.z[i], k, p, d, ownCols[i], ownRows[i], tints[k][i]);
            }
        }
    }
}

// The maps at one pixel: the diffuse colour, the opacity and the normal's
// tilt, with toCosine the light's cosine over the tilted normal's length.
// Without withBump the caller tilts the normal itself.
void ApplyMaps(const TriangleShading& t, float x, float y, float z, bool useTextures, float u, float v,
               const __PrevInfo* prev, float& nx, float& ny, float nz, float& toCosine, ShadeMaterial& mat,
               bool withBump) {
    const MapParams3ds* maps = t.maps;
    float reflection[3];
    const bool reflect = t.mapped[3];
    if (reflect) SampleReflection(t.texture[3], maps[kReflectionMapSlot], x, y, z, nx, ny, nz, reflection);
    if (useTextures && t.mapped[0]) {
        float s[4];
        SampleMap(t.texture[0], maps[kColorMapSlot], u, v, prev, s);
        const float w = Clamp(maps[kColorMapSlot].amount, 0.0f, 1.0f) * s[3];
        for (int k = 0; k < 3; ++k) mat.diffuse[k] = w * s[k] + std::max(1 - w, 0.0f) * mat.diffuse[k];
    }
    if (useTextures && t.mapped[1]) {
        float s[4];
        SampleMap(t.texture[1], maps[kOpacityMapSlot], u, v, prev, s);
        const float w = Clamp(maps[kOpacityMapSlot].amount, 0.0f, 1.0f) * s[3];
        const float brightest = std::max({s[0], s[1], s[2]});
        mat.opacity = brightest * w + std::max(1 - w, 0.0f) * mat.opacity;
    }
    if (withBump && useTextures && t.mapped[2]) {
        Bump(t.texture[2], maps[kBumpMapSlot], u, v, prev, nx, ny);
        // The tilted normal keeps its length, which the diffuse term reads
        // as it is. The highlight follows the angle alone: a "cosine"
        // above 1 raised to the exponent would be a white speck.
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0.0f && std::isfinite(len)) toCosine = 1.0f / len;
    }
    if (reflect) {
        const float r = Clamp(maps[kReflectionMapSlot].amount, 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) mat.diffuse[k] = reflection[k] * r + std::max(1 - r, 0.0f) * mat.diffuse[k];
    }
}

void GlassAt(const TriangleShading& t, const float plane[4], float x, float y, float z, float nx, float ny,
             float nz, const __PrevInfo* prev, float surface[3]) {
    switch (t.background) {
        case BackgroundRule::kSource:
            Glass<BackgroundRule::kSource>(t, plane, x, y, z, nx, ny, nz, prev, surface);
            break;
        case BackgroundRule::kMultiRefraction:
            Glass<BackgroundRule::kMultiRefraction>(t, plane, x, y, z, nx, ny, nz, prev, surface);
            break;
        case BackgroundRule::kThroughBackFaces:
            Glass<BackgroundRule::kThroughBackFaces>(t, plane, x, y, z, nx, ny, nz, prev, surface);
            break;
    }
}

}  // namespace

void ShadeBatchBuiltIn(const TriangleShading& t, bool useTextures, ShadeBatch& b) {
    const int count = b.count;
    // Lanes past the count repeat the first pixel: whatever they compute is dropped.
    for (int i = count; i < kShadeLanes; ++i) {
        b.x[i] = b.x[0], b.y[i] = b.y[0], b.z[i] = b.z[0];
        b.nx[i] = b.nx[0], b.ny[i] = b.ny[0], b.nz[i] = b.nz[0];
    }
    const __m128 zero = _mm_setzero_ps();
    const __m128 signBit = _mm_set1_ps(-0.0f);

    // Normals, turned for the back faces and double-sided surfaces.
    __m128 nx = _mm_loadu_ps(b.nx), ny = _mm_loadu_ps(b.ny), nz = _mm_loadu_ps(b.nz);
    if (t.backPass) nx = _mm_xor_ps(nx, signBit), ny = _mm_xor_ps(ny, signBit), nz = _mm_xor_ps(nz, signBit);
    if (t.doubleSide) nz = Select(_mm_cmplt_ps(nz, zero), _mm_xor_ps(nz, signBit), nz);
    const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
    const __m128 unit = _mm_and_ps(_mm_cmpgt_ps(len, zero), _mm_cmplt_ps(len, _mm_set1_ps(HUGE_VALF)));
    nx = Select(unit, _mm_div_ps(nx, len), nx);
    ny = Select(unit, _mm_div_ps(ny, len), ny);
    nz = Select(unit, _mm_div_ps(nz, len), nz);

    // The light's cosine over the normal's length: 1 for a unit normal.
    __m128 toCosine = _mm_set1_ps(1.0f);
    __m128 surface[3];
    const float opacity = Clamp(t.material.opacity, 0.0f, 1.0f);
    for (float& o : b.opacity) o = opacity;
    for (int k = 0; k < 3; ++k) surface[k] = _mm_set1_ps(t.material.diffuse[k]);
    if (t.maps != nullptr || (t.glass != nullptr && t.lights != nullptr)) {
        alignas(16) float lx[kShadeLanes], ly[kShadeLanes], lz[kShadeLanes], lc[kShadeLanes];
        alignas(16) float ls[3][kShadeLanes];
        _mm_store_ps(lx, nx), _mm_store_ps(ly, ny), _mm_store_ps(lz, nz), _mm_store_ps(lc, toCosine);
        for (int k = 0; k < 3; ++k) _mm_store_ps(ls[k], surface[k]);
        // One pixel alone takes the scalar way: lanes would do four pixels' work for it.
        const bool lanes = count > 1;
        const bool bumpLanes = lanes && t.maps != nullptr && useTextures && t.mapped[2];
        const bool glassLanes = lanes && t.glass != nullptr && t.background != BackgroundRule::kMultiRefraction;
        if (bumpLanes || glassLanes)
            for (int i = count; i < kShadeLanes; ++i) {
                b.u[i] = b.u[0], b.v[i] = b.v[0];
                b.prev[i] = b.prev[0];
                std::memcpy(b.plane[i], b.plane[0], sizeof b.plane[0]);
            }
        // Pixel by pixel: the maps the lanes do not take. Without any, the
        // colours and opacities stay the material's.
        const bool pixelMaps =
            t.maps != nullptr &&
            (t.mapped[3] || (useTextures && (t.mapped[0] || t.mapped[1] || (t.mapped[2] && !bumpLanes))));
        for (int i = 0; i < count && pixelMaps; ++i) {
            ShadeMaterial mat = t.material;
            ApplyMaps(t, b.x[i], b.y[i], b.z[i], useTextures, b.u[i], b.v[i], &b.prev[i], lx[i], ly[i], lz[i], lc[i],
                      mat, !bumpLanes);
            b.opacity[i] = Clamp(mat.opacity, 0.0f, 1.0f);
            for (int k = 0; k < 3; ++k) ls[k][i] = mat.diffuse[k];
        }
        if (bumpLanes) {
            BumpLanes(t.texture[2], t.maps[kBumpMapSlot], b, lx, ly);
            // As ApplyMaps: the highlight follows the tilted normal's angle alone.
            const __m128 x = _mm_load_ps(lx), y = _mm_load_ps(ly), z = _mm_load_ps(lz);
            const __m128 l = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
            const __m128 usable = _mm_and_ps(_mm_cmpgt_ps(l, zero), FiniteLanes(l));
            _mm_store_ps(lc, Select(usable, _mm_div_ps(_mm_set1_ps(1.0f), l), _mm_load_ps(lc)));
        }
        if (t.glass != nullptr && t.lights != nullptr) {
            if (!glassLanes) {
                // Multiple refraction reads what the batch's earlier pixels wrote.
                for (int i = 0; i < count; ++i) {
                    float s[3] = {ls[0][i], ls[1][i], ls[2][i]};
                    GlassAt(t, b.plane[i], b.x[i], b.y[i], b.z[i], lx[i], ly[i], lz[i], &b.prev[i], s);
                    for (int k = 0; k < 3; ++k) ls[k][i] = s[k];
                }
            } else if (t.background == BackgroundRule::kSource) {
                GlassLanes<BackgroundRule::kSource>(t, b, lx, ly, lz, ls);
            } else {
                GlassLanes<BackgroundRule::kThroughBackFaces>(t, b, lx, ly, lz, ls);
            }
        }
        nx = _mm_load_ps(lx), ny = _mm_load_ps(ly), toCosine = _mm_load_ps(lc);
        for (int k = 0; k < 3; ++k) surface[k] = _mm_load_ps(ls[k]);
    }

    __m128 out[3] = {zero, zero, zero};
    if (t.lights != nullptr) {
        const ShadeMaterial& mat = t.material;  // the maps change neither the highlight nor the self-illumination
        const __m128 x = _mm_loadu_ps(b.x), y = _mm_loadu_ps(b.y), z = _mm_loadu_ps(b.z);
        const __m128 keep = _mm_set1_ps(1 - mat.selfIllum), self = _mm_set1_ps(mat.selfIllum);
        for (int i = 0; i < t.lightCount; ++i) {
            const light3ds& l = t.lights[i];
            __m128 lx = _mm_sub_ps(_mm_set1_ps(l.x), x), ly = _mm_sub_ps(_mm_set1_ps(l.y), y),
                   lz = _mm_sub_ps(_mm_set1_ps(l.z), z);
            const __m128 ll =
                _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, lx), _mm_mul_ps(ly, ly)), _mm_mul_ps(lz, lz)));
            const __m128 apart = _mm_cmpgt_ps(ll, zero);
            lx = Select(apart, _mm_div_ps(lx, ll), lx);
            ly = Select(apart, _mm_div_ps(ly, ll), ly);
            lz = Select(apart, _mm_div_ps(lz, ll), lz);
            __m128 dd = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, nx), _mm_mul_ps(ly, ny)), _mm_mul_ps(lz, nz)),
                                   _mm_set1_ps(l.intensity));
            dd = _mm_and_ps(_mm_cmpgt_ps(dd, zero), dd);
            // A huge power saturates; 0^0 and inf * 0 must not turn into NaN.
            // pow(0, e > 0) is 0 and a zero strength gives no highlight.
            __m128 spec = zero;
            if (mat.strength != 0.0f) {
                spec = _mm_mul_ps(SpecularPowerLanes(_mm_mul_ps(dd, toCosine), mat.exponent, t.wholeExponent),
                                  _mm_set1_ps(mat.strength));
                if (mat.exponent > 0.0f) spec = _mm_and_ps(_mm_cmpneq_ps(dd, zero), spec);
                spec = _mm_min_ps(NaNToZero(spec), _mm_set1_ps(1e30f));
            }
            const __m128 dif = _mm_add_ps(_mm_mul_ps(dd, keep), self);
            const float light[3] = {l.r, l.g, l.b};
            for (int k = 0; k < 3; ++k) {
                const __m128 term = _mm_mul_ps(
                    _mm_add_ps(_mm_mul_ps(spec, _mm_set1_ps(mat.specular[k])), _mm_mul_ps(dif, surface[k])),
                    _mm_set1_ps(light[k]));
                out[k] = _mm_add_ps(out[k], NaNToZero(term));
            }
        }
        const __m128 cm = _mm_set1_ps(t.colorMax);
        for (int k = 0; k < 3; ++k) out[k] = ClampLanes(_mm_mul_ps(out[k], cm), zero, cm);
    }
    for (int k = 0; k < 3; ++k) _mm_storeu_ps(b.color[k], out[k]);
}

float ShadeBuiltIn(const TriangleShading& t, float x, float y, float z, const __Point* normal, bool useTextures,
                   float u, float v, const __PrevInfo* prev, const float plane[4], float color[3]) {
    ShadeBatch b;
    b.count = 1;
    b.x[0] = x, b.y[0] = y, b.z[0] = z;
    b.nx[0] = normal ? normal->x : 0.0f, b.ny[0] = normal ? normal->y : 0.0f, b.nz[0] = normal ? normal->z : 1.0f;
    b.u[0] = u, b.v[0] = v;
    if (prev != nullptr)
        b.prev[0] = *prev;
    else
        b.prev[0].valid = 0;
    for (int k = 0; k < 4; ++k) b.plane[0][k] = plane[k];
    ShadeBatchBuiltIn(t, useTextures, b);
    for (int k = 0; k < 3; ++k) color[k] = b.color[k][0];
    return b.opacity[0];
}

float __DefRenderOnePixel(float offX, float offY, unsigned char* /*frame*/, unsigned char* src, float x, float y,
                          float z, __Triangle3ds* tri, material3ds* materials, int materialCount, float& out0,
                          float& out1, float& out2, __Point* normal, unsigned char useTextures, float u, float v,
                          __Texture* textures, int lightCount, light3ds* lights, __PrevInfo* prev,
                          GlassProp* glass, float a, float b, float c, float d) {
    TriangleShading t;
    ResolveShading(t, offX, offY, src, tri, materials, materialCount, textures, lightCount, lights, glass, false);
    const float plane[4] = {a, b, c, d};
    float color[3];
    const float opacity = ShadeBuiltIn(t, x, y, z, normal, useTextures != 0, u, v, prev, plane, color);
    out0 = color[0], out1 = color[1], out2 = color[2];
    return opacity;
}
