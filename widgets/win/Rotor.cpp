/*
 * Implements the rotor dials: a direction dial drawn as a textured sphere, and turn and value
 * dials drawn as a knob (optionally skinned) with an edit field in the centre. Mouse input goes
 * through AnglesFromPoint, which turns a client point into angle1, counting whole turns, and
 * angle2, and for a value dial into value. SetControlAngles and SetRotorValue set the same fields
 * from code. Every path ends in UpdateRotorEdits, which rewrites the fields and refits the centre
 * field's font. Change notices reach the parent as WM_COMMAND with kNotifyChanged, and a single
 * click's notice waits on a short timer so that a double-click, which resets to the defaults, can
 * suppress it. The sphere's texture is one module-wide buffer that all direction dials share.
 */
#include "DialMath.h"
#include "ValueDialog.h"
#include "WidgetIds.h"
#include "WidgetInternal.h"
#include "WidgetMath.h"
#include "win/BitmapResources.h"

#include <cmath>

namespace frostel::widgets {

using namespace detail;

namespace {
// Timer id for the delayed notice after a button release; a window has one timer of this id, so a
// second SetTimer replaces a pending one.
constexpr UINT_PTR kClickTimer = 1;
// Child ids: the centre edit made by CreateRoundEdit and the two step buttons whose WM_COMMAND
// messages Handle reads.
constexpr int kCentreEditId = 1, kStepUpId = 2, kStepDownId = 3;

// When this is empty there is no texture, and BackgroundTexture returns null.
std::vector<uint8_t> gTexture;  // 72 x 72 RGB, rows top down
}  // namespace

bool LoadBackgroundBitmap(int resourceId) {
    // Cleared first so that any failure below leaves no texture rather than the previous one.
    gTexture.clear();
    hostutil::RgbaImage image;
    if (hostutil::LoadBitmapResourcePixels(gUiInstance, resourceId, image) != hostutil::BmpError::None)
        return false;
    // The sphere samples 72 x 72 texels; any other size would be read out of bounds.
    if (image.width != kSphereTextureSize || image.height != kSphereTextureSize) return false;
    gTexture.resize(size_t(kSphereTextureSize) * kSphereTextureSize * 3);
    // The loaded image has four bytes a pixel; only the first three of each are kept, so the
    // fourth byte is dropped.
    for (size_t i = 0, n = size_t(kSphereTextureSize) * kSphereTextureSize; i < n; ++i)
        for (int c = 0; c < 3; ++c) gTexture[i * 3 + c] = image.pixels[i * 4 + c];
    return true;
}

// Swapping with an empty vector releases the memory itself, which clear alone would keep.
void FreeBackgroundBitmap() { std::vector<uint8_t>().swap(gTexture); }

const uint8_t* BackgroundTexture() { return gTexture.empty() ? nullptr : gTexture.data(); }

// Only fieldFont belongs to the rotor; fieldBaseFont stays with whoever set it.
TRotor::~TRotor() {
    if (fieldFont) DeleteObject(fieldFont);
}

namespace {
// The turn dial's field shows its whole value: in its owner's font when the
// value fits the field, else in the largest smaller font that fits.
void FitFieldFont(TRotor* r) {
    HWND e = r->text1;
    // Only a turn dial with a centre field refits its font; other kinds keep whatever font they
    // were given.
    if (!e || r->rotorKind != kTurnDial) return;
    HFONT base = r->fieldBaseFont ? r->fieldBaseFont : gDialogFont;
    char text[64] = {};
    // At most 63 characters are read and measured.
    GetWindowTextA(e, text, sizeof text);
    RECT f{};
    // EM_GETRECT gives the formatting rectangle, the space the text can use inside the edit's
    // border.
    SendMessageA(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&f));
    const int room = f.right - f.left - 2;  // the caret's column
    // Null when the text fits the base font, so the base font comes back as soon as a shorter
    // value is shown.
    HFONT fit = MakeFittingFont(e, base, text, room);
    HFONT want = fit ? fit : base;
    // WM_SETFONT is skipped when the edit already has the wanted font, which avoids a redraw on
    // every update.
    if (want && want != reinterpret_cast<HFONT>(SendMessageA(e, WM_GETFONT, 0, 0)))
        SendMessageA(e, WM_SETFONT, reinterpret_cast<WPARAM>(want), TRUE);
    // The previous fitted font is deleted only after the edit has switched away from it; deleting
    // it first would leave the edit drawing with a deleted font.
    if (r->fieldFont) DeleteObject(r->fieldFont);
    r->fieldFont = fit;
}
}  // namespace

