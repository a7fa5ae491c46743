// The main filter dialog: DoUI, the dialog procedure, preview and navigator,
// zoom, hot keys, header strip, tabs and layout.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "AboutBox.h"
#include "ColorServices.h"
#include "DialogArt.h"
#include "DialogLogic.h"
#include "DialogWin.h"
#include "PresetPanel.h"
#include "UpdateCheck.h"
#include "Workers.h"
#include "DocumentLayers.h"
#include "HostPaths.h"
#include "ImageTransfer.h"
#include "LayerBuffers.h"
#include "PathSegments.h"
#include "Plugin.h"
#include "Scene.h"
#include "WidgetInternal.h"
#include "WidgetMath.h"
#include "win/BitmapResources.h"

namespace frostel {

using namespace widgets;
using dialog::ComputeLayout;
using dialog::DialogLayout;
using dialog::ZoomCommand;
using dialog::ZoomState;

// Set first in InitDialog and cleared last in DestroyDialog; GetTabState, RenderWhenIdle and
// QueuePort's posted-message test do nothing without it.
HWND gMainDialog = nullptr;
// Found in InitDialog and nulled in DestroyDialog. Every user tests them, because the template may
// lack either control.
TPreviewContaner* gPreview = nullptr;
TPreviewContaner* gNavigator = nullptr;
// Filled by InitModulePaths; lstrcpynA cuts a longer folder to MAX_PATH - 1 characters.
char gModuleDir[MAX_PATH] = {}, gPresetFolder[MAX_PATH] = {}, gHelpFolder[MAX_PATH] = {};
// Made by CreateFonts. InitDialog also lends the page fonts to gDialogFont and gEditFont, which
// DestroyDialog clears before deleting them.
HFONT gPageFont = nullptr, gPageLabelFont = nullptr, gTabFont = nullptr, gPanelFont = nullptr;

namespace {

// The bar BarPort writes to; null before the dialog sets up and after it is destroyed.
HWND gProgressBar = nullptr;
// The preview's rectangle in dialog client coordinates. InitDialog fixes its left and top, and
// each LayoutDialog rewrites its right and bottom.
RECT gPreviewArea{};
// The preset panel at the left, under the navigator; it keeps its template width.
HWND gPresetPanel = nullptr;
// Measured once from the panel window after it is created; zero without a panel.
int gPresetPanelWidth = 0;
int gPreviewWidth = 0;
// Written by LayoutDialog and read by PaintHeaderStrip.
int gHeaderFillWidth = 0;
// Zero until ShowSelectedPage creates the first page and sets it once; DestroyDialog resets it for
// the next opening.
int gPageWidth = 0;
HBITMAP gHeaderTile = nullptr, gHeaderLeft = nullptr, gHeaderRight = nullptr;
// The header's art drawn to scale on a screen of more than 96 dpi (empty at
// 96, where the module's bitmaps serve); kept while the dialog sets up.
std::vector<widgetart::Art> gScaledArt;
HBITMAP gTabHot = nullptr, gTabNormal = nullptr;
// The tab control's own procedure, which TabSubclassProc forwards every message to.
WNDPROC gTabBaseProc = nullptr;
// The document size the preview read reports through SetScaledImageSize; DocumentSize hands it on.
int32_t gScaledWidth = 0, gScaledHeight = 0;

// The image reads' view of the big preview and of the progress bar.
class ContainerPort : public PreviewPort {
public:
    // Every query answers 0, and SetView does nothing, while no preview control exists.
    int32_t ClientWidth() const override { return gPreview ? gPreview->width : 0; }
    int32_t ClientHeight() const override { return gPreview ? gPreview->height : 0; }
    void SetScaledImageSize(int32_t w, int32_t h) override { gScaledWidth = w, gScaledHeight = h; }
    int32_t ViewX() const override { return gPreview ? gPreview->viewX : 0; }
    int32_t ViewY() const override { return gPreview ? gPreview->viewY : 0; }
    void SetView(int32_t x, int32_t y) override {
        if (gPreview) gPreview->viewX = x, gPreview->viewY = y;
    }
};
// The bar under the preview. Under Wine each message to it and its repaint
// cost about a millisecond, as much as a small preview's drawing and ten
// times over for each: it hears of a new position at most every 40 ms, and
// always of 0, with which every preview ends.
class BarPort : public ProgressPort {
public:
    // The same position and total is never re-sent. Any done other than 0 within 40 ms of the last
    // update is dropped: shown at tick 1000, a done of 50 at 1030 is skipped and one at 1045 goes
    // through. Unsigned subtraction keeps the test right when GetTickCount wraps.
    void Show(int32_t done, int32_t total) override {
        if (!gProgressBar) return;
        // A total of zero or less becomes 1, so the bar never gets an empty range.
        total = std::max(total, 1);
        if (done == shown_ && total == total_) return;
        const DWORD now = GetTickCount();
        if (done != 0 && now - shownAt_ < 40) return;
        shownAt_ = now;
        // The range is re-sent only when the total changes.
        if (total != total_) SendMessageA(gProgressBar, PBM_SETRANGE32, 0, total);
        SendMessageA(gProgressBar, PBM_SETPOS, WPARAM(done), 0);
        // Repaints the bar at once instead of waiting for a WM_PAINT from the queue.
        UpdateWindow(gProgressBar);
        shown_ = done, total_ = total;
    }

private:
    // -1 matches no real position, so the first Show after a reset always sends.
    int32_t shown_ = -1, total_ = -1;  // what the bar shows; -1: not yet told
    DWORD shownAt_ = 0;
};

// Input that asks for something other than the picture being drawn: a key
// or a button pressed (a release alone asks nothing), the mouse moved while a
// drag holds it, a hot key, or a command posted to the dialog or its
// controls. Timers are not: they come only once the queue is idle.
bool Waiting(HWND w, UINT first, UINT last, UINT kinds) {
    // PM_NOREMOVE only peeks: the message stays queued for the dialog to handle once the render
    // returns.
    MSG m;
    return PeekMessageA(&m, w, first, last, PM_NOREMOVE | PM_NOYIELD | kinds) != 0;
}
class QueuePort : public InputPort {
public:
    bool InputWaiting() override {
        // The high word lists the kinds that arrived since the queue was last checked.
        const UINT pending = HIWORD(GetQueueStatus(QS_KEY | QS_MOUSE | QS_HOTKEY | QS_POSTMESSAGE));
        if (pending & QS_HOTKEY) return true;
        // A mouse move counts only while some window holds the capture, which is how a drag shows
        // up.
        if ((pending & QS_MOUSEMOVE) && GetCapture()) return true;
        // Only key-down messages are probed, so a queued key release alone does not stop the
        // render.
        if (pending & QS_KEY)
            for (UINT m : {WM_KEYDOWN, WM_SYSKEYDOWN})
                if (Waiting(nullptr, m, m, PM_QS_INPUT)) return true;
        if (pending & QS_MOUSEBUTTON)
            for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN,
                           WM_MBUTTONDBLCLK, WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK, WM_NCRBUTTONDOWN})
                if (Waiting(nullptr, m, m, PM_QS_INPUT)) return true;
        constexpr UINT kSysTimer = 0x118;  // the caret's blink
        // Anything posted to the dialog counts except WM_TIMER and the caret's timer. The three
        // ranges are the whole message span with those two values cut out.
        return (pending & QS_POSTMESSAGE) && gMainDialog &&
               (Waiting(gMainDialog, 0, WM_TIMER - 1, PM_QS_POSTMESSAGE) ||
                Waiting(gMainDialog, WM_TIMER + 1, kSysTimer - 1, PM_QS_POSTMESSAGE) ||
                Waiting(gMainDialog, kSysTimer + 1, 0xFFFFFFFFu, PM_QS_POSTMESSAGE));
    }
};
// Single instances whose addresses InitDialog hands to the image code and DestroyDialog withdraws.
ContainerPort gPort;
BarPort gBar;
QueuePort gQueue;

