/*
 * Holds the state the widgets share (background brush, fonts, face colour, dpi, cursors) and the
 * helpers every widget uses. These include class registration under the module's activation
 * context, an offscreen 24-bit Surface for painting without flicker, background and text helpers,
 * font fitting and balloon tool tips. TContaner is the base window object: its Handle keeps the
 * client size and routes WM_PAINT and WM_PRINTCLIENT to the virtual Paint that subclasses
 * override. TControl adds a bitmap panel, and TControlButton a four-state bitmap button whose
 * state moves between normal, hot and pressed with the mouse. The class table at the end drives
 * registration and unregistration together.
 */
#include "AnimatedWidgets.h"
#include "ColorEqualizer.h"
#include "WidgetInternal.h"
#include "WidgetMath.h"
#include "PageMemory.h"

#include <commctrl.h>

#include <cstring>

namespace frostel::widgets {

HBRUSH gBackBrush = nullptr;
WidgetCursors gCursors;

void LoadWidgetCursors(HINSTANCE instance) {
    // Released first, so loading twice does not leak the module's cursor.
    ReleaseWidgetCursors();
    gCursors.arrow = LoadCursorA(nullptr, IDC_ARROW);  // shared: never destroyed
    gCursors.ibeam = LoadCursorA(nullptr, IDC_IBEAM);
    gCursors.sizeAll = LoadCursorA(nullptr, IDC_SIZEALL);
    gCursors.hand = LoadCursorA(nullptr, IDC_HAND);
    // Not shared: the system's cursor size at this dpi, destroyed after the dialog.
    gCursors.place = static_cast<HCURSOR>(
        LoadImageA(instance, MAKEINTRESOURCEA(kPlaceCursorId), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
}

void ReleaseWidgetCursors() {
    if (gCursors.place) DestroyCursor(gCursors.place);
    // Resetting the struct nulls all five handles, so the widgets fall back to the system cursors.
    gCursors = WidgetCursors{};
}
COLORREF gFaceColor = RGB(236, 233, 216);
BYTE gFaceRed = 236, gFaceGreen = 233, gFaceBlue = 216;
HINSTANCE gUiInstance = nullptr;
int gScreenDpi = 96;
HFONT gDialogFont = nullptr;
HFONT gEditFont = nullptr;

namespace detail {

namespace {
// The module's activation context, made on first use; none without a manifest.
HANDLE ModuleContext() {
    // Cached across calls. The tried flag makes the lookup happen once even when it fails, and
    // after a failure the result stays INVALID_HANDLE_VALUE.
    static HANDLE context = INVALID_HANDLE_VALUE;
    static bool tried = false;
    if (tried) return context;
    tried = true;
    HINSTANCE module = gUiInstance;
    // Without an instance or the manifest resource, no context is made.
    if (!module || !FindResourceA(module, MAKEINTRESOURCEA(2), reinterpret_cast<LPCSTR>(RT_MANIFEST))) return context;
    char path[MAX_PATH];
    if (!GetModuleFileNameA(module, path, MAX_PATH)) return context;
    ACTCTXA act{};
    act.cbSize = sizeof act;
    act.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    act.lpSource = path;
    act.hModule = module;
    act.lpResourceName = MAKEINTRESOURCEA(2);
    // The context is never released; it serves every later activation.
    context = CreateActCtxA(&act);
    return context;
}
}  // namespace

// Activates the module's context for the object's lifetime, so window calls made in that scope
// resolve against the module's manifest.
ModuleActivation::ModuleActivation() {
    HANDLE context = ModuleContext();
    // active_ records success, so the destructor deactivates only what was activated.
    if (context != INVALID_HANDLE_VALUE) active_ = ActivateActCtx(context, &cookie_) != FALSE;
}

ModuleActivation::~ModuleActivation() {
    if (active_) DeactivateActCtx(0, cookie_);
}

// Registers one window class with no class brush and a shared system cursor, inside the module's
// activation context. Returns 1 whatever RegisterClassA reports.
int RegisterWidget(HINSTANCE instance, const char* name, WNDPROC proc, UINT style, LPCSTR cursor) {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = 4;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, cursor);  // shared: never destroyed
    wc.hbrBackground = nullptr;  // the dialog's brush is not ours to hand to the class
    wc.lpszClassName = name;
    ModuleActivation scope;
    RegisterClassA(&wc);
    return 1;
}

// Makes a 24-bit DIB section of the given size, selected into a memory DC compatible with the
// target DC. The negative height makes the rows top-down, so row 0 is the top of the window. Any
// failure, including a zero or negative size, leaves no bitmap and no DC, and CopyTo then does
// nothing.
Surface::Surface(HDC like, int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bmp_ = CreateDIBSection(like, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp_) return;
    dc_ = CreateCompatibleDC(like);
    if (!dc_) {
        DeleteObject(bmp_);
        bmp_ = nullptr;
        return;
    }
    old_ = SelectObject(dc_, bmp_);
    bits_ = static_cast<uint8_t*>(bits);
    // DIB rows are padded to 4 bytes: a width of 10 takes 30 bytes, padded to 32.
    stride_ = ((ptrdiff_t(width) * 3 + 3) / 4) * 4;
}

Surface::~Surface() {
    if (dc_) {
        // The original bitmap is put back before the DC is deleted, so the DIB is no longer
        // selected when it is deleted.
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    if (bmp_) DeleteObject(bmp_);
}

Canvas Surface::canvas() {
    // GdiFlush completes pending GDI drawing on the bitmap before its pixels are written directly.
    GdiFlush();
    return Canvas(bits_, width_, height_, stride_);
}

void Surface::CopyTo(HDC target, int x, int y) const {
    if (dc_) BitBlt(target, x, y, width_, height_, dc_, 0, 0, SRCCOPY);
}

// When the dialog has not set the shared brush, a temporary grey brush is made and deleted on each
// call.
void FillBackground(HDC dc, const RECT& rc) {
    if (gBackBrush) {
        FillRect(dc, &rc, gBackBrush);
        return;
    }
    HBRUSH grey = CreateSolidBrush(kDialogGrey);
    FillRect(dc, &rc, grey);
    DeleteObject(grey);
}

Rgb BackgroundRgb() {
    LOGBRUSH lb{};
    // The brush's colour is read back from its LOGBRUSH; any failure gives the dialog grey.
    if (gBackBrush && GetObjectA(gBackBrush, sizeof lb, &lb) == sizeof lb) return RgbOfColorRef(lb.lbColor);
    return RgbOfColorRef(kDialogGrey);
}

std::string WindowText(HWND wnd, int maxChars) {
    // One extra byte holds the terminator GetWindowTextA writes. The string is then cut to the
    // copied length, or to empty on error; with maxChars 15, a 20-character text comes back as its
    // first 15.
    std::string text(size_t(maxChars) + 1, '\0');
    int n = GetWindowTextA(wnd, text.data(), maxChars + 1);
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

void SetText(HWND wnd, const std::string& text) {
    if (wnd) SendMessageA(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace detail

bool IsControlColourMessage(UINT msg) {
    switch (msg) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return true;  // not edits: they keep the system's white field
        default:
            return false;
    }
}

LRESULT AnswerControlColour(UINT msg, WPARAM wp) {
    // Only statics get the text colour and the transparent background. Every listed message gets
    // the shared brush, which is null until the dialog makes it.
    if (msg == WM_CTLCOLORSTATIC) {
        SetTextColor(reinterpret_cast<HDC>(wp), kStaticTextColor);
        SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
    }
    return reinterpret_cast<LRESULT>(gBackBrush);
}

// Selects the font into the window's DC only for the measurement and restores the previous one.
// Empty or null text, or a missing DC, measures 0.
int TextWidthIn(HWND w, HFONT font, const char* text) {
    if (!text || !*text) return 0;
    HDC dc = GetDC(w);
    if (!dc) return 0;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    if (old) SelectObject(dc, old);
    ReleaseDC(w, dc);
    return size.cx;
}

// Steps the height down one pixel at a time from one below the base's, deleting each font that did
// not fit, and returns the first that fits. If none fits down to 6 pixels, the 6-pixel font is
// returned; a failed creation returns null. A base of -13 tries -12, -11 and so on.
HFONT MakeFittingFont(HWND w, HFONT base, const char* text, int room) {
    if (!text || !*text || TextWidthIn(w, base, text) <= room) return nullptr;
    LOGFONTA lf{};
    if (!GetObjectA(base ? static_cast<HGDIOBJ>(base) : GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf))
        return nullptr;
    // The sign is kept: in LOGFONT a negative height means character height and a positive one
    // cell height.
    const int sign = lf.lfHeight < 0 ? -1 : 1;
    int height = lf.lfHeight * sign;
    // A height of 0 means the default size; 13 pixels is assumed for it.
    if (height == 0) height = 13;
    HFONT fit = nullptr;
    for (int h = height - 1; h >= 6; --h) {
        if (fit) DeleteObject(fit);
        lf.lfHeight = sign * h;
        // lfWidth 0 lets the font mapper choose the width that matches each height.
        lf.lfWidth = 0;
        fit = CreateFontIndirectA(&lf);
        if (!fit || TextWidthIn(w, fit, text) <= room) break;
    }
    return fit;
}

using namespace detail;

void* FindControlObject(HWND window, const char* className) {
    if (!window || !className) return nullptr;
    char name[65] = {};
    if (!GetClassNameA(window, name, sizeof name)) return nullptr;
    // The object is returned only when the class name matches exactly, case included.
    if (std::strcmp(name, className) != 0) return nullptr;
    return reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

HWND AddToolTip(HWND control, const char* text, const char* title) {
    if (!control || !text) return nullptr;
    // The tip is owned by the control and is topmost, so it shows above the dialog.
    HWND tip = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSA, nullptr,
                               WS_POPUP | WS_CAPTION | TTS_BALLOON | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, control, nullptr, gUiInstance, nullptr);
    if (!tip) return nullptr;
    SetWindowPos(tip, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    TOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;  // understood by every version of the common controls
    // TTF_SUBCLASS lets the tip watch the control's mouse messages itself. The tool's rectangle is
    // the client area at the time of the call and does not follow a later resize.
    ti.uFlags = TTF_SUBCLASS | TTF_TRANSPARENT | TTF_CENTERTIP;
    ti.hwnd = control;
    ti.uId = 0;
    GetClientRect(control, &ti.rect);
    ti.lpszText = const_cast<char*>(text);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    if (title) SendMessageA(tip, TTM_SETTITLEA, 1, reinterpret_cast<LPARAM>(title));
    // Tip text wraps at 100 pixels.
    SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 100);
    return tip;
}

// ---- TContaner ------------------------------------------------------------
TContaner::~TContaner() { std::free(ownedBuffer); }

void TContaner::Paint(HDC dc) {
    RECT rc{0, 0, width, height};
    FillBackground(dc, rc);
}

// WM_SIZE keeps width and height current for Paint, WM_PRINTCLIENT paints into the DC passed in
// wParam, and erasing fills the client area with the shared background.
LRESULT TContaner::Handle(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        Paint(dc);
        EndPaint(w, &ps);
        return 0;
    }
    if (msg == WM_PRINTCLIENT) {
        Paint(reinterpret_cast<HDC>(wp));
        return 0;
    }
    if (msg == WM_SIZE) {
        width = LOWORD(lp);
        height = HIWORD(lp);
        return 0;
    }
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        GetClientRect(w, &rc);
        FillBackground(reinterpret_cast<HDC>(wp), rc);
        return 1;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

// ---- TControl -------------------------------------------------------------
TControl::~TControl() { FreePages(pixels); }

// Replaces any earlier pixels and clears the header first, so a failure leaves an empty panel. The
// source must hold h rows, each padded to 4 bytes: a width of 5 copies 16 bytes a row. The
// positive biHeight marks the rows as bottom-up.
bool TControl::SetPixels(const uint8_t* bgr, int w, int h) {
    FreePages(pixels);
    pixels = nullptr;
    header = BITMAPINFOHEADER{};
    if (!bgr || w <= 0 || h <= 0) return false;
    const size_t rowBytes = (size_t(w) * 3 + 3) / 4 * 4;
    pixels = static_cast<uint8_t*>(AllocPages(rowBytes * size_t(h)));
    if (!pixels) return false;
    std::memcpy(pixels, bgr, rowBytes * size_t(h));
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    return true;
}

void TControl::Paint(HDC dc) {
    // Kinds 1 and 3 show the bitmap, which the panel does not own, and kind 2 shows the stored
    // pixels; without them the panel shows the background.
    if (!((kind == 1 || kind == 3) && bitmap) && !(kind == 2 && pixels)) {
        TContaner::Paint(dc);  // nothing to show yet: the dialog's background
        return;
    }
    if ((kind == 1 || kind == 3) && bitmap) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    } else if (kind == 2 && pixels) {
        BITMAPINFO bi{};
        bi.bmiHeader = header;
        // A device-dependent bitmap is made from the pixels on each paint and deleted after the
        // copy.
        HBITMAP b = CreateDIBitmap(dc, &header, CBM_INIT, pixels, &bi, DIB_RGB_COLORS);
        if (b) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, b);
            BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
            DeleteObject(b);
        }
    }
}

LRESULT TControl::Handle(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_LBUTTONDOWN:
            // A click takes the focus before the base handling runs.
            SetFocus(w);
            break;
        case WM_COMMAND:
            // Commands from child controls pass to the parent unchanged, and the parent's answer
            // is returned.
            return SendMessageA(GetParent(w), WM_COMMAND, wp, lp);
        default:
            break;
    }
    return TContaner::Handle(w, msg, wp, lp);
}

// ---- TControlButton -------------------------------------------------------
namespace {
HBITMAP gSharedSets[3][3] = {};
}

void SetSharedButtonSet(int set, HBITMAP normal, HBITMAP hot, HBITMAP pressed) {
    // Sets are numbered 1 to 3; any other number is ignored.
    if (set < 1 || set > 3) return;
    gSharedSets[set - 1][0] = normal;
    gSharedSets[set - 1][1] = hot;
    gSharedSets[set - 1][2] = pressed;
}

TControlButton::~TControlButton() {
    for (int i = 0; i < 4; ++i) ReleaseBitmap(i);
}

void TControlButton::ReleaseBitmap(int i) {
    // Only owned bitmaps are deleted; shared or already released slots are just cleared.
    if (ownsBitmap[i] && bitmaps[i]) DeleteObject(bitmaps[i]);
    bitmaps[i] = nullptr;
    ownsBitmap[i] = false;
}

void TControlButton::SetBitmaps(int normalId, int hotId, int pressedId, int disabledId) {
    // Negative ids point the first three slots at a shared set. ReleaseBitmap has already cleared
    // ownership, so the button never deletes those bitmaps. The disabled slot is kept.
    if (normalId >= -3 && normalId <= -1) {
        for (int i = 0; i < 3; ++i) {
            ReleaseBitmap(i);
            bitmaps[i] = gSharedSets[-normalId - 1][i];
        }
        return;
    }
    // Resources come from the module that made the button's window, or from gUiInstance before the
    // window exists.
    HINSTANCE module = wnd ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(wnd, GWLP_HINSTANCE)) : gUiInstance;
    const int ids[4] = {normalId, hotId, pressedId, disabledId};
    for (int i = 0; i < 4; ++i) {
        if (ids[i] == 0) continue;
        ReleaseBitmap(i);
        bitmaps[i] = LoadBitmapA(module, MAKEINTRESOURCEA(ids[i]));
        // A failed load leaves the slot empty and not owned.
        ownsBitmap[i] = bitmaps[i] != nullptr;
    }
}

void TControlButton::TakeBitmap(int state, HBITMAP bitmap) {
    // An out-of-range state still honours the transfer of ownership by deleting the bitmap.
    if (state < 0 || state > 3) {
        if (bitmap) DeleteObject(bitmap);
        return;
    }
    ReleaseBitmap(state);
    bitmaps[state] = bitmap;
    ownsBitmap[state] = bitmap != nullptr;
}

void TControlButton::Paint(HDC dc) {
    // ChooseButtonFace picks the slot from the state, hot look, alternate, checked, toggle kind,
    // enabled flag and whether a disabled bitmap exists. An empty slot shows the background
    // instead.
    ButtonLook look{state, hotLook, alternate != 0, checked, buttonKind == 1, enabled, bitmaps[3] != nullptr};
    HBITMAP b = bitmaps[ChooseButtonFace(look)];
    RECT rc{0, 0, width, height};
    if (b) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, b);
        BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        FillBackground(dc, rc);
    }
}