// Half-open test against the centre field's rectangle. It is always false for other dial kinds and
// for a dial without a field.
bool TRotor::OverHitRect(int x, int y) const {
    return rotorKind == kTurnDial && text1 && x >= hitRect.left && x < hitRect.right && y >= hitRect.top &&
           y < hitRect.bottom;
}

// On a press only the direction is set. Each move adds the wrap between the previous and the new
// in-turn angle through StepTurns, so dragging past the top keeps counting: one full turn and then
// 30 degrees gives turns 1 and angle1 390. A limited dial starts each press in turn 0 and clamps
// angle1, so 390 on a 0 to 360 range becomes 360.
void TRotor::AnglesFromPoint(int x, int y, bool press) {
    const float cx = width / 2.0f, cy = height / 2.0f;
    // On a press the elevation is measured with a radius 2 pixels smaller than on a drag.
    angle2 = DialElevation(float(x), float(y), cx, cy, press ? cx - 2.0f : cx);
    float a;
    if (DialDirection(rotorKind, float(x), float(y), cx, cy, &a)) {
        if (!press) turns = StepTurns(turns, previousAngleInTurn, a);
        previousAngleInTurn = a;
    } else {
        // When DialDirection gives no direction, the last in-turn angle stands, so the dial does
        // not jump.
        a = previousAngleInTurn;
    }
    if (press && limited) turns = 0.0f;
    angleInTurn = a;
    angle1 = turns * 360.0f + a;
    if (limited) angle1 = ClampFloat(angle1, angleLower, angleUpper);
    lastAngle = angle1;
    // The value is derived from the already clamped angle, mapped from the angle range onto the
    // value range.
    if (rotorKind == kValueDial)
        value = DialValueFromAngle(angle1, valueLower, valueUpper, angleLower, angleUpper, integer);
}

// Draws everything into an offscreen Surface and copies it to the target in one step, so
// WM_ERASEBKGND never needs to erase.
void TRotor::Paint(HDC target) {
    Surface s(target, width, height);
    if (!s) return;
    Canvas c = s.canvas();
    if (rotorKind == kDirectionDial) {
        SphereLook look;
        look.around = angle1;
        look.elevation = angle2;
        look.face = Rgb{gFaceRed, gFaceGreen, gFaceBlue};
        look.background = BackgroundRgb();
        look.texture = BackgroundTexture();
        look.pad = lightPosition;
        // crossArm and markRadius start at their 96-dpi sizes and are scaled to the screen's dpi.
        look.crossArm = ScaleForDpi(look.crossArm, gScreenDpi);
        // The hover look is on while the hover tracking in WM_MOUSEMOVE holds capture and the left
        // button is up.
        look.hover = dragging && GetCapture() == wnd && !(GetKeyState(VK_LBUTTON) & 0x8000);
        look.enabled = enabled;
        PaintDialSphere(c, look);
    } else {
        TurnDialLook look;
        look.angle = angle1;
        look.knobSize = knobSize;
        look.markRadius = ScaleForDpi(look.markRadius, gScreenDpi);
        look.face = RgbOfColorRef(gFaceColor);
        look.line = RgbOfColorRef(kStaticTextColor);
        look.background = BackgroundRgb();
        look.enabled = enabled;
        Canvas skin(skinPixels.data(), skinW, skinH, ptrdiff_t(skinW) * 3);
        Canvas knob(knobPixels.data(), knobSpriteW, knobSpriteH, ptrdiff_t(knobSpriteW) * 3);
        // The canvases are built even over empty vectors, but they are handed on only when the
        // buffers hold their full sizes. A knob needs a skin, its own pixels and one alpha byte a
        // pixel.
        if (skinW > 0 && skinPixels.size() >= size_t(skinW) * skinH * 3) look.skin = &skin;
        const size_t sprite = size_t(knobSpriteW) * knobSpriteH;
        if (look.skin && knobPixels.size() >= sprite * 3 && knobAlpha.size() >= sprite) {
            look.knob = &knob;
            look.knobAlpha = knobAlpha.data();
        }
        PaintTurnDial(c, look);
    }
    s.CopyTo(target, 0, 0);
}