// The preview shows the last render that finished. One that newer input
// stopped leaves it there, and the latest values are drawn once the queue
// is idle (this timer's message comes only then).
constexpr UINT_PTR kIdleRenderTimer = 0x7E57;
// True from RenderWhenIdle until a render finishes. The idle timer and the tab switch both read
// it.
bool gPreviewStale = false;

void RenderWhenIdle() {
    gPreviewStale = true;
    // SetTimer with an existing id replaces that timer, so repeated calls still leave a single
    // pending one.
    if (gMainDialog) SetTimer(gMainDialog, kIdleRenderTimer, USER_TIMER_MINIMUM, nullptr);
}

bool DocumentSize(float* w, float* h) {
    // False until a preview read has reported a positive size.
    if (gScaledWidth <= 0 || gScaledHeight <= 0) return false;
    *w = float(gScaledWidth);
    *h = float(gScaledHeight);
    return true;
}

PreviewSource CurrentPreviewSource() {
    PreviewSource s;
    const pi::FilterRecord* fr = gFilterRecord;
    // Without output data or a work size the source stays default-built and empty.
    if (!fr || !fr->outData || gWorkWidth <= 0 || gWorkHeight <= 0) return s;
    s.data = fr->outData;
    s.rowBytes = fr->outRowBytes;
    s.planes = fr->planes;
    s.depth = 8;
    s.width = gWorkWidth;
    s.height = gWorkHeight;
    s.isCmyk = false;  // the preview is written as RGB
    if (gLayersBackground) {
        s.background = gLayersBackground;
        s.backgroundWidth = gWorkWidth;
        s.backgroundHeight = gWorkHeight;
        // Background rows hold 3 bytes per pixel with no padding, and coverage rows 1 byte per
        // pixel.
        s.backgroundRowBytes = ptrdiff_t(gWorkWidth) * 3;
        s.coverage = gLayerCoverage;
        s.coverageRowBytes = gWorkWidth;
    }
    return s;
}

void Redraw(TContaner* c, bool erase) {
    if (c && c->wnd) {
        // UpdateWindow makes the invalidated control paint at once instead of after the queue
        // empties.
        InvalidateRect(c->wnd, nullptr, erase);
        UpdateWindow(c->wnd);
    }
}

void EnableItem(HWND dlg, int id, bool on) {
    if (HWND w = GetDlgItem(dlg, id)) EnableWindow(w, on);
}

// Both zoom buttons from the state after a preview read.
void SetZoomButtons(HWND dlg) {
    const ZoomState z{gZoomLevel, gFitScale};
    EnableItem(dlg, IDC_ZOOM_IN, dialog::ZoomInAllowed(z));
    EnableItem(dlg, IDC_ZOOM_OUT, dialog::ZoomOutAllowed(z));
}

void SetScaleText(HWND dlg) {
    const std::string t = dialog::ScaleText(gPreviewScale);
    // An empty text, for a scale that is not positive, leaves the field's last text in place.
    if (!t.empty()) SetDlgItemTextA(dlg, IDC_SCALE_TEXT, t.c_str());
}

void PlaceNavigatorMarker() {
    if (!gNavigator || !gPreview) return;
    gNavigator->previewScale = gPreviewScale;
    // The view offset goes through the preview scale and then the navigator scale, and + 0.5
    // rounds it to nearest. gViewX 405 with scales 0.2 and 0.5 gives 40.5 + 0.5, so 41.
    gNavigator->frameX = int(float(gViewX) * gNavigator->navigatorScale * gPreviewScale + 0.5f);
    gNavigator->frameY = int(float(gViewY) * gNavigator->navigatorScale * gPreviewScale + 0.5f);
}

// The swatches' colour picker when the host offers its own: 0 with the
// colour, -128 when the user cancelled it; any other answer sends the swatch
// to the system colour dialog.
int PickWithHost(COLORREF* rgb) {
    // A length-prefixed string: its first element, 14, counts the characters after it.
    static const pi::Str255 kPrompt = {14, 'S', 'e', 'l', 'e', 'c', 't', ' ', 'a', ' ', 'C', 'o', 'l', 'o', 'r'};
    // Multiplying by 0x101 spreads an 8-bit channel over 16 bits, so 255 becomes 65535. The shift
    // by 8 below takes it back.
    pi::RGBColor c{uint16_t(GetRValue(*rgb) * 0x101), uint16_t(GetGValue(*rgb) * 0x101),
                   uint16_t(GetBValue(*rgb) * 0x101)};
    const pi::OSErr err = PickColorAsRgb(&kPrompt, c);
    // The caller's colour changes only when the picker succeeds; a cancel leaves *rgb as it was.
    if (err == pi::noErr) *rgb = RGB(c.red >> 8, c.green >> 8, c.blue >> 8);
    return err;
}

void RenderIntoPreview() {
    const RunStatus status = WriteResult();
    SetResult(0);  // a failed preview leaves the last picture; the host hears of none of it
    // A stopped or failed render keeps the old bitmap and asks for another try once the queue is
    // idle.
    if (status != RunStatus::Done) {
        RenderWhenIdle();
        return;
    }
    gPreviewStale = false;
    // A finished render cancels any pending idle retry.
    if (gMainDialog) KillTimer(gMainDialog, kIdleRenderTimer);
    BuildPreviewBitmap(gPreview, CurrentPreviewSource());
}

// The tail of every zoom and pan: read, view, render, show.
void ZoomTail(HWND dlg, bool withText) {
    // The read comes first: it updates the preview's view and the scaled size through gPort, and
    // the next line copies that view before PlaceNavigatorMarker reads gViewX and gViewY.
    if (gPreview) ReadPreviewImage(gPort);
    if (gPreview) gViewX = gPreview->viewX, gViewY = gPreview->viewY;
    PlaceNavigatorMarker();
    Redraw(gNavigator, false);
    // When the source cannot be prepared, the scale text and the render are skipped, but the
    // buttons and both controls are still refreshed.
    if (PrepareSourceImage() != 0) {
        SetResult(0);
    } else {
        if (withText) SetScaleText(dlg);
        RenderIntoPreview();
    }
    SetZoomButtons(dlg);
    Redraw(gPreview, false);
    Redraw(gNavigator, false);
}

void BuildNavigatorImage() {
    if (!gNavigator) return;
    if (!ReadSourceImage()) {
        SetResult(0);
        return;
    }
    const dialog::NavigatorImage n = dialog::ComposeNavigator(gNavigatorSource, gNavigatorWidth, gNavigatorHeight,
                                                              gNavigator->width, gNavigator->height);
    // The scale is stored even for an empty image, in which case it is 1, because
    // PlaceNavigatorMarker multiplies by it.
    gNavigator->navigatorScale = n.scale;
    if (n.width > 0) SetPreviewPixels(gNavigator, n.bgr.data(), n.width, n.height);
}

