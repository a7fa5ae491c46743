/*
 * Turns sizes, dpi values and stored parameters into the numbers and choices the Windows dialog
 * applies, and holds no state of its own. Each screen-size helper picks a value by dpi band.
 * ComputeLayout places every control from the client size. The zoom, effect-index, render-mode and
 * enabling functions map the record's bytes to combo entries and control states and back. The spin
 * tables tie each edit to a parameter key that SpinParameter and StoreSpinParameter look up. The
 * snapshot, folder, placement and navigator helpers serve the dialog's opening, cancelling and
 * thumbnail.
 */
#include "DialogLogic.h"

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstdio>
#include <cstdlib>

#include "WidgetMath.h"

namespace frostel::dialog {

namespace {
// Packs four characters into one 32-bit key, the first in the top byte. Each character goes
// through uint8_t first, so one with its high bit set adds only its own eight bits and does not
// sign-extend over the bytes above it.
constexpr uint32_t K(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}
}  // namespace

// Only exactly 96 dpi gets no margin; any other dpi below 120, including one below 96, gets 15.
// For example 110 gives 15, 150 gives 30 and 300 gives 40.
int PreviewMarginForDpi(int dpi) {
    if (dpi == 96) return 0;
    if (dpi < 120) return 15;
    if (dpi < 144) return 20;
    if (dpi < 216) return 30;
    return 40;
}

// Bands are below 120, 120 to 143, 144 to 215, and 216 and up; every dpi under 120, however low,
// gets the smallest size.
Size MinimumDialogSize(int dpi) {
    if (dpi < 120) return {990, 703};
    if (dpi < 144) return {1160, 828};
    if (dpi < 216) return {1390, 985};
    return {1400, 1000};
}

// Returns the side in width and the inner margin in height, using the same four bands as
// MinimumDialogSize.
Size RotationDialForDpi(int dpi) {
    if (dpi < 120) return {70, 4};
    if (dpi < 144) return {84, 6};
    if (dpi < 216) return {104, 8};
    return {136, 10};
}

// Four fifths of the side, truncated: a side of 104 gives 83, one of 70 gives 56.
int RotationFieldWidth(int side) { return side * 4 / 5; }

// At 144 dpi a height of 13 becomes 13 * 1.5 = 19.5, so 19 when linear, and 13 * sqrt(1.5) =
// 15.92, so 15 otherwise. Below 96 dpi only the linear path shrinks: 72 dpi turns 13 into 9.75, so
// 9. A dpi of 0 or less keeps the height on both paths.
int ScaledFontHeight(int height, int dpi, bool linear) {
    if (linear) return dpi == 96 || dpi <= 0 ? height : int(float(height) * float(dpi) / 96.0f);
    if (dpi <= 96) return height;
    return int(float(height) * std::sqrt(float(dpi) / 96.0f));
}

// Rounds up to the next multiple of four: 1 gives 4, 8 stays 8, and 0 or any negative value gives
// 0.
int RoundUpToFour(int v) { return v <= 0 ? 0 : (v + 3) / 4 * 4; }

// Header pieces are scaled through px, but the bottom row keeps fixed pixel sizes and offsets from
// the client's right and bottom edges. With w 1000, left 200 and pageWidth 300, previewRight is
// max(200, 1000 - 300 - 21) = 679 and previewWidth is RoundUpToFour(479) = 480.
DialogLayout ComputeLayout(int w, int h, int left, int top, int pageWidth, int smallCaption, bool haveTabs,
                           int dpi) {
    // Negative client sizes count as zero. nn keeps each derived width and height non-negative,
    // but positions such as h - 37 can still go below zero in a tiny client.
    w = std::max(w, 0);
    h = std::max(h, 0);
    auto nn = [](int v) { return std::max(v, 0); };
    auto px = [dpi](int v) { return widgets::ScaleForDpi(v, dpi); };
    DialogLayout l{};
    // The stretch between the scaled 472-pixel left art and the scaled 99-pixel right art, which
    // PaintHeaderStrip tiles.
    l.headerFillWidth = nn(w - px(472) - px(99));
    l.headerRight = {w - px(99), 0, px(99), px(46)};
    l.helpButton = {w - px(69), px(17), px(42), px(17)};
    // Leaves 79 pixels under the preview for the progress bar and the button row.
    l.previewBottom = h - 79;
    // The preview's right edge never goes left of its left edge, so the width handed to
    // RoundUpToFour is never negative.
    l.previewRight = std::max(left, w - pageWidth - 21);
    l.previewWidth = RoundUpToFour(l.previewRight - left);
    // The box is shifted 5 pixels right of `left`, and its width is the rounded-up multiple of
    // four, so it can reach up to 3 pixels past previewRight - left.
    l.preview = {left + 5, top, l.previewWidth, nn(h - 79 - top)};
    const int right = l.previewRight;
    const int tabsTop = px(46) + 4;
    l.tabs = {right + 16, tabsTop, nn(pageWidth), nn(h - 9 - tabsTop)};
    // With a tab control the page sits one pixel further right and is 3 narrower and 3 shorter
    // than without one; both heights also lose the small caption.
    if (haveTabs)
        l.page = {right + 17, 0, nn(pageWidth - 3), nn(h - 64 - smallCaption - 1)};
    else
        l.page = {right + 16, 0, nn(pageWidth - 1), nn(h - 60 - smallCaption - 1)};
    // The bottom buttons are centred on the middle of the preview span. With left 200 and right
    // 679, half is 239 and c is 439: OK spans 530 to 619, Cancel 259 to 348, zoom-out 382 to 411
    // and zoom-in 467 to 496.
    const int half = (right - left) / 2;
    const int c = left + half;
    l.ok = {c + 91, h - 37, 89, 22};
    l.cancel = {c - 180, h - 37, 89, 22};
    l.zoomIn = {c + 28, h - 37, 29, 22};
    l.zoomOut = {c - 57, h - 37, 29, 22};
    // Wider and taller than the Part's 30 x 12: "100%" in the panel font at
    // any dpi, between the zoom buttons and level with them.
    const int textHigh = px(18);
    // The text runs from c - 26 to c + 26, two pixels clear of zoom-out's right edge at c - 28 and
    // zoom-in's left edge at c + 28. Its middle is h - 26, the buttons' own middle (h - 37 + 11).
    l.scaleText = {c - 26, h - 26 - textHigh / 2, 52, textHigh};
    // The bar spans the preview width less 24 pixels at each end.
    l.progress = {left + 24, h - 57, nn(2 * half - 48), 10};
    l.navigator = {left + 5, h - 45, 72, 42};
    return l;
}

// The ceiling is fitScale - 1, floored at 0. With fitScale 3.5 the ceiling is 2.5, so In from
// level 2 gives min(3, 2.5) = 2.5. Out from 0.5 gives 0. In from -1 gives min(0, ceiling) = 0. One
// returns the -1 marker, not a clamped level.
float ZoomAfter(ZoomCommand c, const ZoomState& z) {
    const float top = std::max(z.fitScale - 1.0f, 0.0f);
    switch (c) {
        case ZoomCommand::In: return std::min(z.level + 1.0f, top);
        case ZoomCommand::Out: return std::max(z.level - 1.0f, 0.0f);
        case ZoomCommand::Fit: return 0.0f;
        case ZoomCommand::One: return -1.0f;
    }
    // Reached only for a value outside the four enumerators; the level stays as it was.
    return z.level;
}

// Level -1 (a pending 1:1) disables zooming in. A fitScale of 1 or less leaves no level below
// fitScale - 1, so zoom-in stays off.
bool ZoomInAllowed(const ZoomState& z) { return z.level >= 0.0f && z.level < z.fitScale - 1.0f; }
// Only a level above the fit level 0 can step out; -1 and 0 both disable it.
bool ZoomOutAllowed(const ZoomState& z) { return z.level > 0.0f; }

// The negated test also rejects NaN. A scale of 0.5 gives "200%", and a scale of 3 gives 33.33, so
// "33%".
std::string ScaleText(float scale) {
    if (!(scale > 0.0f)) return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", int(100.0f / scale));
    return text;
}

// Kind 1 with patterns 1 to 3 maps to entries 0 to 2, kind 2 to entries 3 to 5, and kind 3 with
// patterns 1 to 4 to entries 6 to 9. Kind 3 with pattern 4 gives 9. An unknown kind gives 0, and
// an out-of-range result is clamped: kind 1 with pattern 0 gives -1, so 0.
int FlatEffectIndex(int kind, int pattern) {
    int i = 0;
    if (kind == 1) i = pattern - 1;
    else if (kind == 2) i = pattern + 2;
    else if (kind == 3) i = pattern + 5;
    return std::clamp(i, 0, kEffectChoices - 1);
}

// The inverse of FlatEffectIndex for entries 0 to 9, after clamping: entry 7 gives kind 3, pattern
// 2, and entry 4 gives kind 2, pattern 2.
void EffectFromIndex(int i, uint8_t* kind, uint8_t* pattern) {
    i = std::clamp(i, 0, kEffectChoices - 1);
    if (i < 3) *kind = 1, *pattern = uint8_t(i + 1);
    else if (i < 6) *kind = 2, *pattern = uint8_t(i - 2);
    else *kind = 3, *pattern = uint8_t(i - 5);
}

const char* CurvedModeName(int renderMode) {
    if (renderMode == 6) return "Curved 1";
    if (renderMode == 7) return "Curved 2";
    return nullptr;
}

// RenderMode 3 gives entry 2, 6 and 7 both give entry 5, and 0 or 9 give entry 4, the last of the
// five ordinary entries.
int RenderModeEntry(int renderMode) {
    if (renderMode >= 1 && renderMode <= kRenderModeChoices) return renderMode - 1;
    if (CurvedModeName(renderMode)) return kRenderModeChoices;
    return kRenderModeChoices - 1;
}

// Entries 0 to 4 give RenderMode 1 to 5. The curved entry (5), and any negative or larger entry,
// keep `current`, so picking the curved entry never changes a curved mode to the other one.
uint8_t RenderModeOfEntry(int entry, uint8_t current) {
    return entry >= 0 && entry < kRenderModeChoices ? uint8_t(entry + 1) : current;
}

KindEnabling KindControls(int flatIndex, int emitterType) {
    // One row per band of flat indices, columns in KindColumn order; a cell's value is copied
    // straight into the result.
    static const bool kRows[5][kKindColumns] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0},
        {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
    };
    const int i = std::clamp(flatIndex, 0, kEffectChoices - 1);
    // Indices 0 to 2 use row 0, 3 uses row 1, 4 and 5 row 2, 6 and 7 row 3, and 8 and 9 row 4.
    const int row = i < 3 ? 0 : i == 3 ? 1 : i < 6 ? 2 : i < 8 ? 3 : 4;
    KindEnabling e{};
    for (int c = 0; c < kKindColumns; ++c) e.column[size_t(c)] = kRows[row][c];
    // For every emitter type but 2, the first two columns come from this rule instead of the
    // table.
    if (emitterType != 2) {
        e.column[kColMaskKind] = false;
        e.column[kColGrowDirect] = true;
    }
    // The dial is on for indices 6 to 9, the same indices for which EmitterControls turns every
    // radio off.
    e.rotationDial = i >= 6;
    return e;
}

