// Barycentric interpolation over the pixels of a fill triangle: the weights
// of its corners from signed areas, the vertex normals (linear or second
// order) and the texture coordinates (flat or perspective-correct). The fill
// kernels interpolate through these and nothing else.
#pragma once

#include <algorithm>
#include <cmath>

#include "Engine.h"

// One edge as E(x, y) = a x + b y + c, negative inside. The coefficients
// come from the edge's end points in a fixed order, so two triangles sharing
// the edge get exactly opposite values and a pixel centre on it belongs to
// exactly one of them.
struct Edge {
    double a, b, c;
    double sign;     // +1 or -1 applied to the shared coefficients
    bool ownsTies;   // E = 0 counts as inside
    double length;
    double x0, y0, dx, dy;  // the segment, for distances past the edge
    double l2;              // dx^2 + dy^2
    double RowTerm(double y) const { return b * y + c; }
    double At(double x, double rowTerm) const { return sign * (a * x + rowTerm); }
    double Distance(double x, double y) const {
        double t = l2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / l2 : 0.0;
        t = ClampD(t, 0.0, 1.0);
        const double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
        return std::sqrt(ex * ex + ey * ey);
    }
};

// The length is only read for the coverage ramp: without it, 0.
inline Edge MakeEdge(const __Point3ds& from, const __Point3ds& to, bool withLength) {
    const bool forward = from.x < to.x || (from.x == to.x && from.y <= to.y);
    const __Point3ds& lo = forward ? from : to;
    const __Point3ds& hi = forward ? to : from;
    Edge e;
    e.a = static_cast<double>(hi.y) - lo.y;
    e.b = static_cast<double>(lo.x) - hi.x;
    e.c = -(e.a * lo.x + e.b * lo.y);
    e.sign = forward ? 1.0 : -1.0;
    e.x0 = from.x, e.y0 = from.y;
    e.dx = static_cast<double>(to.x) - from.x, e.dy = static_cast<double>(to.y) - from.y;
    e.length = withLength ? std::hypot(e.dx, e.dy) : 0.0;
    e.l2 = e.dx * e.dx + e.dy * e.dy;
    return e;
}

// A triangle's three edges, edge i from corner i to corner i + 1. E_i at a
// pixel is twice the signed area of the pixel with edge i (the determinant of
// their x values, y values and ones), and E_i at the corner facing the edge is
// twice the whole triangle's; their ratio is that corner's weight.
struct CornerLines {
    Edge edge[3];
    double opposite[3];  // E_i at the corner facing edge i
    double toWeight[3];  // 1 / opposite[i]
    bool ok = false;     // false: no area on the screen

    CornerLines(const __Point3ds* v, bool withLength) {
        for (int i = 0; i < 3; ++i) edge[i] = MakeEdge(v[i], v[(i + 1) % 3], withLength);
        const double side = edge[0].At(v[2].x, edge[0].RowTerm(v[2].y));
        if (!(side != 0.0) || !std::isfinite(side)) return;
        if (side > 0)
            for (Edge& e : edge) e.sign = -e.sign;
        for (int i = 0; i < 3; ++i) {
            Edge& e = edge[i];
            const double ea = e.sign * e.a, eb = e.sign * e.b;
            e.ownsTies = ea > 0 || (ea == 0 && eb > 0);
            const __Point3ds& o = v[(i + 2) % 3];
            opposite[i] = e.At(o.x, e.RowTerm(o.y));
            toWeight[i] = 1.0 / opposite[i];
        }
        ok = true;
    }

    // The signed areas E_i of pixel x of a row whose edges' RowTerm values are given.
    void EdgeValues(int x, const double rowTerm[3], double E[3]) const {
        for (int i = 0; i < 3; ++i) E[i] = edge[i].At(x, rowTerm[i]);
    }

    // The corners' weights from a pixel's signed areas, each over the whole
    // area, negative ones set to 0, then divided by their sum. A pixel inside
    // the triangle has no negative weight and a sum of 1 but for rounding far
    // below float's: its weights are taken as they are.
    void Weights(const double E[3], bool inside, double w[3]) const {
        for (int i = 0; i < 3; ++i) w[(i + 2) % 3] = std::max(E[i] * toWeight[i], 0.0);
        if (inside) return;
        const double sum = w[0] + w[1] + w[2];
        if (sum > 0) {
            const double r = 1.0 / sum;
            for (int i = 0; i < 3; ++i) w[i] *= r;
        }
    }
};

// The corners mapped back from the perspective divide (__ProjectPersp) with
// twice their area: texture coordinates stay true to the flat surface.
struct PerspectiveCorners {
    float cx[3], cy[3];
    double det = 0;
    bool active = false;