HFONT MakeArialFont(int height, int weight) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    // The other LOGFONT fields stay zero, leaving the width, character set and the rest to the
    // defaults.
    lf.lfQuality = PROOF_QUALITY;
    std::strcpy(lf.lfFaceName, "Arial");
    return CreateFontIndirectA(&lf);
}

void CreateFonts() {
    // At 144 dpi the page font is 13 * sqrt(1.5), so 15, the labels 19, and the tab font 14 *
    // 1.2247, so 17.
    gPageFont = MakeArialFont(dialog::ScaledFontHeight(13, gScreenDpi, false), FW_BOLD);
    gPageLabelFont = MakeArialFont(dialog::ScaledFontHeight(13, gScreenDpi, true), FW_BOLD);
    gTabFont = MakeArialFont(dialog::ScaledFontHeight(14, gScreenDpi, false), FW_BOLD);
    // The preset lists' entries keep their size beside the dialog's text,
    // which grows with the dpi.
    gPanelFont = MakeArialFont(dialog::ScaledFontHeight(13, gScreenDpi, true), FW_NORMAL);
}

void DeleteFonts() {
    // Each handle is nulled after deletion, so a second call deletes nothing twice.
    for (HFONT* f : {&gPageFont, &gPageLabelFont, &gTabFont, &gPanelFont}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

void DeleteBitmap(HBITMAP& b) {
    if (b) DeleteObject(b);
    b = nullptr;
}

HBITMAP LoadModuleBitmap(int id) { return LoadBitmapA(gUiInstance, MAKEINTRESOURCEA(id)); }

int HeaderPx(int pixels) { return ScaleForDpi(pixels, gScreenDpi); }

// A header bitmap: the module's, or its art drawn to the screen's scale.
HBITMAP HeaderBitmap(int id, const char* file) {
    // At 96 dpi the module's resource is loaded. Above it the art is matched by file name, and a
    // name not in the art gives null, not the module bitmap. Each call builds a new bitmap.
    if (gScaledArt.empty()) return LoadModuleBitmap(id);
    for (const widgetart::Art& a : gScaledArt)
        if (a.file == file) return hostutil::BitmapFromPixels(a.image);
    return nullptr;
}

// The size the bitmap has, or the fallback.
dialog::Size BitmapSize(HBITMAP b, dialog::Size fallback) {
    BITMAP info{};
    // Used when the bitmap is null or cannot be queried.
    if (b && GetObjectA(b, sizeof info, &info)) return {int(info.bmWidth), int(info.bmHeight)};
    return fallback;
}

void MoveItem(HWND dlg, int id, const dialog::Box& b, bool repaint = true) {
    // A missing control is skipped.
    if (HWND w = GetDlgItem(dlg, id)) MoveWindow(w, b.x, b.y, b.w, b.h, repaint);
}

// ---- Tabs ----------------------------------------------------------------------
const DLGTEMPLATE* LoadDialogTemplate(int id) {
    // A pointer from LockResource stays valid while the module is loaded and needs no unlocking.
    HRSRC r = FindResourceA(gUiInstance, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
    if (!r) return nullptr;
    HGLOBAL g = LoadResource(gUiInstance, r);
    return g ? static_cast<const DLGTEMPLATE*>(LockResource(g)) : nullptr;
}

int HitTestTab(const TabState& t, POINT p) {
    // Edges count on every side, so a point on the border two tabs share goes to tab 0.
    for (int i = 0; i < 2; ++i) {
        const RECT& r = t.itemRects[i];
        if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return i;
    }
    return -1;
}

LRESULT CALLBACK TabSubclassProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        TabState* t = GetTabState();
        // The tab control takes the capture while the cursor is over it, so the move that leaves
        // it still arrives here and can clear the hover highlight.
        if (msg == WM_MOUSEMOVE && t) {
            POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
            POINT screen = p;
            ClientToScreen(w, &screen);
            if (WindowFromPoint(screen) != w) {
                ReleaseCapture();
                if (t->hover != -1) InvalidateRect(w, nullptr, FALSE);
                t->hover = -1;
            } else {
                if (GetCapture() != w) {
                    SetCapture(w);
                    InvalidateRect(w, nullptr, FALSE);
                }
                const int hit = HitTestTab(*t, p);
                if (hit != t->hover) {
                    t->hover = hit;
                    InvalidateRect(w, nullptr, FALSE);
                }
            }
        } else if (msg == WM_LBUTTONDOWN && GetCapture() == w) {
            // Drops the hover capture before the base procedure handles the click.
            ReleaseCapture();
        } else if (msg == WM_PAINT) {
            // The strip beside the tabs is painted in the system's face colour: the dialog's grey instead.
            const LRESULT r = CallWindowProcA(gTabBaseProc, w, msg, wp, lp);
            RECT c;
            GetClientRect(w, &c);
            HDC dc = GetDC(w);
            HGDIOBJ old = SelectObject(dc, gBackBrush);
            // Flood-fills, with gBackBrush, the face-coloured region joined to the point 3 pixels
            // in from the top right, after the base procedure has painted.
            ExtFloodFill(dc, c.right - 3, 3, GetSysColor(COLOR_BTNFACE), FLOODFILLSURFACE);
            SelectObject(dc, old);
            ReleaseDC(w, dc);
            return r;
        }
        return CallWindowProcA(gTabBaseProc, w, msg, wp, lp);
    } catch (...) {
        return 0;
    }
}

void CreateTabControl(HWND dlg) {
    // LPTR zero-fills the block, and placement new then builds the TabState in it. GetTabState
    // reads the pointer back from GWLP_USERDATA, and DestroyDialog runs the destructor and
    // LocalFree.
    auto* t = static_cast<TabState*>(LocalAlloc(LPTR, sizeof(TabState)));
    if (!t) return;
    new (t) TabState();
    t->hover = -1;
    SetWindowLongPtrA(dlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(t));
    const int x = gPreviewArea.right + 16;
    // The height of 400, and a width of at least 100 while gPageWidth is still 0, hold only until
    // LayoutDialog sizes the control.
    t->tabs = CreateWindowExA(0, WC_TABCONTROLA, "",
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TCS_OWNERDRAWFIXED |
                                  TCS_FOCUSONBUTTONDOWN | TCS_HOTTRACK,
                              x, HeaderPx(46) + 4, std::max(gPageWidth, 100), 400, dlg, reinterpret_cast<HMENU>(IDC_TABS),
                              gUiInstance, nullptr);
    if (!t->tabs) return;
    gTabBaseProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(t->tabs, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TabSubclassProc)));
    if (gTabFont) SendMessageA(t->tabs, WM_SETFONT, reinterpret_cast<WPARAM>(gTabFont), FALSE);
    // Writable arrays, because pszText is not a const pointer; the spaces widen the tabs.
    char geometry[] = " Geometry ", material[] = "   Material   ";
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = geometry;
    SendMessageA(t->tabs, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    item.pszText = material;
    SendMessageA(t->tabs, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&item));
    t->templates[0] = LoadDialogTemplate(IDD_GEOMETRY_PAGE);
    t->templates[1] = LoadDialogTemplate(IDD_MATERIAL_PAGE);
    GetClientRect(t->tabs, &t->display);
    // TCM_ADJUSTRECT with FALSE shrinks the client rectangle to the area where a page shows.
    SendMessageA(t->tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&t->display));
}