EmitterEnabling EmitterControls(int flatIndex, bool documentHasPath) {
    // Indices 6 and above switch all three radios off. Below that, selection and pattern are on
    // and path follows documentHasPath. An out-of-range index is clamped first, so -3 behaves as
    // 0.
    if (std::clamp(flatIndex, 0, kEffectChoices - 1) >= 6) return {false, false, false};
    return {documentHasPath, true, true};
}

bool BackgroundSwatchEnabled(bool alphaCut, int planes, bool cmyk) {
    // RGB needs fewer than 4 planes and CMYK fewer than 5. An RGB document with 4 planes gives
    // false, a CMYK one with 4 gives true, and with alpha cut off the result is always false.
    return alphaCut && planes < (cmyk ? 5 : 4);
}

// Seventeen spins in SpinSpec field order. Each entry's column is looked up in KindControls'
// result, and -1 leaves the spin enabled for every effect.
const SpinSpec kGeometrySpins[17] = {
    {1018, 1013, "Random Seed", 0, 100, 0, 300, true, false, 0, K("RndS"),
     "Initial state of random numbers generator", kColSeed},
    {2961, 1060, "Density", 1, 100, 1, 300, true, false, 25, K("MnIn"), "Minimal interval between ice elements",
     kColDensity},
    {2965, 1064, "Max Iterations", 2, 6, 2, 10, true, true, 3, K("MxIt"), "Maximal posible namber of iterations",
     kColMaxIterations},
    {2966, 1065, "Max Triangles", 1, 15, 1, 30, true, true, 3, K("MxTr"),
     "Maximal posible namber of triangles in each branch", -1},
    {2960, 1059, "Width", 1, 150, 1, 300, true, false, 80, K("Wdth"), "Average width of triangles", -1},
    {2959, 1058, "Length", 0, 35, 0, 70, true, false, 12, K("Lngh"), "Average length of triangles", -1},
    {2963, 1062, "Completeness", 0, 100, 0, 100, false, false, 100, K("Comp"), "How Frostels covers the given path",
     kColCompleteness},
    {2964, 1063, "Complet Dist", 0, 100, 0, 100, false, false, 100, K("CmDs"),
     "How Frostels grows up during the path covering", kColCompletDist},
    {2973, 1072, "Dispersion", 0, 100, 0, 200, true, false, 12.5f, K("Dspr"), "Dispersion for different parameters",
     kColDispersion},
    {2974, 1073, "Lose Direct", 0, 100, 0, 200, true, false, 15, K("LsID"), "The random losing of initial direction",
     kColLoseDirect},
    {2968, 1067, "Prop. Width", -100, 100, -200, 200, true, false, 10, K("PWid"),
     "How triangles width change during growing", kColPropWidth},
    {2969, 1068, "Prop. Length", -100, 100, -200, 200, true, false, 10, K("PLen"),
     "How triangles lenght change during growing", kColPropLength},
    {2962, 1061, "Interv Depend", -100, 100, -200, 200, true, false, 0, K("InDp"),
     "How triangles depend on intervals between brunches", kColIntervDepend},
    {1003, 1071, "Scale", 10, 150, 5, 200, true, false, 100, K("Scle"), "Scale of Frostel scene", -1},
    {2967, 1066, "Max Triangles 2", 10, 40, 10, 40, false, true, 15, K("MxT1"),
     "Maximal posible namber of triangles in each subbranch", kColMaxTriangles2},
    {2970, 1069, "Turn 1", -360, 360, -360, 360, false, false, 270, K("Turn"), "Declination of Ice branch", kColTurn1},
    {2971, 1070, "Turn 2", -360, 360, -360, 360, false, false, 180, K("Trn1"), "Second declination of Ice branch",
     kColTurn2},
};