LRESULT TRotor::Handle(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    HWND parent = GetParent(w);
    // Coordinates go through short, so positions left of or above the window, reported while it
    // has capture, come out negative.
    const int x = short(LOWORD(lp)), y = short(HIWORD(lp));
    switch (msg) {
        case WM_CREATE:
            // Both mouse points start at the centre of the dial.
            mouse = previousMouse = POINT{width / 2, height / 2};
            return 0;
        case WM_ERASEBKGND:
            // Paint covers the whole client area, so erasing would only add flicker.
            return 1;
        case WM_LBUTTONDOWN:
            // A press over the centre field is left to the field.
            if (OverHitRect(x, y)) return 0;
            // A new press clears the double-click mark left by the previous gesture.
            doubleClicked = false;
            dragging = true;
            SetCapture(w);
            previousMouse = mouse;
            mouse = POINT{x, y};
            AnglesFromPoint(x, y, true);
            UpdateRotorEdits(this);
            InvalidateRect(w, nullptr, FALSE);
            return 0;
        case WM_MOUSEMOVE:
            if (wp & MK_LBUTTON) {
                // Moves with the button down count only for a drag that began here and still holds
                // capture.
                if (!dragging || GetCapture() != w) return 0;
                previousMouse = mouse;
                mouse = POINT{x, y};
                AnglesFromPoint(x, y, false);
                InvalidateRect(w, nullptr, FALSE);
                UpdateRotorEdits(this);
                if (notifyWhileDragging) PostMessageA(parent, WM_COMMAND, MAKEWPARAM(id, kNotifyChanged), 0);
                return 0;
            } else {
                // Without the button down, dragging serves as the hover flag. The dial captures
                // the mouse while the pointer is over its disc, so it also sees the pointer leave,
                // and releases capture outside the disc.
                const bool wasHover = dragging;
                const float dx = x - width / 2.0f, dy = y - height / 2.0f;
                // Over the centre field the mouse belongs to the field.
                const bool inside = enabled && dx * dx + dy * dy <= (width / 2.0f) * (width / 2.0f) && !OverHitRect(x, y);
                if (inside) {
                    if (GetCapture() != w) SetCapture(w);
                    dragging = true;
                } else {
                    dragging = false;
                    if (GetCapture() == w) ReleaseCapture();
                }
                if (wasHover != dragging) InvalidateRect(w, nullptr, FALSE);
                return 0;
            }
        case WM_LBUTTONUP:
            dragging = false;
            ReleaseCapture();
            // The notice waits 200 ms so that a double-click can cancel it; if no timer can be
            // made, it is sent at once.
            if (!SetTimer(w, kClickTimer, 200, nullptr)) {
                SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, kNotifyChanged), 0);
                InvalidateRect(w, nullptr, FALSE);
            }
            return 0;
        case WM_TIMER:
            if (wp != kClickTimer) return 0;
            // Killed at once, so the timer fires only once per release.
            KillTimer(w, kClickTimer);
            // A double-click that arrived between the release and the timer has already sent its
            // own notice after resetting to the defaults.
            if (!doubleClicked) {
                SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, kNotifyChanged), 0);
                InvalidateRect(w, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            if (OverHitRect(x, y)) return 0;
            // Set before the second release restarts the timer, so that timer's notice is skipped.
            doubleClicked = true;
            // A light-position dial takes the defaults as a point with the second one negated, a
            // direction dial takes them as both angles, and other dials take the first angle only.
            if (lightPosition) PointToLightAngles(this, default1, -default2);
            else if (rotorKind == kDirectionDial) SetControlAngles(this, default1, default2);
            else SetControlAngles(this, default1, 0.0f);
            SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, kNotifyChanged), 0);
            return 0;
        case WM_RBUTTONDOWN:
            // Drag or hover capture is dropped before the modal dialog opens.
            dragging = false;
            if (GetCapture() == w) ReleaseCapture();
            OpenRotorValueDialog(this);
            return 0;
        case WM_COMMAND: {
            const int from = LOWORD(wp), code = HIWORD(wp);
            // The field's text is taken when the field loses focus or is full.
            if (from == kCentreEditId && (code == EN_KILLFOCUS || code == EN_MAXTEXT)) {
                double typed;
                // Text that cannot be parsed is replaced by the text of the current state.
                if (!ParseTypedNumber(WindowText(text1, 15).c_str(), &typed)) {
                    UpdateRotorEdits(this);
                    return 0;
                }
                if (rotorKind == kValueDial) {
                    // SetRotorValue clamps the typed value to the value range.
                    SetRotorValue(this, float(typed));
                } else {
                    float a = float(typed);
                    if (limited) a = ClampFloat(a, angleLower, angleUpper);
                    SetControlAngles(this, a, 0.0f);
                }
                SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, kNotifyChanged), 0);
            } else if (from == kCentreEditId && code == kNotifyRestoreField) {
                SetControlAngles(this, angle1, 0.0f);
            } else if (from == kStepUpId || from == kStepDownId) {
                // A step moves by one and then truncates toward zero: 12.7 stepped up gives 13,
                // and 12.7 stepped down gives 11.
                const float step = from == kStepUpId ? 1.0f : -1.0f;
                if (rotorKind == kValueDial) {
                    SetRotorValue(this, std::trunc(value + step));
                } else {
                    float a = std::trunc(angle1 + step);
                    if (limited) a = ClampFloat(a, angleLower, angleUpper);
                    SetControlAngles(this, a, angle2);
                }
                // A step down sends no notice when lParam is 1; a step up always notifies.
                if (from == kStepUpId || lp != 1) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, kNotifyChanged), 0);
            }
            return 0;
        }
        case WM_ENABLE:
            enabled = wp != 0;
            // The child fields follow the dial's enabled state.
            for (HWND t : {text1, text2, text3})
                if (t) EnableWindow(t, enabled);
            InvalidateRect(w, nullptr, FALSE);
            return 0;
        default:
            break;
    }
    // Painting, sizing and the rest come from TContaner's handler, not from TControl's.
    return TContaner::Handle(w, msg, wp, lp);
}