void PlacePages(HWND dlg) {
    TabState* t = GetTabState();
    if (!t || !t->tabs) return;
    RECT tr;
    GetWindowRect(t->tabs, &tr);
    // The tab control's screen rectangle, mapped into dialog coordinates.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&tr), 2);
    RECT d;
    GetClientRect(t->tabs, &d);
    SendMessageA(t->tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&d));
    t->display = d;
    for (HWND p : t->pages) {
        if (!p) continue;
        // Each page starts at the display area's origin and reaches the tab control's right and
        // bottom less one dialog frame.
        const int left = tr.left + d.left, top = tr.top + d.top;
        // Above the tab control, which clips itself against it.
        SetWindowPos(p, HWND_TOP, left, top, tr.right - GetSystemMetrics(SM_CXDLGFRAME) - left,
                     tr.bottom - GetSystemMetrics(SM_CYDLGFRAME) - top, SWP_NOACTIVATE);
    }
}

void ShowSelectedPage(HWND dlg) {
    TabState* t = GetTabState();
    if (!t || !t->tabs) return;
    // The selection is clamped to 0 or 1, so TCM_GETCURSEL's -1 for no selection shows the first
    // page.
    const int i = std::clamp(int(SendMessageA(t->tabs, TCM_GETCURSEL, 0, 0)), 0, 1);
    if (t->current) ShowWindow(t->current, SW_HIDE);
    // A page made earlier is only shown again, and its controls re-read from the record.
    if (t->pages[i]) {
        t->current = t->pages[i];
        ShowWindow(t->current, SW_SHOW);
        RefreshPageValues(dlg);
        return;
    }
    if (!t->templates[i]) return;
    t->current = nullptr;
    // Each page is created from its template the first time its tab is chosen, with the tab index
    // as the init parameter.
    HWND page = CreateDialogIndirectParamA(gUiInstance, t->templates[i], dlg, PageProc, LPARAM(i));
    if (!page) return;
    t->pages[i] = page;
    t->current = page;
    RECT wr;
    GetWindowRect(page, &wr);
    // The tab control is wider than the page by its frame, so that the page
    // keeps the whole width its template gives it.
    if (gPageWidth == 0)
        gPageWidth = wr.right - wr.left + std::max(0L, t->display.left) + GetSystemMetrics(SM_CXDLGFRAME);
    PlacePages(dlg);
    ShowWindow(page, SW_SHOW);
    InvalidateRect(dlg, nullptr, TRUE);
}

void DrawTab(const DRAWITEMSTRUCT& di) {
    TabState* t = GetTabState();
    if (!t) return;
    const int i = int(di.itemID);
    // The item rectangle is kept for HitTestTab, which only knows rectangles that have been drawn.
    if (i >= 0 && i < 2) t->itemRects[i] = di.rcItem;
    char text[32] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 31;
    SendMessageA(di.hwndItem, TCM_GETITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    const bool selected = (di.itemState & ODS_SELECTED) != 0;
    HDC dc = di.hDC;
    int textX = di.rcItem.left + 3;
    // The selected tab, or every tab when the hot bitmap is missing, gets a flat grey fill and its
    // text 6 pixels in instead of 3.
    if (selected || !gTabHot) {
        FillRect(dc, &di.rcItem, gBackBrush);
        textX = di.rcItem.left + 6;
    } else {
        HDC mem = CreateCompatibleDC(dc);
        // Groups as hover ? gTabHot : (gTabNormal ? gTabNormal : gTabHot); a missing normal bitmap
        // falls back to the hot one.
        HGDIOBJ old = SelectObject(mem, t->hover == i ? gTabHot : gTabNormal ? gTabNormal : gTabHot);
        // A 4 by 4 bitmap is stretched over the item, plus two pixels on the right and bottom.
        StretchBlt(dc, di.rcItem.left, di.rcItem.top, di.rcItem.right - di.rcItem.left + 2,
                   di.rcItem.bottom - di.rcItem.top + 2, mem, 0, 0, 4, 4, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    HGDIOBJ oldFont = gTabFont ? SelectObject(dc, gTabFont) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kStaticTextColor);
    TextOutA(dc, textX, di.rcItem.top + 3, text, int(std::strlen(text)));
    if (oldFont) SelectObject(dc, oldFont);
}

// ---- Header ----------------------------------------------------------------------
void PaintHeaderStrip(HWND dlg) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dlg, &ps);
    const dialog::Size t = BitmapSize(gHeaderTile, {4, 46});
    const int left = BitmapSize(gHeaderLeft, {472, 46}).width;
    // The fill width rounded up to whole tiles: 101 pixels with a 4-pixel tile gives 104. Only the
    // exact fill width is then copied to the screen.
    const int w = (std::max(gHeaderFillWidth, 0) + t.width - 1) / t.width * t.width;
    if (gHeaderTile && w > 0) {
        HDC tile = CreateCompatibleDC(dc);
        HGDIOBJ oldTile = SelectObject(tile, gHeaderTile);
        HDC off = CreateCompatibleDC(dc);
        HBITMAP strip = CreateCompatibleBitmap(dc, w, t.height);
        HGDIOBJ oldOff = SelectObject(off, strip);
        for (int x = 0; x < w; x += t.width) BitBlt(off, x, 0, t.width, t.height, tile, 0, 0, SRCCOPY);
        // The strip starts where the left art ends and covers gHeaderFillWidth pixels.
        BitBlt(dc, left, 0, gHeaderFillWidth, t.height, off, 0, 0, SRCCOPY);
        SelectObject(off, oldOff);
        DeleteObject(strip);
        DeleteDC(off);
        SelectObject(tile, oldTile);
        DeleteDC(tile);
    }
    // BeginPaint and EndPaint run even without a tile, so the update region is always validated.
    EndPaint(dlg, &ps);
}

// A picture face: the module's bitmap and the art it was drawn from.
struct Face {
    int id;
    const char* file;
};