// Every material spin has column -1, so no effect kind disables any of them.
const SpinSpec kMaterialSpins[9] = {
    {1248, 1249, "Material Shininess", 0, 150, 0, 300, true, false, 15, K("Shin"), "Shininess of material", -1},
    {1246, 1247, "Shine Strength", 0, 500, 0, 999, true, false, 100, K("ShSt"), "Shine strength of material", -1},
    {1250, 1251, "Self Illumination", 0, 150, 0, 300, true, false, 10, K("SlIl"), "Self illumination of material",
     -1},
    {1254, 1255, "Transparency", 0, 100, 0, 100, false, false, 0, K("Trns"), "Transparency of material", -1},
    {1252, 1253, "Material Bump", -200, 200, -300, 300, true, false, 20, K("BmpP"),
     "Value of bump on material surface", -1},
    {1256, 1257, "Refraction", -100, 100, -200, 200, true, false, -50, K("Rfrc"), "Refraction of glass", -1},
    {1258, 1259, "Optical Coefficient", -100, 100, -200, 200, true, false, 75, K("Keff"), "Optical coefficient of glass",
     -1},
    {1260, 1261, "Aberration", 0, 100, 0, 200, true, false, 20, K("Abbr"), "Chromatic aberration", -1},
    {1263, 1264, "Light Strength", 0, 150, 0, 300, true, false, 100, K("LgMt"), "Value of light", -1},
};

