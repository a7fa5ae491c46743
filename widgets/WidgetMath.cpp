/*
 * Holds the widgets' platform-free rules: dpi bands for sizes, number text in and out, the bar's
 * pixel-to-value mapping, range following, the checks of the "Set value" dialog, outline and
 * caption colours, and the skinned button's layout. Most functions stand alone. The three dial
 * sizes share one band lookup, the three field checks end in one shared helper that decides beep
 * and rewrite, and SaturateToInt supplies the integer text and the bar's rounded position.
 */
#include "WidgetMath.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace frostel::widgets {

int UpDownWidthForDpi(int dpi) {
    // These bands differ from the dials': exactly 96 dpi still gives 20.
    if (dpi <= 96) return 20;
    if (dpi < 144) return 25;
    return 30;
}

namespace {
// The dials' bands: below 120, from 120, from 144, from 216 dpi.
int DialBand(int dpi) {
    if (dpi < 120) return 0;
    if (dpi < 144) return 1;
    if (dpi < 216) return 2;
    return 3;
}
}  // namespace

int DialKnobSizeForDpi(int dpi) {
    static const int sizes[4] = {4, 6, 8, 10};
    // Example: 144 dpi falls in band 2, giving 8.
    return sizes[DialBand(dpi)];
}

int RoundEditWidthForDpi(int dpi) {
    static const int widths[4] = {50, 60, 80, 100};
    return widths[DialBand(dpi)];
}

int RoundEditHeightForDpi(int dpi) {
    static const int heights[4] = {22, 23, 24, 34};
    return heights[DialBand(dpi)];
}

int ScaleForDpi(int pixels, int dpi) {
    // std::lround rounds halves away from zero: 20 pixels at 144 dpi give 30, and 10 at 120 dpi
    // give 12.5, rounded to 13.
    return dpi <= 96 ? pixels : int(std::lround(double(pixels) * dpi / 96.0));
}

int32_t SaturateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    // Within range the cast truncates toward zero, so -2.7 gives -2.
    return int32_t(v);
}

std::string FormatWidgetNumber(double v, bool integer) {
    char text[64];
    if (integer) {
        // Integer text truncates, so 3.9 shows as "3" and NaN as "0".
        std::snprintf(text, sizeof text, "%d", int(SaturateToInt(v)));
    } else {
        // Infinities and NaN show as 0.00.
        if (!std::isfinite(v)) v = 0.0;
        // Keep the text short for absurd magnitudes; %f would print 300 digits.
        if (std::fabs(v) >= 1e15) std::snprintf(text, sizeof text, "%0.2e", v);
        else std::snprintf(text, sizeof text, "%0.2f", v);
    }
    return text;
}

std::string FormatDialNumber(double v, bool integer) {
    // Keeps tiny negatives such as -0.00003 from printing as "-0.00".
    if (v < 0.0 && v > -0.0001) v = 0.0;
    return FormatWidgetNumber(v, integer);
}

bool ParseTypedNumber(const char* text, double* out) {
    if (!text) {
        *out = 0.0;
        // Null text reads as 0 and counts as a success.
        return true;
    }
    while (*text == ' ' || *text == '\t') ++text;
    // Only plain decimal notation: strtod would also read "inf", "nan" and hex.
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    if (!(std::isdigit(static_cast<unsigned char>(*p)) ||
          (*p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))))) {
        *out = 0.0;
        // A bare sign, a letter, or a point without a following digit reads as 0 and succeeds,
        // while ".5" goes on to strtod.
        return true;
    }
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        *out = 0.0;
        return true;
    }
    char* end = nullptr;
    // strtod stops at the first character that is not part of the number, so "12abc" gives 12.
    double v = std::strtod(text, &end);
    // "1e39" parses but exceeds FLT_MAX, so false is returned and *out is left as it was.
    if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX)) return false;
    *out = v;
    return true;
}