// Place and size at 96 dpi, grown with the header on a screen of more.
void SetupPictureButton(HWND dlg, int id, int x, int y, int w, int h, Face normal, Face hot, const char* tip) {
    HWND b = GetDlgItem(dlg, id);
    auto* o = static_cast<TControlButton*>(FindControlObject(b, kControlButtonClass));
    if (!b || !o) return;
    // Every coordinate and size is given at 96 dpi and scaled by HeaderPx.
    x = HeaderPx(x), y = HeaderPx(y), w = HeaderPx(w), h = HeaderPx(h);
    SetWindowPos(b, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    o->width = w;
    o->height = h;
    if (gScaledArt.empty()) {
        // At 96 dpi the module's bitmap ids serve. Above it the three slots get new bitmaps from
        // the art, with the normal face again in slot 2.
        o->SetBitmaps(normal.id, hot.id, normal.id, 0);
    } else {
        o->TakeBitmap(0, HeaderBitmap(normal.id, normal.file));
        o->TakeBitmap(1, HeaderBitmap(hot.id, hot.file));
        o->TakeBitmap(2, HeaderBitmap(normal.id, normal.file));
    }
    AddToolTip(b, tip, nullptr);
}

void SetupHeader(HWND dlg) {
    // The art is drawn only above 96 dpi and stays in gScaledArt until SetupHeaderButtons frees
    // it. SetupHeader therefore has to run before SetupHeaderButtons.
    if (gScreenDpi > 96) gScaledArt = dialogart::DialogArt(gScreenDpi / 96.0);
    gHeaderTile = HeaderBitmap(IDB_HEADER_TILE, "header-214.bmp");
    gHeaderLeft = HeaderBitmap(IDB_HEADER_LEFT, "header-133.bmp");
    gHeaderRight = HeaderBitmap(IDB_HEADER_RIGHT, "header-215.bmp");
    struct Picture {
        int id, w;
        HBITMAP bitmap;
    };
    for (const Picture& p : {Picture{IDC_HEADER_LEFT, 472, gHeaderLeft}, Picture{IDC_HEADER_RIGHT, 99, gHeaderRight}}) {
        HWND w = GetDlgItem(dlg, p.id);
        auto* o = static_cast<TControl*>(FindControlObject(w, kControlClass));
        if (!w) continue;
        // Both pictures start at the origin; LayoutDialog later moves the right one to the far
        // edge.
        MoveWindow(w, 0, 0, HeaderPx(p.w), HeaderPx(46), FALSE);
        if (!o) continue;
        o->width = HeaderPx(p.w);
        o->height = HeaderPx(46);
        o->kind = 1;
        o->bitmap = p.bitmap;
    }
}

void SetupHeaderButtons(HWND dlg) {
    SetupPictureButton(dlg, IDC_HELP_BUTTON, 646, 17, 42, 17, {IDB_HELP_NORMAL, "help-228.bmp"},
                       {IDB_HELP_HOT, "help-227.bmp"}, "View manual (F1)");
    // The first update flag picks the "new" faces for the product button.
    const bool fresh = gUpdateFlags[0].load() != 0;
    SetupPictureButton(dlg, IDC_PRODUCT_BUTTON, 19, 11, 37, 30,
                       fresh ? Face{IDB_PRODUCT_NEW_NORMAL, "product-225.bmp"} : Face{IDB_PRODUCT_NORMAL, "product-226.bmp"},
                       fresh ? Face{IDB_PRODUCT_NEW_HOT, "product-224.bmp"} : Face{IDB_PRODUCT_HOT, "product-217.bmp"},
                       "Visit the product page on site\n(Press F4 as alternative)");
    // A new version: draw the eye to the product-page button once the dialog shows.
    if (fresh && GetDlgItem(dlg, IDC_PRODUCT_BUTTON)) SetTimer(dlg, IDC_PRODUCT_BUTTON, 100, nullptr);
    SetupPictureButton(dlg, IDC_ABOUT_BUTTON, 105, 11, 236, 24, {IDB_ABOUT_NORMAL, "about-232.bmp"},
                       {IDB_ABOUT_HOT, "about-231.bmp"}, "About Vornhal Frostel");
    // Swapping with an empty vector releases the memory, which clear would keep.
    std::vector<widgetart::Art>().swap(gScaledArt);
}

// ---- Placement ---------------------------------------------------------------------
BOOL CALLBACK CollectWorkArea(HMONITOR m, HDC, LPRECT, LPARAM out) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    // A monitor whose information cannot be read is skipped; returning TRUE keeps the enumeration
    // going.
    if (GetMonitorInfoA(m, &mi)) {
        const RECT& r = mi.rcWork;
        reinterpret_cast<std::vector<dialog::Rect>*>(out)->push_back({r.left, r.top, r.right, r.bottom});
    }
    return TRUE;
}