// An unknown key reads as 0. Float fields are narrowed from double and integer fields converted to
// float.
float SpinParameter(const FilterParameters& p, const SpinSpec& s) {
    const ParameterKey* k = FindParameter(s.key);
    if (k == nullptr) return 0.0f;
    return k->isFloat() ? float(GetFloatField(p, *k)) : float(GetIntegerField(p, *k));
}

// An unknown key or a NaN or infinite value stores nothing. Integer fields drop the fraction
// toward zero, so -2.7 stores -2 and 2.7 stores 2.
void StoreSpinParameter(FilterParameters& p, const SpinSpec& s, float value) {
    const ParameterKey* k = FindParameter(s.key);
    if (k == nullptr || !std::isfinite(value)) return;
    if (k->isFloat()) SetFloatField(p, *k, value);
    else SetIntegerField(p, *k, int64_t(std::trunc(value)));
}

// strtod reads the longest leading number and ignores the rest, so "12abc" gives 12. A null text
// stores nothing.
bool TypedCentre(const char* text, float stored, float* out) {
    if (text == nullptr) return false;
    // Read as atof reads ("abc" is 0), but "nan", "inf" and overflows are refused.
    const double typed = std::strtod(text, nullptr);
    // Anything beyond FLT_MAX is refused before the narrowing to float, which therefore always
    // receives a representable value.
    if (!std::isfinite(typed) || std::fabs(typed) > double(FLT_MAX)) return false;
    // "250" becomes 100 and "-300" becomes -100.
    const float v = std::clamp(float(typed), -100.0f, 100.0f);
    // A value equal to the stored one after clamping stores nothing; with 100 stored, typing "250"
    // returns false.
    if (v == stored) return false;
    *out = v;
    return true;
}