int RegisterRotorClass(HINSTANCE instance) {
    // CS_DBLCLKS makes Windows send the WM_LBUTTONDBLCLK that resets the dial.
    return RegisterWidget(instance, kRotorClass, WidgetWindowProc<TRotor>, CS_DBLCLKS, IDC_ARROW);
}

void SetControlAngles(TRotor* r, float a1, float a2) {
    if (!r) return;
    r->angle1 = a1;
    r->angle2 = a2;
    if (r->rotorKind != kDirectionDial) {
        // Later drags count on from the turn the angle lies in.
        r->turns = std::floor(a1 / 360.0f);
        // For example, -30 gives turns -1 and an in-turn angle of 330; 390 gives 1 and 30.
        r->previousAngleInTurn = r->angleInTurn = a1 - r->turns * 360.0f;
    }
    if (r->rotorKind == kValueDial)
        r->value = DialValueFromAngle(a1, r->valueLower, r->valueUpper, r->angleLower, r->angleUpper, r->integer);
    if (r->wnd) InvalidateRect(r->wnd, nullptr, FALSE);
    UpdateRotorEdits(r);
}

void SetRotorValue(TRotor* r, float v) {
    if (!r) return;
    // The bounds are ordered with min and max, so a range given upper-first still clamps.
    v = ClampFloat(v, std::min(r->valueLower, r->valueUpper), std::max(r->valueLower, r->valueUpper));
    if (r->integer) v = std::trunc(v);
    r->value = v;
    // A value dial has no elevation, so angle2 goes to 0.
    r->angle2 = 0.0f;
    r->angle1 = DialAngleFromValue(v, r->valueLower, r->valueUpper, r->angleLower, r->angleUpper);
    if (r->wnd) InvalidateRect(r->wnd, nullptr, FALSE);
    UpdateRotorEdits(r);
}

// Turns the rotor into a limited value dial with an 8-pixel knob. The value and the angles are not
// recomputed; they stay as they were until the next SetRotorValue.
void SetRotorValueRange(TRotor* r, float lower, float upper) {
    if (!r) return;
    r->valueLower = lower;
    r->valueUpper = upper;
    r->rotorKind = kValueDial;
    r->limited = true;
    r->knobSize = 8;
}

void LightAnglesToPoint(const TRotor* r, float* x, float* y) {
    LightAnglesToPoint(r->angle1, r->angle2, x, y);
}

void PointToLightAngles(TRotor* r, float x, float y) {
    float a, b;
    PointToLightAngles(x, y, &a, &b);
    SetControlAngles(r, a, b);
}

void UpdateRotorEdits(TRotor* r) {
    if (!r) return;
    float first = r->angle1, second = r->angle2;
    // A light-position dial shows its angles converted to a point.
    if (r->lightPosition) LightAnglesToPoint(r, &first, &second);
    if (r->text1) {
        // text2 is never written here; text3 shows the second number.
        SetText(r->text1, r->rotorKind == kValueDial ? FormatDialNumber(r->value, r->integer)
                                                     : FormatDialNumber(first, false));
    }
    if (r->text3) SetText(r->text3, FormatDialNumber(second, false));
    // The font is refit last, after the new text is in the field.
    FitFieldFont(r);
}