void RestorePlacement(HWND dlg) {
    if (!gParams) return;
    std::vector<dialog::Rect> areas;
    EnumDisplayMonitors(nullptr, nullptr, CollectWorkArea, reinterpret_cast<LPARAM>(&areas));
    RECT work{};
    // Without monitor work areas, the primary work area is used when the system reports one.
    if (areas.empty() && SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        areas.push_back({work.left, work.top, work.right, work.bottom});
    RECT host{};
    HWND parent = GetParent(dlg);
    // Without a parent window the host is `work`, which stays all zero unless
    // SystemParametersInfoA filled it above.
    if (!parent || !GetWindowRect(parent, &host)) host = work;
    const FilterParameters& p = *gParams;
    const dialog::Rect r =
        dialog::ChoosePlacement({p.dialogLeft, p.dialogTop, p.dialogWidth, p.dialogHeight}, areas,
                                {host.left, host.top, host.right, host.bottom}, dialog::MinimumDialogSize(gScreenDpi));
    // Resizing the dialog sends WM_SIZE, which runs LayoutDialog.
    MoveWindow(dlg, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
}

void SavePlacement(HWND dlg) {
    if (!gParams) return;
    RECT r{};
    // A minimised or maximised window stores the size it restores to, not its current rectangle.
    if (!IsIconic(dlg) && !IsZoomed(dlg)) {
        if (!GetWindowRect(dlg, &r)) return;
    } else {
        // The size it is restored to, in workspace coordinates: offset by the
        // primary work area's origin to make screen coordinates.
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        if (!GetWindowPlacement(dlg, &wp)) return;
        r = wp.rcNormalPosition;
        RECT work{};
        if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) OffsetRect(&r, work.left, work.top);
    }
    // An empty rectangle is not stored, so the record keeps its last good placement.
    if (r.right <= r.left || r.bottom <= r.top) return;
    gParams->dialogLeft = r.left;
    gParams->dialogTop = r.top;
    gParams->dialogWidth = r.right - r.left;
    gParams->dialogHeight = r.bottom - r.top;
}

// ---- Layout -------------------------------------------------------------------------
void LayoutDialog(HWND dlg, int w, int h) {
    TabState* t = GetTabState();
    const DialogLayout l = ComputeLayout(w, h, gPreviewArea.left, gPreviewArea.top, gPageWidth,
                                         GetSystemMetrics(SM_CYSMCAPTION), t && t->tabs, gScreenDpi);
    gHeaderFillWidth = l.headerFillWidth;
    // The header fill may have changed, so the about button over it is repainted.
    if (HWND about = GetDlgItem(dlg, IDC_ABOUT_BUTTON)) InvalidateRect(about, nullptr, FALSE);
    MoveItem(dlg, IDC_HEADER_RIGHT, l.headerRight);
    MoveItem(dlg, IDC_HELP_BUTTON, l.helpButton);
    gPreviewArea.right = l.previewRight;
    gPreviewArea.bottom = l.previewBottom;
    gPreviewWidth = l.previewWidth;
    if (HWND p = GetDlgItem(dlg, IDC_PREVIEW)) {
        RECT r{0, 0, l.preview.w, l.preview.h};
        // The layout gives the preview's client size; AdjustWindowRectEx adds the control's own
        // borders for MoveWindow.
        AdjustWindowRectEx(&r, DWORD(GetWindowLongA(p, GWL_STYLE)), FALSE, DWORD(GetWindowLongA(p, GWL_EXSTYLE)));
        MoveWindow(p, l.preview.x, l.preview.y, r.right - r.left, r.bottom - r.top, TRUE);
    }
    if (t && t->tabs) {
        MoveWindow(t->tabs, l.tabs.x, l.tabs.y, l.tabs.w, l.tabs.h, TRUE);
        PlacePages(dlg);
    }
    MoveItem(dlg, IDOK, l.ok);
    MoveItem(dlg, IDCANCEL, l.cancel);
    MoveItem(dlg, IDC_ZOOM_IN, l.zoomIn);
    MoveItem(dlg, IDC_ZOOM_OUT, l.zoomOut);
    MoveItem(dlg, IDC_SCALE_TEXT, l.scaleText);
    MoveItem(dlg, IDC_PROGRESS, l.progress);
    if (gPresetPanel) {
        // The navigator takes the panel's width above it; the panel reaches to the bottom.
        const dialog::Box nav{5, int(gPreviewArea.top), gPresetPanelWidth, gPresetPanelWidth * 3 / 4};
        MoveItem(dlg, IDC_NAVIGATOR, nav);
        const int panelTop = nav.y + nav.h + 5;
        SetWindowPos(gPresetPanel, nullptr, 5, panelTop, gPresetPanelWidth, std::max(0, h - panelTop),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        LayoutPresetPanel(gPresetPanel, gPresetPanelWidth, h);
    } else {
        MoveItem(dlg, IDC_NAVIGATOR, l.navigator);
    }
    // Repaints a 200-pixel band under the preview, where the bottom controls have moved.
    RECT band{gPreviewArea.left, gPreviewArea.bottom, gPreviewArea.right, gPreviewArea.bottom + 200};
    InvalidateRect(dlg, &band, TRUE);
}

bool PreviewSizeChanged(HWND) {
    if (!gData || !gPreview) return false;
    const int w = gPreview->width, h = gPreview->height;
    // Returns false when gData already holds the control's size with a zero origin; otherwise it
    // stores that size and returns true.
    if (gData->previewRight == w && gData->previewBottom == h && gData->previewTop == 0 && gData->previewLeft == 0)
        return false;
    gData->previewTop = gData->previewLeft = 0;
    gData->previewRight = int16_t(w);
    gData->previewBottom = int16_t(h);
    return true;
}

// ---- Messages -------------------------------------------------------------------------
constexpr int kAboutDialog = 128;
// The topic opened is this base plus the index of the selected tab.
constexpr int kHelpTopicBase = 778;

void OpenProductPage(HWND dlg) {
    const std::string url = MakerSiteUrl() + "products/products.php?menu=get_prod_id&p_menustate=&prod_id=8";
    ShellOpenAsync(url.c_str(), dlg);
}

// The help page of the page on show.
void OpenTabHelp(HWND dlg) {
    TabState* t = GetTabState();
    const int tab = t && t->tabs ? std::max(0, int(SendMessageA(t->tabs, TCM_GETCURSEL, 0, 0))) : 0;
    StartHelpThread(kHelpTopicBase + tab, dlg);
}

bool FocusIsEdit(HWND* edit) {
    HWND f = GetFocus();
    char cls[16] = {};
    // The class name is compared ignoring case; the 16-character buffer easily holds "Edit".
    if (!f || !GetClassNameA(f, cls, sizeof cls) || lstrcmpiA(cls, "Edit") != 0) return false;
    *edit = f;
    return true;
}

void Zoom(HWND dlg, ZoomCommand c) {
    // The preview's current size is stored before the read that ZoomTail starts.
    PreviewSizeChanged(dlg);
    gZoomLevel = dialog::ZoomAfter(c, ZoomState{gZoomLevel, gFitScale});
    // One also resets the preview scale before the read, as well as setting the -1 level.
    if (c == ZoomCommand::One) gPreviewScale = 1.0f;
    ZoomTail(dlg, true);
}

BOOL InitDialog(HWND dlg) {
    gMainDialog = dlg;
    gDialogOpen = true;
    try {
        ReadHostPaths();
    } catch (...) {
        SetResult(0);  // no paths: the path emitter stays off
    }
    if (gParams) ResolveEmitterType(*gParams);
    if (HDC dc = GetDC(dlg)) {
        // The dpi is read before the fonts, the header, the layout margin and the placement use
        // it.
        gScreenDpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(dlg, dc);
    }
    RegisterHotKey(dlg, 1, MOD_CONTROL, VK_ADD);
    RegisterHotKey(dlg, 2, MOD_CONTROL, VK_SUBTRACT);
    RegisterHotKey(dlg, 3, MOD_CONTROL, '0');
    RegisterHotKey(dlg, 4, MOD_CONTROL, '1');
    RegisterHotKey(dlg, 5, 0, VK_F1);
    RegisterHotKey(dlg, 6, 0, VK_F4);

    if (!GetDlgItem(dlg, IDOK)) return TRUE;
    SetupMacStyleBtn(dlg, IDOK, "OK", true);
    SetupMacStyleBtn(dlg, IDCANCEL, "Cancel", false);
    SetupMacStyleBtn(dlg, IDC_ZOOM_IN, "+", false);
    SetupMacStyleBtn(dlg, IDC_ZOOM_OUT, "-", false);
    SetupHeader(dlg);

    if (HWND p = GetDlgItem(dlg, IDC_PREVIEW)) {
        GetWindowRect(p, &gPreviewArea);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&gPreviewArea), 2);
        // The margin moves the preview's left edge, never below 0.
        gPreviewArea.left = std::max(0L, gPreviewArea.left - LONG(dialog::PreviewMarginForDpi(gScreenDpi)));
    }
    AddToolTip(GetDlgItem(dlg, IDOK), "Apply effect", nullptr);
    AddToolTip(GetDlgItem(dlg, IDCANCEL), "Don't apply effect", nullptr);
    AddToolTip(GetDlgItem(dlg, IDC_ZOOM_IN), "Enlarge preview size (Use Ctrl+'+' or Ctrl+'1')", nullptr);
    AddToolTip(GetDlgItem(dlg, IDC_ZOOM_OUT), "Decrease preview size (Use Ctrl+'-' or Ctrl+'0')", nullptr);
    AddToolTip(GetDlgItem(dlg, IDC_SCALE_TEXT), "Preview scale", nullptr);
    CreateFonts();
    gDialogFont = gPageFont;
    gEditFont = gPageLabelFont;
    if (gPanelFont) SendDlgItemMessageA(dlg, IDC_SCALE_TEXT, WM_SETFONT, reinterpret_cast<WPARAM>(gPanelFont), 0);
    gProgressBar = GetDlgItem(dlg, IDC_PROGRESS);

    gPreview = FindControl<TPreviewContaner>(dlg, IDC_PREVIEW, kPreviewClass);
    gNavigator = FindControl<TPreviewContaner>(dlg, IDC_NAVIGATOR, kPreviewClass);
    if (gPreview) gPreview->mode = 1;
    if (gNavigator) {
        gNavigator->mode = 0;
        gNavigator->mainPreview = gPreview;
    }
    gPreviewPort = &gPort;
    // A fresh BarPort forgets the last dialog's position, so its first Show always reaches the
    // bar.
    gBar = BarPort();  // a new bar
    gProgressPort = &gBar;
    gInputPort = &gQueue;
    PreviewDialogCalls calls;
    calls.documentSize = DocumentSize;
    calls.centreMoved = OnCentreMoved;
    calls.setCentreRotor = SetCentreRotor;
    calls.storeCentre = [](float x, float y) {
        if (!gParams) return;
        gParams->CtnX = x;
        gParams->CtnY = y;
        gParams->geometryDirty = 1;
    };
    calls.rerenderPreview = RerenderPreview;
    SetPreviewDialogCalls(calls);
    // The host's picker is offered only when the host provides colour services.
    SetHostColorPicker(gFilterRecord != nullptr && gFilterRecord->colorServices != nullptr ? PickWithHost : nullptr);

    CreateTabControl(dlg);
    SetPresetFolder(gPresetFolder);
    gPresetPanel = CreatePresetPanel(dlg);
    if (gPresetPanel) {
        RECT r;
        GetWindowRect(gPresetPanel, &r);
        gPresetPanelWidth = r.right - r.left;
        // The big preview moves right of the panel.
        gPreviewArea.left = std::max(gPreviewArea.left, LONG(gPresetPanelWidth + 5));
    }
    // Showing the first page sets gPageWidth before RestorePlacement resizes the dialog, whose
    // WM_SIZE runs LayoutDialog with that width and the panel's.
    ShowSelectedPage(dlg);
    SetupHeaderButtons(dlg);
    RestorePlacement(dlg);

    if (gPreview) gPreview->quietDrag = false;
    gPreviewScale = 1.0f;
    gZoomLevel = -1.0f;
    // The document's layers are read before the navigator is built from the source image.
    ReadTargetDocumentLayers();
    SetResult(0);
    BuildNavigatorImage();
    // The preview's size is stored before the first read uses it.
    PreviewSizeChanged(dlg);
    if (gPreview) ReadPreviewImage(gPort);
    if (gPreview) gViewX = gPreview->viewX, gViewY = gPreview->viewY;
    PlaceNavigatorMarker();
    gTabHot = LoadModuleBitmap(IDB_TAB_HOT);
    gTabNormal = LoadModuleBitmap(IDB_TAB_NORMAL);
    LoadBackgroundBitmap();
    SetZoomButtons(dlg);
    SetScaleText(dlg);
    // The first picture is drawn once the dialog is up and idle: a long one
    // must not keep it from showing, nor from hearing OK or Cancel.
    if (PrepareSourceImage() != 0 || !ResultOk()) SetResult(0);
    else RenderWhenIdle();
    // Clears any result the set-up steps left, whatever path the line above took.
    SetResult(0);
    UpdatePreviewBitmap(gNavigator);
    return TRUE;
}