std::string CentreText(float value) { return widgets::FormatWidgetNumber(value, false); }

// Walks every key in ParameterKeys, widening integer fields to double so one array holds them all.
ParameterSnapshot TakeSnapshot(const FilterParameters& p) {
    ParameterSnapshot s;
    for (int i = 0; i < kParameterCount; ++i) {
        const ParameterKey& k = ParameterKeys[i];
        s.values[size_t(i)] = k.isFloat() ? GetFloatField(p, k) : double(GetIntegerField(p, k));
    }
    return s;
}

// Integer fields come back truncated toward zero from the stored doubles. geometryDirty is set
// whether or not any value changed.
void RestoreSnapshot(FilterParameters& p, const ParameterSnapshot& s) {
    for (int i = 0; i < kParameterCount; ++i) {
        const ParameterKey& k = ParameterKeys[i];
        if (k.isFloat()) SetFloatField(p, k, s.values[size_t(i)]);
        else SetIntegerField(p, k, int64_t(s.values[size_t(i)]));
    }
    // Set after all fields are written, so it is set even when the snapshot equals the current
    // record.
    p.geometryDirty = 1;
}

// Splits at the last backslash and keeps it: "D:\P\m.dll" gives moduleDir "D:\P\" and helpFolder
// "D:\P\Frostel\Help\". A path with no backslash gives an empty moduleDir, and the folders start
// at "Frostel\".
ModuleFolders FoldersFromModulePath(const std::string& path) {
    ModuleFolders f;
    const size_t slash = path.find_last_of('\\');
    f.moduleDir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string own = f.moduleDir + "Frostel";
    f.helpFolder = own + "\\Help\\";
    f.presetFolder = own + "\\Presets\\";
    return f;
}