float ClampFloat(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

float SliderValueAt(int p, int extent, float lower, float upper) {
    const int track = extent - 10;
    if (track <= 0 || upper == lower) return lower;
    // With extent 110, range 0..100: track 100, so p 55 gives 0 + 50 / (100 / 100) = 50.
    float v = lower + float(p - 5) / (float(track) / (upper - lower));
    // A reversed range is clamped with its bounds swapped.
    return lower < upper ? ClampFloat(v, lower, upper) : ClampFloat(v, upper, lower);
}

int SliderPositionOf(float value, int extent, float lower, float upper) {
    if (upper == lower) return 5;
    // Inverse of SliderValueAt: value 50 on the same bar gives 55; the computation is in double,
    // and SaturateToInt caps the rounded result.
    double pos = double(value - lower) * double(extent - 10) / double(upper - lower) + 5.0;
    return SaturateToInt(std::floor(pos + 0.5));
}

FollowedRange FollowRange(float value, float lower, float upper, float outerLower, float outerUpper) {
    FollowedRange r{lower, upper, false};
    if (value > upper) {
        r.upper = value;
        if (r.upper > outerUpper) r.upper = outerUpper;
    }
    if (value < lower) {
        r.lower = value;
        if (r.lower < outerLower) r.lower = outerLower;
    }
    // Moved compares with the inputs, so a bound already beyond its outer limit can also be pulled
    // back to that limit.
    r.moved = r.lower != lower || r.upper != upper;
    return r;
}

namespace {
FieldCheck Finish(double typed, double kept, bool beep, bool integer) {
    double v = integer ? std::trunc(kept) : kept;
    // Truncation toward zero can change the number (2.7 kept as 2), which forces a rewrite; a 0,
    // for example from unreadable text, is always rewritten.
    return {v, beep, beep || v != typed || v == 0.0};
}
}  // namespace

FieldCheck CheckMinField(double typed, double previousMin, double newMax, double outerLower, bool integer) {
    // Refusal against the new maximum is checked before the outer bound: typed 50 with newMax 40
    // restores the previous minimum with a beep.
    if (typed >= newMax) return Finish(typed, previousMin, true, integer);
    if (typed < outerLower) return Finish(typed, outerLower, true, integer);
    return Finish(typed, typed, false, integer);
}

FieldCheck CheckMaxField(double typed, double previousMax, double newMin, double outerUpper, bool integer) {
    if (typed <= newMin) return Finish(typed, previousMax, true, integer);
    if (typed > outerUpper) return Finish(typed, outerUpper, true, integer);
    return Finish(typed, typed, false, integer);
}

FieldCheck CheckValueField(double typed, double newMin, double newMax, bool clamp, bool integer) {
    // Clamping does not beep, but the changed value makes Finish ask for a rewrite.
    if (clamp && typed < newMin) return Finish(typed, newMin, false, integer);
    if (clamp && typed > newMax) return Finish(typed, newMax, false, integer);
    return Finish(typed, typed, false, integer);
}

SetValueVerdict CheckSetValueOk(double newMin, double newMax, double newValue, double outerLower,
                                double outerUpper) {
    // The first failure in the order minimum, maximum, value is reported: newMin -5 with
    // outerLower 0 gives Minimum with bound 0.
    if (newMin < outerLower) return {SetValueFailure::Minimum, outerLower};
    if (newMax > outerUpper) return {SetValueFailure::Maximum, outerUpper};
    if (newValue < newMin) return {SetValueFailure::Value, newMin};
    if (newValue > newMax) return {SetValueFailure::Value, newMax};
    return {SetValueFailure::None, newValue};
}

uint32_t SwatchOutlineColor(uint32_t color, bool hovered) {
    int c[3] = {RedOf(color), GreenOf(color), BlueOf(color)};
    for (int& v : c) {
        if (hovered) {
            v = 255 - v;
        } else {
            int d = 255 - v;
            // Channels with d < 127 are bright: 200 gives (382 - 200) % 256 = 182; 128 has d 127,
            // so it counts as dark and gives 63.
            v = d < 127 ? (382 - v) % 256 : d / 2;
        }
    }
    return MakeColorRef(c[0], c[1], c[2]);
}

SkinRows FitSkinRows(int height) {
    if (height < 0) height = 0;
    // Height 13 gives top 6 and bottom 7; height 30 gives 8 and 8.
    const int top = std::min(kSkinEndRows, height / 2);
    return {top, std::min(kSkinEndRows, height - top)};
}

CapLayout LayoutSkinnedButton(int width) {
    if (width < 0) width = 0;
    CapLayout l{};
    if (width >= 2 * kCapWidth) {
        l.leftWidth = kCapWidth;
        l.middleX = kCapWidth;
        // Width 50: caps of 18 at x 0 and 32, middle 14 wide at x 18.
        l.middleWidth = width - 2 * kCapWidth;
        l.rightX = width - kCapWidth;
        l.rightSrcX = 0;
        l.rightWidth = kCapWidth;
    } else {
        l.leftWidth = width / 2;
        l.middleX = l.leftWidth;
        l.middleWidth = 0;
        l.rightWidth = width - l.leftWidth;
        l.rightX = l.leftWidth;
        // Width 25: left 12 columns, right 13 at x 12, taken from the right cap's last 13 columns,
        // starting at column 5.
        l.rightSrcX = kCapWidth - l.rightWidth;
    }
    return l;
}

int ChooseButtonFace(const ButtonLook& look) {
    // Priority: the disabled face, then a checked toggle, then the state; an unknown state shows
    // the normal face.
    if (!look.enabled && look.hasDisabledFace) return kFaceDisabled;
    if (look.toggle && look.checked) return kFacePressed;
    switch (look.state) {
        case 1: return (look.hotLook == 2 && look.alternate) ? kFaceDisabled : kFaceHot;
        case 2: return kFacePressed;
        default: return kFaceNormal;
    }
}

uint32_t DisabledCaptionColor(uint32_t c) {
    // Channels land in 100..227: 0 gives 100, 255 gives 227.
    return MakeColorRef(RedOf(c) / 2 + 100, GreenOf(c) / 2 + 100, BlueOf(c) / 2 + 100);
}

}  // namespace frostel::widgets