void DestroyDialog(HWND dlg) {
    // The ids 1 to 6 are the six registered in InitDialog.
    for (int i = 1; i <= 6; ++i) UnregisterHotKey(dlg, i);
    DeleteBitmap(gHeaderLeft);
    DeleteBitmap(gHeaderRight);
    DeleteBitmap(gHeaderTile);
    FreeLayerBuffers();
    FreeLayersBackground();
    FreePathList();
    FreeNavigatorSource();
    DeleteBitmap(gTabHot);
    DeleteBitmap(gTabNormal);
    FreeBackgroundBitmap();
    // The borrowed handles are cleared before DeleteFonts frees the fonts they point at.
    gDialogFont = gEditFont = nullptr;
    DeleteFonts();
    FreeResultBuffer();
    // Runs while the window still exists, so its rectangle can be read.
    SavePlacement(dlg);
    if (TabState* t = GetTabState()) {
        // Undoes the placement new and the LocalAlloc done in CreateTabControl.
        t->~TabState();
        LocalFree(t);
        SetWindowLongPtrA(dlg, GWLP_USERDATA, 0);
    }
    gPreviewPort = nullptr;
    gProgressPort = nullptr;
    gInputPort = nullptr;
    gProgressBar = nullptr;
    gPreviewStale = false;
    SetPreviewDialogCalls(PreviewDialogCalls{});
    SetHostColorPicker(nullptr);
    gPreview = gNavigator = nullptr;
    gPresetPanel = nullptr;
    gPresetPanelWidth = 0;
    gPageWidth = 0;
    // The workers are stopped before gMainDialog is cleared.
    StopDialogWorkers();
    gDialogOpen = false;
    gMainDialog = nullptr;
}

INT_PTR OnCommand(HWND dlg, int id, int code) {
    switch (id) {
        case IDOK: {
            HWND edit;
            // A code of 0 with the focus in an edit, the Enter key's default-button press, moves
            // the focus on through WM_NEXTDLGCTL to the edit's grandparent instead of closing the
            // dialog.
            if (FocusIsEdit(&edit) && code == 0) {
                PostMessageA(GetParent(GetParent(edit)), WM_NEXTDLGCTL, 0, 0);
                return TRUE;
            }
            // The result 1 is the only one DoUI treats as OK.
            EndDialog(dlg, 1);
            return TRUE;
        }
        case IDCANCEL: {
            HWND edit;
            if (FocusIsEdit(&edit)) {
                // Escape in an edit asks the edit's parent to restore the field, and the focus
                // moves to OK instead of the dialog closing.
                SendMessageA(GetParent(edit), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(edit), kNotifyRestoreField),
                             reinterpret_cast<LPARAM>(edit));
                SetFocus(GetDlgItem(dlg, IDOK));
                return TRUE;
            }
            EndDialog(dlg, 2);
            return TRUE;
        }
        case IDC_ZOOM_IN: Zoom(dlg, ZoomCommand::In); return TRUE;
        case IDC_ZOOM_OUT: Zoom(dlg, ZoomCommand::Out); return TRUE;
        case IDC_ZOOM_FIT: Zoom(dlg, ZoomCommand::Fit); return TRUE;
        case IDC_ZOOM_ONE: Zoom(dlg, ZoomCommand::One); return TRUE;
        case IDC_PREVIEW:
            if (code == kNotifyPreviewMoved && gPreview) {
                // During a drag, while the preview holds the capture, only the picture is redrawn;
                // once the drag ends the full read, view and render follow.
                if (GetCapture() == gPreview->wnd) RerenderPreview();
                else ZoomTail(dlg, false);
            }
            return TRUE;
        case IDC_NAVIGATOR:
            // The navigator's frame is acted on only once its drag has ended.
            if (code == kNotifyPreviewMoved && gNavigator && gPreview && GetCapture() != gNavigator->wnd) {
                float f = gPreviewScale * gNavigator->navigatorScale;
                // A zero product of scales becomes 1, so the division never divides by zero.
                if (f == 0.0f) f = 1.0f;
                // The frame position divided by both scales gives the view offset: frameX 41 with
                // a factor of 0.1 gives 410.
                gPreview->viewX = gViewX = int(float(gNavigator->frameX) / f);
                gPreview->viewY = gViewY = int(float(gNavigator->frameY) / f);
                ZoomTail(dlg, false);
            }
            return TRUE;
        case IDC_RERENDER:
        case IDC_RERENDER_ALT:
            RenderIntoPreview();
            if (gPreview && gPreview->wnd) InvalidateRect(gPreview->wnd, nullptr, TRUE);
            return TRUE;
        case IDC_ABOUT_BUTTON:
            DialogBoxParamA(gUiInstance, MAKEINTRESOURCEA(kAboutDialog), dlg, AboutDlgProc, 0);
            return TRUE;
        case IDC_PRODUCT_BUTTON:
            OpenProductPage(dlg);
            return TRUE;
        case IDC_HELP_BUTTON:
            StartHelpThread(0, dlg);
            return TRUE;
        default:
            return TRUE;
    }
}