namespace {

// Placement arithmetic: 32-bit inputs, 64-bit sums.
struct Area64 {
    // Half-open: right and bottom lie outside the area. holds, Overlap and DistanceSquared all
    // follow that rule.
    int64_t left, top, right, bottom;
    int64_t width() const { return right - left; }
    int64_t height() const { return bottom - top; }
    // True when either side is zero or negative.
    bool empty() const { return right <= left || bottom <= top; }
    bool holds(int64_t x, int64_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Widening before any subtraction lets a span from INT_MIN to INT_MAX, about 2^32, fit without
// overflow.
Area64 Widen(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// In doubles: two 33-bit spans multiply past 64 bits.
double Overlap(const Area64& a, const Area64& b) {
    // The intersection's width and height. If either is zero or negative the areas do not overlap
    // and the result is 0. For {0,0,100,100} and {50,80,300,300} it is 50 * 20 = 1000.
    const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? double(w) * double(h) : 0.0;
}

double DistanceSquared(int64_t x, int64_t y, const Area64& b) {
    // Distance to the nearest pixel inside b; past the right edge the last pixel inside is right -
    // 1, hence the + 1. For b = {0,0,100,100} the point (105, 50) gives dx 6, dy 0, so 36. A point
    // inside gives 0.
    const double dx = double(x < b.left ? b.left - x : (x >= b.right ? x - b.right + 1 : 0));
    const double dy = double(y < b.top ? b.top - y : (y >= b.bottom ? y - b.bottom + 1 : 0));
    return dx * dx + dy * dy;
}

// Every pixel of r on some area: cut r at every area edge inside it; each
// cell then lies wholly inside an area or wholly outside all of them.
bool Covered(const Area64& r, const std::vector<Area64>& areas) {
    // An empty r is never covered, even by an empty list of areas.
    if (r.empty()) return false;
    // Cut lines: r's own edges, plus every area edge strictly inside r.
    std::vector<int64_t> xs{r.left, r.right}, ys{r.top, r.bottom};
    for (const Area64& a : areas) {
        for (int64_t x : {a.left, a.right})
            if (x > r.left && x < r.right) xs.push_back(x);
        for (int64_t y : {a.top, a.bottom})
            if (y > r.top && y < r.bottom) ys.push_back(y);
    }
    // Sorting and de-duplicating leave no zero-width cell, so each neighbouring pair of cuts
    // bounds a real cell.
    for (std::vector<int64_t>* v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    // No cut falls inside a cell, so its top-left corner lies in an area exactly when the whole
    // cell does. For r {0,0,200,100} and areas {0,0,100,100} and {100,0,300,100}, the cells start
    // at x 0 and 100 and both are held. With the second area starting at 101, the cell at x 100 is
    // held by none, so the result is false.
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            bool on = false;
            for (const Area64& a : areas) on = on || a.holds(xs[i], ys[j]);
            if (!on) return false;
        }
    return true;
}

// Drops empty rectangles, so a zero-size work area can neither cover nor receive the window.
std::vector<Area64> UsableAreas(const std::vector<Rect>& rects) {
    std::vector<Area64> areas;
    for (const Rect& r : rects)
        if (!Widen(r).empty()) areas.push_back(Widen(r));
    return areas;
}

}  // namespace

bool CoveredByAreas(const Rect& r, const std::vector<Rect>& areas) { return Covered(Widen(r), UsableAreas(areas)); }

Rect ChoosePlacement(const StoredPlacement& stored, const std::vector<Rect>& workAreas, const Rect& host,
                     Size minimum) {
    // A minimum of zero or less counts as 1, so the placed window is never empty.
    const int64_t minW = std::max(minimum.width, 1), minH = std::max(minimum.height, 1);
    const Area64 around = Widen(host);
    std::vector<Area64> areas = UsableAreas(workAreas);
    // With no usable work area the host rectangle serves as one. If the host is empty too, a minW
    // by minH area at the origin does.
    if (areas.empty()) areas.push_back(around.empty() ? Area64{0, 0, minW, minH} : around);

    // No size stored (or a nonsense one): no place either.
    const bool sized = stored.width > 0 && stored.height > 0;
    // The size grows to the minimum even when nothing is stored: a stored width of 500 with a
    // minimum of 990 gives 990, and a width of 0 gives 990 too.
    int64_t w = std::max<int64_t>(stored.width, minW), h = std::max<int64_t>(stored.height, minH);
    int64_t x = stored.left, y = stored.top;
    const Area64 wanted{x, y, x + w, y + h};
    // A covered window lies inside areas built from int coordinates, so narrowing back to int is
    // exact.
    if (sized && Covered(wanted, areas)) return {int(x), int(y), int(x + w), int(y + h)};

    const Area64* area = nullptr;
    double most = 0;
    // The strict comparison keeps the first of equal overlaps. An unsized placement scores 0
    // everywhere and picks none.
    for (const Area64& a : areas) {
        const double o = sized ? Overlap(wanted, a) : 0.0;
        if (o > most) most = o, area = &a;
    }
    if (area == nullptr) {
        // Off every screen (a monitor that is gone) or never placed: centred
        // on the host, on the screen nearest it.
        const Area64& centre = around.empty() ? areas.front() : around;
        // Centred on the host (or the first area), the window can start left of or above it when
        // it is the larger; the clamp below pulls it back.
        x = centre.left + (centre.width() - w) / 2;
        y = centre.top + (centre.height() - h) / 2;
        const int64_t cx = centre.left + centre.width() / 2, cy = centre.top + centre.height() / 2;
        // The area nearest the centre point wins, and an area containing it scores 0; among equal
        // distances the first stays.
        for (const Area64& a : areas)
            if (area == nullptr || DistanceSquared(cx, cy, a) < DistanceSquared(cx, cy, *area)) area = &a;
    }
    // After shrinking, right - w is never left of left, so the bounds given to std::clamp stay
    // ordered. In an area {0,0,1920,1040} a width of 2000 becomes 1920 and x is clamped to 0.
    w = std::min(w, area->width());
    h = std::min(h, area->height());
    x = std::clamp(x, area->left, area->right - w);
    y = std::clamp(y, area->top, area->bottom - h);
    return {int(x), int(y), int(x + w), int(y + h)};
}

NavigatorImage ComposeNavigator(const uint8_t* rgba, int width, int height, int boxW, int boxH) {
    NavigatorImage n;
    // Any null source or non-positive size returns the default, empty image.
    if (rgba == nullptr || width <= 0 || height <= 0 || boxW <= 0 || boxH <= 0) return n;
    // The largest scale at which the whole picture fits the box, never above 1. A 1000 by 600
    // picture in a 200 by 150 box gives min(0.2, 0.25) = 0.2, so 200 by 120.
    float s = std::min(float(boxW) / float(width), float(boxH) / float(height));
    if (s > 1.0f || s <= 0.0f) s = 1.0f;
    n.scale = s;
    // The width is cut down to a multiple of four pixels, so 203 becomes 200.
    n.width = int(float(width) * s) / 4 * 4;
    n.height = int(float(height) * s);
    // A picture that scales to under 4 pixels wide returns an empty image, whose scale is the
    // default 1.
    if (n.width <= 0 || n.height <= 0) return NavigatorImage{};
    // Each row is padded to a multiple of four bytes.
    const size_t rowBytes = (size_t(n.width) * 3 + 3) / 4 * 4;
    n.bgr.assign(rowBytes * size_t(n.height), 0);
    for (int y = 0; y < n.height; ++y) {
        // Nearest sampling: output row y takes source row y / s, clamped to the last row against
        // float rounding.
        const int sy = std::min(int(float(y) / s), height - 1);
        // Output row 0 is written to the last row of the buffer, so the rows run bottom-up.
        uint8_t* d = n.bgr.data() + rowBytes * size_t(n.height - 1 - y);
        for (int x = 0; x < n.width; ++x, d += 3) {
            const int sx = std::min(int(float(x) / s), width - 1);
            const uint8_t* p = rgba + (size_t(sy) * size_t(width) + size_t(sx)) * 4;
            const float a = float(p[3]) / 255.0f;
            // Squares of 15 pixels that flip every 15 columns and every 15 rows; the square at the
            // origin is the light one.
            bool light = (x / 15) % 2 == 0;
            if ((y / 15) % 2 == 1) light = !light;
            const float grey = light ? 255.0f : 204.0f;
            // Source channels 0, 1, 2 land in d[2], d[1], d[0], giving BGR order. With alpha 51 (a
            // = 0.2), a channel of 100 over light grey gives 20 + trunc(204) = 224.
            for (int c = 0; c < 3; ++c) d[2 - c] = uint8_t(float(p[c]) * a + std::trunc(grey * (1.0f - a)));
        }
    }
    return n;
}

}  // namespace frostel::dialog