LRESULT TControlButton::Handle(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE: {
            // Moves with only the left button down change nothing, so a pressed button stays
            // pressed while the mouse is dragged.
            if (wp == MK_LBUTTON) return 0;
            if (state == 0) {
                // The first move captures the mouse, so the button sees the pointer leave and can
                // drop the hot state.
                SetCapture(w);
                state = 1;
                InvalidateRect(w, nullptr, FALSE);
            }
            const int x = short(LOWORD(lp)), y = short(HIWORD(lp));
            // Points on the right and bottom edges still count as inside.
            if (x < 0 || y < 0 || x > width || y > height) {
                state = 0;
                ReleaseCapture();
                InvalidateRect(w, nullptr, FALSE);
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
            SetFocus(w);
            SetCapture(w);
            state = 2;
            InvalidateRect(w, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            // The release acts only after a press on this button, wherever the pointer is
            // released.
            if (state == 2) {
                if (buttonKind == 1) checked = !checked;
                // Kinds above 1 stay pressed and send no notice.
                if (buttonKind > 1) return 0;
                state = 0;
                // Push and toggle buttons post the change notice to the parent.
                PostMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(id, kNotifyChanged), 0);
                InvalidateRect(w, nullptr, FALSE);
            }
            return 0;
        case WM_ENABLE:
            enabled = wp != 0;
            InvalidateRect(w, nullptr, FALSE);
            return 0;
        case WM_DESTROY:
            return 0;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            // Only painting goes through TContaner; every message not handled above goes to
            // DefWindowProcA.
            return TContaner::Handle(w, msg, wp, lp);
        default:
            break;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

int RegisterControlClass(HINSTANCE instance) {
    return RegisterWidget(instance, kControlClass, WidgetWindowProc<TControl>, 0, IDC_ARROW);
}

int RegisterControlButtonClass(HINSTANCE instance) {
    return RegisterWidget(instance, kControlButtonClass, WidgetWindowProc<TControlButton>, 0, IDC_ARROW);
}

namespace {
// One row of the class table: the name used to unregister the class and the function that
// registers it.
struct ClassEntry {
    const char* name;
    int (*registration)(HINSTANCE);
};
// The TContaner classes, registered and unregistered together. The fire
// button, glass slider and control, animated container and colour
// equalizer join this list with their registrations.
const ClassEntry kClasses[] = {
    {kControlClass, RegisterControlClass},
    {kControlButtonClass, RegisterControlButtonClass},
    {kRotorClass, RegisterRotorClass},
    {kMacSliderClass, RegisterMacSliderClass},
    {kPreviewClass, RegisterPreviewContanerClass},
    {kColorClass, RegisterContanerColorClass},
    {kSpinEditClass, RegisterSpinEditClass},
    {kContanerClass, RegisterContanerClass},
    {kContaner1Class, RegisterContaner1Class},  // no dialog needs it; registered with the rest all the same
    {kSpinEditHorClass, RegisterSpinEditHorClass},
    {kControlButtonFireClass, RegisterControlButtonFireClass},
    {kGlassSliderClass, RegisterGlassSliderClass},
    {kContanerAnimClass, RegisterContanerAnimClass},
    {kControlGlassClass, RegisterControlGlassClass},
    {kColorEqualizerClass, RegisterColorEqualizerClass},
};
}  // namespace

void RegisterWidgetClasses(HINSTANCE instance) {
    // Registers the classes in table order; the return values are not checked.
    for (const ClassEntry& c : kClasses) c.registration(instance);
}

void UnregisterWidgetClasses(HINSTANCE instance) {
    // Unregisters the classes in the module's activation context, the same context RegisterWidget
    // registered them in.
    ModuleActivation scope;
    for (const ClassEntry& c : kClasses) UnregisterClassA(c.name, instance);
}

}  // namespace frostel::widgets