INT_PTR HandleMessage(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            return InitDialog(dlg);
        case WM_COMMAND:
            return OnCommand(dlg, LOWORD(wp), HIWORD(wp));
        case WM_HOTKEY:
            switch (int(wp)) {
                case 1:
                    // The zoom hot keys act only while their buttons are enabled, and they post
                    // the command so it runs through OnCommand like a click.
                    if (IsWindowEnabled(GetDlgItem(dlg, IDC_ZOOM_IN))) PostMessageA(dlg, WM_COMMAND, IDC_ZOOM_IN, 0);
                    break;
                case 2:
                    if (IsWindowEnabled(GetDlgItem(dlg, IDC_ZOOM_OUT))) PostMessageA(dlg, WM_COMMAND, IDC_ZOOM_OUT, 0);
                    break;
                case 3: PostMessageA(dlg, WM_COMMAND, IDC_ZOOM_FIT, 0); break;
                case 4: PostMessageA(dlg, WM_COMMAND, IDC_ZOOM_ONE, 0); break;
                case 5: OpenTabHelp(dlg); break;
                case 6: OpenProductPage(dlg); break;
                default: break;
            }
            return TRUE;
        case WM_HELP:
            OpenTabHelp(dlg);
            return TRUE;
        case WM_TIMER:
            if (wp == kIdleRenderTimer) {
                // The timer is killed first, so it fires once; the render then runs only if
                // nothing finished one in between.
                KillTimer(dlg, kIdleRenderTimer);
                if (gPreviewStale) RerenderPreview();
            } else if (wp == IDC_PRODUCT_BUTTON) {
                KillTimer(dlg, IDC_PRODUCT_BUTTON);
                // A mouse move at (10, 10) makes the button draw its hot face.
                if (HWND b = GetDlgItem(dlg, IDC_PRODUCT_BUTTON)) PostMessageA(b, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
            }
            return TRUE;
        case WM_SIZE:
            // A minimised window reports a zero size, which would collapse the layout.
            if (wp == SIZE_MINIMIZED) return TRUE;
            LayoutDialog(dlg, LOWORD(lp), HIWORD(lp));
            return TRUE;
        case WM_EXITSIZEMOVE:
            // After a resize drag the preview is read again at its new size, once.
            if (PreviewSizeChanged(dlg)) ZoomTail(dlg, true);
            return TRUE;
        case WM_SYSCOMMAND: {
            const WPARAM c = wp & 0xFFF0;
            // Maximise and restore end no size-move loop, so one is posted. Returning FALSE lets
            // the default handling of each command run as well.
            if (c == SC_MAXIMIZE || c == SC_RESTORE) PostMessageA(dlg, WM_EXITSIZEMOVE, 0, 0);
            else if (c == SC_CLOSE) PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
            return FALSE;
        }
        case WM_GETMINMAXINFO: {
            // The minimum tracking size is cut to the work area of the nearest monitor.
            dialog::Size s = dialog::MinimumDialogSize(gScreenDpi);
            // Never larger than the screen it is on: OK must stay reachable.
            MONITORINFO mi{};
            mi.cbSize = sizeof mi;
            if (GetMonitorInfoA(MonitorFromWindow(dlg, MONITOR_DEFAULTTONEAREST), &mi)) {
                s.width = std::min<int>(s.width, mi.rcWork.right - mi.rcWork.left);
                s.height = std::min<int>(s.height, mi.rcWork.bottom - mi.rcWork.top);
            }
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
            mmi->ptMinTrackSize = POINT{s.width, s.height};
            return TRUE;
        }
        case WM_PAINT:
            PaintHeaderStrip(dlg);
            return TRUE;
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const NMHDR*>(lp);
            if (n->idFrom == IDC_TABS && n->code == TCN_SELCHANGE) {
                ShowSelectedPage(dlg);
                // An unfinished render left nothing new to show.
                if (!gPreviewStale) BuildPreviewBitmap(gPreview, CurrentPreviewSource());
                Redraw(gPreview, false);
            } else if (n->idFrom == IDC_TABS && int(n->code) == -521) {
                MessageBeep(0xFFFFFFFF);
            }
            return TRUE;
        }
        case WM_DRAWITEM:
            if (wp == IDC_TABS) {
                DrawTab(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
                return TRUE;
            }
            return FALSE;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return DialogControlColour(msg, wp);
        case WM_DESTROY:
            DestroyDialog(dlg);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

INT_PTR DialogControlColour(UINT msg, WPARAM wp) { return AnswerControlColour(msg, wp); }

TabState* GetTabState() {
    // Null when no dialog is open or before CreateTabControl stores the state.
    return gMainDialog ? reinterpret_cast<TabState*>(GetWindowLongPtrA(gMainDialog, GWLP_USERDATA)) : nullptr;
}

void RerenderPreview() {
    RenderIntoPreview();
    Redraw(gPreview, false);
}

bool DocumentHasPath() { return gPathHead != nullptr; }

void InitModulePaths() {
    HMODULE module = static_cast<HMODULE>(gModule);
    // gUiInstance is set even when the module's path cannot be read, leaving the folders empty.
    gUiInstance = module;
    char path[MAX_PATH] = {};
    if (!GetModuleFileNameA(module, path, MAX_PATH)) return;
    const dialog::ModuleFolders f = dialog::FoldersFromModulePath(path);
    lstrcpynA(gModuleDir, f.moduleDir.c_str(), MAX_PATH);
    lstrcpynA(gPresetFolder, f.presetFolder.c_str(), MAX_PATH);
    lstrcpynA(gHelpFolder, f.helpFolder.c_str(), MAX_PATH);
}

bool DoUI() {
    // Without a filter record or parameters, true is returned and no dialog opens.
    if (!gFilterRecord || !gParams) return true;
    const auto* platform = static_cast<const pi::PlatformData*>(gFilterRecord->platformData);
    HWND parent = platform ? reinterpret_cast<HWND>(platform->hwnd) : nullptr;
    if (!gUiInstance) InitModulePaths();
    // Taken before the dialog opens, because the pages write the record while it is open.
    const dialog::ParameterSnapshot before = dialog::TakeSnapshot(*gParams);

    gFaceRed = gFaceGreen = gFaceBlue = 232;
    gBackBrush = CreateSolidBrush(kDialogGrey);
    INT_PTR end = -1;
    {
        detail::ModuleActivation scope;
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
        CreateLinkFonts();
        CreateMacStyleBtnFonts();
        RegisterWidgetClasses(gUiInstance);
        LoadWidgetCursors(gUiInstance);
        // DialogBoxParamA gives 1 for OK and 2 for Cancel through EndDialog, and -1 if the dialog
        // could not be made.
        end = DialogBoxParamA(gUiInstance, IDD_MAIN_DIALOG, parent, DissolveProc, 0);
        ReleaseWidgetCursors();
        DestroyMacStyleBtnResources();
        DestroyLinkResources();
        UnregisterWidgetClasses(gUiInstance);
    }
    if (gBackBrush) DeleteObject(gBackBrush);
    gBackBrush = nullptr;
    // The pages write the record live: a cancelled dialog leaves it as it was.
    if (end != 1) dialog::RestoreSnapshot(*gParams, before);
    // The window placement survives in the ini file beside the module.
    if (end != -1) WriteIniFile();
    SetResult(0);
    return end == 1;
}

}  // namespace frostel

extern "C" INT_PTR CALLBACK DissolveProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        // An exception from any handler becomes FALSE, the answer for an unhandled message, so
        // none crosses the dialog procedure's boundary.
        return frostel::HandleMessage(dialog, msg, wp, lp);
    } catch (...) {
        return FALSE;
    }
}

#ifndef _WIN64
// The 32-bit module also exports the decorated name.
__asm__(".section .drectve\n\t.ascii \" -export:_DissolveProc@16=DissolveProc@16\"\n\t.text");
#endif