void EnableControl(TRotor* r, bool enable) {
    if (!r) return;
    for (HWND t : {r->text1, r->text2, r->text3})
        if (t) EnableWindow(t, enable);
    // When the state changes, EnableWindow also sends the dial WM_ENABLE, which repeats the same
    // field updates.
    if (r->wnd) EnableWindow(r->wnd, enable);
    r->enabled = enable;
    if (r->wnd) InvalidateRect(r->wnd, nullptr, FALSE);
}

void SetRoundEditFont(TRotor* r, HFONT font) {
    if (!r) return;
    r->fieldBaseFont = font;
    // The base font is applied first, so FitFieldFont measures against it.
    if (r->text1 && font) SendMessageA(r->text1, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    FitFieldFont(r);
}

// Centres the field in the dial and records its rectangle in hitRect, so presses there reach the
// field rather than turning the dial. Returns null when the dial has no window or the edit cannot
// be made.
HWND CreateRoundEdit(TRotor* r, int editWidth) {
    if (!r || !r->wnd) return nullptr;
    const int h = RoundEditHeightForDpi(gScreenDpi);
    const int x = (r->width - editWidth) / 2, y = (r->height - h) / 2;
    HWND e = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", 0x50800080, x, y, editWidth, h, r->wnd,
                             reinterpret_cast<HMENU>(kCentreEditId), gUiInstance, nullptr);
    if (!e) return nullptr;
    r->text1 = e;
    r->hitRect = RECT{x, y, x + editWidth, y + h};
    // The field starts in the dialog font until SetRoundEditFont gives another.
    if (gDialogFont) SendMessageA(e, WM_SETFONT, reinterpret_cast<WPARAM>(gDialogFont), FALSE);
    UpdateRotorEdits(r);
    return e;
}

// Fills a ValueDialogModel for the dial's kind and runs the dialog. Only when the dialog returns 1
// does it apply the result and post a change notice. Any other result, including 2 for a null
// rotor, leaves the dial untouched.
INT_PTR OpenRotorValueDialog(TRotor* r) {
    if (!r) return 2;
    ValueDialogModel m;
    m.name = r->name;
    if (r->rotorKind == kValueDial) {
        m.type = r->integer ? "Integer slider" : "Float slider";
        m.integerNumbers = r->integer;
        m.value1 = r->value;
        // The range shown is the outer range, while newMin and newMax carry the current value
        // range.
        m.rangeText = FormatWidgetNumber(r->outerLower, r->integer) + " ... " +
                      FormatWidgetNumber(r->outerUpper, r->integer);
        m.rangeEditable = true;
        m.newMin = r->valueLower;
        m.newMax = r->valueUpper;
        m.outerLower = r->outerLower;
        m.outerUpper = r->outerUpper;
        m.clampValue = r->limited;
    } else if (r->rotorKind == kDirectionDial) {
        m.type = "Light position";
        m.value1 = r->angle1;
        m.value2 = r->angle2;
        m.hasValue2 = true;
        m.rangeText = "Not limit";
    } else {
        m.type = r->integer ? "Integer angle" : "Float angle";
        m.value1 = r->angle1;
        m.rangeText = "Not limit";
        m.newMin = r->angleLower;
        m.newMax = r->angleUpper;
        m.clampValue = r->limited;
    }
    INT_PTR result = RunValueDialog(r->wnd, m);
    if (result != 1) return result;
    if (r->rotorKind == kValueDial) {
        // New bounds reach only a limited dial, truncated for an integer one. They are set before
        // the value, so the value is clamped to them.
        if (r->limited) {
            const float lo = float(m.newMin), hi = float(m.newMax);
            SetRotorValueRange(r, r->integer ? std::trunc(lo) : lo, r->integer ? std::trunc(hi) : hi);
        }
        SetRotorValue(r, float(m.value1));  // the value itself, not a dial angle
    } else if (r->rotorKind == kDirectionDial) {
        SetControlAngles(r, float(m.value1), float(m.value2));
    } else {
        SetControlAngles(r, float(m.value1), 0.0f);
    }
    PostMessageA(GetParent(r->wnd), WM_COMMAND, MAKEWPARAM(r->id, kNotifyChanged), 0);
    return result;
}

}  // namespace frostel::widgets