    // corners in frame pixels, less the scene offset before the mapping.
    PerspectiveCorners(const __Point3ds* corners, int offX, int offY, bool texFlag) {
        if (_Persp_Val == 0.0f || !texFlag) return;
        active = true;
        for (int i = 0; i < 3; ++i)
            __ProjectPersp(corners[i].x - offX, corners[i].y - offY, corners[i].z, cx[i], cy[i]);
        det = (static_cast<double>(cx[1]) - cx[0]) * (static_cast<double>(cy[2]) - cy[0]) -
              (static_cast<double>(cx[2]) - cx[0]) * (static_cast<double>(cy[1]) - cy[0]);
    }
    bool Drawable() const { return !active || (det != 0.0 && std::isfinite(det)); }

    // The weights of the scene point (x, y) at depth z, mapped the same way.
    void Weights(float x, float y, float z, double w[3]) const {
        float px, py;
        __ProjectPersp(x, y, z, px, py);
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            const double area = (static_cast<double>(cx[j]) - px) * (static_cast<double>(cy[k]) - py) -
                                (static_cast<double>(cx[k]) - px) * (static_cast<double>(cy[j]) - py);
            w[i] = std::max(area / det, 0.0);
        }
        const double sum = w[0] + w[1] + w[2];
        if (sum > 0)
            for (int i = 0; i < 3; ++i) w[i] /= sum;
    }
};

// What the interpolation of one triangle's pixels takes once: the corners in
// frame pixels, their lines, their unit normals and the three mid-edge
// normals, the texture flag (all three corners') and the perspective corners.
struct PixelInterpolation {
    const __Point3ds* v;
    const CornerLines& lines;
    PerspectiveCorners persp;
    float n[3][3];    // unit vertex normals (a zero normal stays zero)
    float mid[3][3];  // (n0 + n1) / 2, (n1 + n2) / 2, (n2 + n0) / 2
    bool quadratic;   // second-order normals: _Quality and _UsePhong2
    bool tex;
    int offX, offY;

    PixelInterpolation(const __Point3ds* corners, const CornerLines& cornerLines, int sceneOffX, int sceneOffY)
        : v(corners),
          lines(cornerLines),
          persp(corners, sceneOffX, sceneOffY,
                corners[0].hasTexCoords && corners[1].hasTexCoords && corners[2].hasTexCoords),
          quadratic(_Quality && _UsePhong2),
          tex(corners[0].hasTexCoords && corners[1].hasTexCoords && corners[2].hasTexCoords),
          offX(sceneOffX),
          offY(sceneOffY) {
        for (int i = 0; i < 3; ++i) {
            n[i][0] = v[i].nx, n[i][1] = v[i].ny, n[i][2] = v[i].nz;
            __Normalize3(n[i]);
        }
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) mid[i][k] = (n[i][k] + n[(i + 1) % 3][k]) * 0.5f;
    }
    bool Drawable() const { return lines.ok && persp.Drawable(); }
};

// Texture coordinates of frame pixel (x, y) at `depth` from its corner weights
// w: with perspective, weights of its own against the mapped corners.
inline void __InterpolatePixelPersp(const PixelInterpolation& t, const double w[3], float x, float y, float depth,
                                    float& u, float& v) {
    double pw[3] = {w[0], w[1], w[2]};
    if (t.persp.active) t.persp.Weights(x - t.offX, y - t.offY, depth, pw);
    u = static_cast<float>(pw[0] * t.v[0].u + pw[1] * t.v[1].u + pw[2] * t.v[2].u);
    v = static_cast<float>(pw[0] * t.v[0].v + pw[1] * t.v[1].v + pw[2] * t.v[2].v);
}

// The same from the pixel's signed areas E (CornerLines::EdgeValues); inside:
// the pixel lies inside the triangle.
inline void __InterpolatePixelPersp(const PixelInterpolation& t, const double E[3], bool inside, float x, float y,
                                    float depth, float& u, float& v) {
    double w[3];
    t.lines.Weights(E, inside, w);
    __InterpolatePixelPersp(t, w, x, y, depth, u, v);
}

// The normal (not normalised: the shader does that) of frame pixel (x, y) at
// `depth` and, with the texture flag, its u and v (else left alone), from its
// signed areas E.
inline void __InterpolatePixel(const PixelInterpolation& t, const double E[3], bool inside, float x, float y,
                               float depth, __Point& normal, float& u, float& v) {
    double w[3];
    t.lines.Weights(E, inside, w);
    const float w0 = static_cast<float>(w[0]), w1 = static_cast<float>(w[1]), w2 = static_cast<float>(w[2]);
    float N[3];
    for (int k = 0; k < 3; ++k)
        N[k] = t.quadratic ? w0 * w0 * t.n[0][k] + w1 * w1 * t.n[1][k] + w2 * w2 * t.n[2][k] + w0 * w1 * t.mid[0][k] +
                                 2 * w1 * w2 * t.mid[1][k] + w0 * w2 * t.mid[2][k]
                           : w0 * t.n[0][k] + w1 * t.n[1][k] + w2 * t.n[2][k];
    normal = {N[0], N[1], N[2]};
    if (t.tex) __InterpolatePixelPersp(t, w, x, y, depth, u, v);
}
