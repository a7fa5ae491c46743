// The Geometry and Material pages: widgets loaded from the parameter record
// and every change written back at once, with the preview rendered again.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DialogLogic.h"
#include "DialogWin.h"
#include "FontList.h"
#include "ImageTransfer.h"
#include "Plugin.h"
#include "DialMath.h"
#include "WidgetMath.h"

// Runs the dialog procedure shared by the Geometry and Material tab pages. On WM_INITDIALOG each
// page finds or sets up its controls, stores their pointers in gW, shrinks captions that overflow,
// and loads values from gParams. WM_COMMAND sends each control change to a handler that copies
// widget values back into gParams, sets geometryDirty where the change needs it, and renders the
// preview again. SetPositionRotor, SetCentreFields and SyncCentreToPreview keep the position
// rotor, the centre fields and the preview's marker in step. WM_DESTROY nulls the page's pointers
// so later handlers skip them, and WM_NCDESTROY deletes the fonts made for its captions.
struct __Triangle3ds;
struct __Point3ds;

namespace frostel {

using namespace widgets;
using dialog::kGeometrySpins;
using dialog::kMaterialSpins;
using dialog::SpinSpec;

namespace {

// Indexes into gW.pages, gFittedFonts and gFittedPage; PageMessage picks one from the
// WM_INITDIALOG lParam.
constexpr int kGeometry = 0, kMaterial = 1;

// The widgets of both pages; null until their page exists.
struct PageWidgets {
    // One slot per kGeometrySpins entry, in the same order; UpdateKindControls reads each entry's
    // column by the slot's index.
    TSpinEdit* geometry[17] = {};
    // One slot per kMaterialSpins entry; EnableGlassControls relies on slots 5 to 7.
    TSpinEdit* material[9] = {};
    TRotor* position = nullptr;
    TRotor* rotation = nullptr;
    TRotor* light = nullptr;
    TContanerColor* background = nullptr;
    TContanerColor* diffuse = nullptr;
    TContanerColor* specular = nullptr;
    TContanerColor* lightColor = nullptr;
    // Set by InitPage and nulled on WM_DESTROY; PageIndex compares a window against the Material
    // entry.
    HWND pages[2] = {};
};
// Both pages and the exported functions below share this one instance, so each use checks its
// pointer for null first.
PageWidgets gW;

// Smaller fonts made for captions that would not fit their control in the
// page fonts, per page; deleted after the page's controls.
std::vector<HFONT> gFittedFonts[2];
// Records which window owns each fonts vector. WM_NCDESTROY arrives after WM_DESTROY has nulled
// gW.pages, so PageIndex can no longer tell the pages apart at that point.
HWND gFittedPage[2] = {};

// The fonts behind a page's font list; the page that holds one fills it.
FontList gFontList;
// Items hold the 15-pixel marks: the selection field draws its item a pixel
// inside its height.
constexpr UINT kFontItemHeight = 17;

// Any window other than the stored Material page is treated as the Geometry page.
int PageIndex(HWND page) { return page == gW.pages[kMaterial] ? kMaterial : kGeometry; }

// Positions matter: FlatEffectIndex gives the entry to select, and EffectFromIndex turns a chosen
// entry back into EfKn and PtrK.
const char* const kEffectNames[] = {"Geometric 1", "Geometric 2", "Geometric 3", "Floral 1", "Floral 2",
                                    "Floral 3",    "Single 1",    "Single 2",    "Single 3", "Single 4"};
// Entry i stands for MskK value i + 1; LoadGeometryValues subtracts one and PageCommand adds it
// back.
const char* const kMaskNames[] = {"Bottom", "Top", "Top and bottom", "Perimeter", "U-like", "Window"};
// Entry i stands for GrwD value i + 1, the same offset as the mask list.
const char* const kDirectionNames[] = {"Direction 1", "Direction 2", "Direction 3", "Direction 4",
                                       "Direction 5", "Direction 6", "Direction 7", "All directions"};
const char* const kRenderNames[] = {"Rough", "Line", "Wire", "Flat", "Phong"};

// N is deduced from the array, so callers pass only the list itself. The list is reset before
// filling, so calling again does not duplicate entries. A missing control is skipped without
// error.
template <size_t N>
void FillCombo(HWND page, int id, const char* const (&names)[N], const char* tip) {
    HWND c = GetDlgItem(page, id);
    if (!c) return;
    SendMessageA(c, CB_RESETCONTENT, 0, 0);
    for (const char* n : names) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
    if (gPageFont) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(gPageFont), FALSE);
    AddToolTip(c, tip, nullptr);
}

// CB_GETCURSEL gives -1 when nothing is selected, and callers test for a negative result.
int ComboSelection(HWND page, int id) { return int(SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0)); }
// An entry out of range shows none: Wine would keep showing the one before.
void SelectCombo(HWND page, int id, int i) {
    const int count = int(SendDlgItemMessageA(page, id, CB_GETCOUNT, 0, 0));
    // For example, an MskK of 0 gives -1, which clears the selection instead of pointing past the
    // list.
    SendDlgItemMessageA(page, id, CB_SETCURSEL, WPARAM(i >= 0 && i < count ? i : -1), 0);
}
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
void Enable(HWND page, int id, bool on) {
    // Ids that have no control are ignored.
    if (HWND w = GetDlgItem(page, id)) EnableWindow(w, on);
}
void SetFont(HWND page, int id, HFONT f) {
    // With a null font the control keeps the font it has.
    if (f) SendDlgItemMessageA(page, id, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
}

// The Render mode list with the curved mode's entry while one is in effect.
void ShowRenderMode(HWND page) {
    HWND c = GetDlgItem(page, IDC_RENDER_MODE);
    if (!c) return;
    // Removes any entry added by an earlier call beyond the plain choices, so repeated calls leave
    // at most one curved-mode entry.
    while (SendMessageA(c, CB_GETCOUNT, 0, 0) > dialog::kRenderModeChoices)
        SendMessageA(c, CB_DELETESTRING, dialog::kRenderModeChoices, 0);
    // CurvedModeName returns null unless RndM is a curved mode, and then the list keeps only the
    // plain choices.
    if (const char* curved = dialog::CurvedModeName(gParams->RndM))
        SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(curved));
    // RenderModeEntry may point at the entry just added.
    SelectCombo(page, IDC_RENDER_MODE, dialog::RenderModeEntry(gParams->RndM));
}

// Links the swatch to its caption label so both share the tip. The function returns null when the
// control is not found, and callers store that null in gW so later code skips the swatch.
TContanerColor* SetupSwatch(HWND page, int id, int caption, const char* tip) {
    auto* s = FindControl<TContanerColor>(page, id, kColorClass);
    if (!s) return nullptr;
    s->label = GetDlgItem(page, caption);
    SetFont(page, caption, gPageFont);
    AddToolTip(s->wnd, tip, nullptr);
    AddToolTip(s->label, tip, nullptr);
    return s;
}

void SetSwatch(TContanerColor* s, uint32_t colour) {
    if (!s) return;
    // Keeps the low 24 bits, the 0x00BBGGRR part of a COLORREF; for example, 0xFF336699 becomes
    // 0x336699.
    s->color = COLORREF(colour & 0xFFFFFF);
    if (s->wnd) InvalidateRect(s->wnd, nullptr, FALSE);
}

// SetupSpinEdit writes the new widget through &slots[i], pairing each slot with specs[i].
void SetupSpins(HWND page, const SpinSpec* specs, TSpinEdit** slots, int count) {
    for (int i = 0; i < count; ++i) {
        const SpinSpec& s = specs[i];
        SetupSpinEdit(&slots[i], page, s.edit, s.label, s.lower, s.upper, s.outerLower, s.outerUpper, s.name,
                      s.toolTip, s.integer, s.wide, true, s.reset);
    }
}

void LoadSpins(const SpinSpec* specs, TSpinEdit** slots, int count) {
    for (int i = 0; i < count; ++i)
        if (slots[i]) SetControlValueText(slots[i], dialog::SpinParameter(*gParams, specs[i]));
}

void CopySpins(const SpinSpec* specs, TSpinEdit** slots, int count) {
    for (int i = 0; i < count; ++i)
        if (slots[i]) dialog::StoreSpinParameter(*gParams, specs[i], slots[i]->value);
}

void SetPositionRotor(float x, float y) {
    // The y coordinate goes in negated. The IDC_POSITION_ROTOR handler stores the y from
    // LightAnglesToPoint as it is.
    if (gW.position) PointToLightAngles(gW.position, x, -y);
}

void SetCentreFields() {
    // Also reached through OnCentreMoved, so it does nothing while the Geometry page is absent.
    if (!gW.pages[kGeometry] || !gParams) return;
    SetDlgItemTextA(gW.pages[kGeometry], IDC_CENTRE_X, dialog::CentreText(gParams->CtnX).c_str());
    SetDlgItemTextA(gW.pages[kGeometry], IDC_CENTRE_Y, dialog::CentreText(gParams->CtnY).c_str());
}

void EndGeometryChange() {
    // Sets geometryDirty, as FreeCachedGeometry does after releasing the cached triangles and
    // points, before rendering. Changes that skip this call only render again.
    gParams->geometryDirty = 1;
    RerenderPreview();
}

// ---- Enabling ----------------------------------------------------------------------
void UpdateKindControls(HWND page) {
    // The same combined index the effect list shows, taken from EfKn and PtrK.
    const int index = dialog::FlatEffectIndex(gParams->EfKn, gParams->PtrK);
    const dialog::KindEnabling e = dialog::KindControls(index, gParams->EmTp);
    Enable(page, IDC_MASK_KIND, e.column[dialog::kColMaskKind]);
    Enable(page, IDC_GROW_DIRECT, e.column[dialog::kColGrowDirect]);
    // A spin whose spec column is negative is always enabled; the others follow that column of the
    // KindEnabling result.
    for (int i = 0; i < 17; ++i) {
        if (!gW.geometry[i] || !gW.geometry[i]->wnd) continue;
        const int c = kGeometrySpins[i].column;
        EnableWindow(gW.geometry[i]->wnd, c < 0 || e.column[size_t(c)]);
    }
    EnableControl(gW.rotation, e.rotationDial);
}

void UpdateEmitterControls(HWND page) {
    const int index = dialog::FlatEffectIndex(gParams->EfKn, gParams->PtrK);
    // Whether the path radio is usable depends on DocumentHasPath as well as the effect.
    const dialog::EmitterEnabling em = dialog::EmitterControls(index, DocumentHasPath());
    Enable(page, IDC_RADIO_PATH, em.path);
    Enable(page, IDC_RADIO_SELECTION, em.selection);
    Enable(page, IDC_RADIO_PATTERN, em.pattern);
    const pi::FilterRecord* fr = gFilterRecord;
    // With no filter record, the code assumes 3 planes and a mode other than CMYK.
    const bool cmyk = fr && fr->imageMode == pi::plugInModeCMYKColor;
    if (gW.background && gW.background->wnd)
        EnableWindow(gW.background->wnd, dialog::BackgroundSwatchEnabled(gParams->AlpC != 0, fr ? fr->planes : 3, cmyk));
    // Only with EfKn 3 do the preview marker, the position rotor and the centre fields become
    // active; SyncCentreToPreview sets the marker's visibility by the same test.
    const bool single = gParams->EfKn == 3;
    if (gPreview && !gPreview->markers.empty()) {
        gPreview->markers[0].visible = single;
        if (gPreview->wnd) InvalidateRect(gPreview->wnd, nullptr, FALSE);
    }
    EnableControl(gW.position, single);
    Enable(page, IDC_POSITION_GROUP, single);
    Enable(page, IDC_CENTRE_X, single);
    Enable(page, IDC_CENTRE_Y, single);
    // Runs last because KindControls also depends on EmTp, which the caller may just have changed.
    UpdateKindControls(page);
}

void EnableGlassControls(HWND page) {
    // Any nonzero UsGl counts as glass.
    const bool glass = gParams->UsGl != 0;
    for (int i : {5, 6, 7})  // Refraction, Optical Coefficient, Aberration
        if (gW.material[i] && gW.material[i]->wnd) EnableWindow(gW.material[i]->wnd, glass);
    (void)page;
}

void SetRadios(HWND page) {
    // CheckRadioButton checks one button and clears the rest in the id range from
    // IDC_RADIO_PATTERN to IDC_RADIO_PATH. EmTp 0 selects path, 1 selects selection, and any other
    // value selects pattern.
    CheckRadioButton(page, IDC_RADIO_PATTERN, IDC_RADIO_PATH,
                     gParams->EmTp == 0 ? IDC_RADIO_PATH : gParams->EmTp == 1 ? IDC_RADIO_SELECTION : IDC_RADIO_PATTERN);
}

// ---- Creation and loading ----------------------------------------------------------
// Every caption of the page shows whole: a label, check box or radio button
// whose text is wider than its room (for a check box or radio, the room
// beside its glyph) gets the largest smaller font of the same face in which
// it fits. The room is measured with the fonts the system really has.
void FitCaptions(HWND page, std::vector<HFONT>& made) {
    // Falls back to 96 dpi when the screen dpi is unknown.
    const int dpi = gScreenDpi > 0 ? gScreenDpi : 96;
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[32] = {}, text[128] = {};
        GetClassNameA(c, cls, sizeof cls);
        GetWindowTextA(c, text, sizeof text);
        // Captions longer than 127 characters are measured only up to that length; empty captions
        // are skipped.
        if (!text[0]) continue;
        RECT r{};
        GetClientRect(c, &r);
        int room = r.right - r.left;
        if (lstrcmpiA(cls, "Button") == 0) {
            const LONG type = GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK;
            // A group box loses 16 pixels of room for its frame. A check box or radio loses its
            // glyph and gap: at 144 dpi that is 12*144/96 + 1 + 6 = 25 pixels.
            if (type == BS_GROUPBOX) room -= 16;
            else if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON || type == BS_AUTOCHECKBOX ||
                     type == BS_CHECKBOX)
                room -= 12 * dpi / 96 + 1 + 6;  // the glyph and the gap before the text
            else continue;
        } else if (lstrcmpiA(cls, "Static") != 0) {
            // Only static controls and the buttons above are fitted.
            continue;
        }
        auto font = reinterpret_cast<HFONT>(SendMessageA(c, WM_GETFONT, 0, 0));
        // A non-null result is a new font owned by the page. It is recorded in made so
        // WM_NCDESTROY can delete it after the control is gone.
        if (HFONT fit = MakeFittingFont(c, font, text, room)) {
            SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(fit), FALSE);
            made.push_back(fit);
        }
    }
}

// Fills gW's Geometry slots. The loops and calls that follow are independent of one another, but
// all must finish before FitCaptions measures the captions.
void CreateGeometryPage(HWND page) {
    for (int id : {IDC_LABEL_EMITTER, IDC_CUT_ALPHA, IDC_LABEL_EFFECT, IDC_LABEL_PATTERN, IDC_LABEL_RENDER,
                   IDC_BACK_CAPTION, IDC_RADIO_PATH, IDC_RADIO_SELECTION, IDC_RADIO_PATTERN})
        SetFont(page, id, gPageFont);
    FillCombo(page, IDC_EFFECT_KIND, kEffectNames, "The Frostel effect kind");
    FillCombo(page, IDC_MASK_KIND, kMaskNames, "Choose a fixed pattern for Frostel growth");
    FillCombo(page, IDC_GROW_DIRECT, kDirectionNames, "You can set how to patterns will grou up relatively the path");
    FillCombo(page, IDC_RENDER_MODE, kRenderNames, "The mode of visualisation");
    AddToolTip(GetDlgItem(page, IDC_RADIO_PATH), "Build Frostel by vector path(s)", nullptr);
    AddToolTip(GetDlgItem(page, IDC_RADIO_SELECTION),
               "Build Frostel by selected mask contours or by any contours on source image if no one selection is "
               "presented",
               nullptr);
    AddToolTip(GetDlgItem(page, IDC_RADIO_PATTERN), "Build Frostel by fixed pattern to defined direction", nullptr);
    AddToolTip(GetDlgItem(page, IDC_CUT_ALPHA), "Cutting scene by alpha-channel", nullptr);
    SetupSpins(page, kGeometrySpins, gW.geometry, 17);

    gW.position = FindControl<TRotor>(page, IDC_POSITION_ROTOR, kRotorClass);
    if (gW.position) {
        gW.position->rotorKind = kDirectionDial;
        gW.position->lightPosition = true;
        // Starts at zero; LoadGeometryValues then sets the stored centre.
        gW.position->angle1 = gW.position->angle2 = 0.0f;
        lstrcpynA(gW.position->name, "Position of effect", sizeof gW.position->name);
        AddToolTip(gW.position->wnd,
                   "The center of ice figure. You can adjust this parameter directly in preview by moving a "
                   "crosshair mark with mouse",
                   nullptr);
    }
    SetFont(page, IDC_CENTRE_X, gPageLabelFont);
    SetFont(page, IDC_CENTRE_Y, gPageLabelFont);
    AddToolTip(GetDlgItem(page, IDC_CENTRE_X), "Enter X coordinate of center", nullptr);
    AddToolTip(GetDlgItem(page, IDC_CENTRE_Y), "Enter Y coordinate of center", nullptr);

    gW.rotation = FindControl<TRotor>(page, IDC_ROTATION_ROTOR, kRotorClass);
    if (gW.rotation) {
        // Gives the square dial's side in width and the knob size in height.
        const dialog::Size side = dialog::RotationDialForDpi(gScreenDpi);
        SetWindowPos(gW.rotation->wnd, nullptr, 0, 0, side.width, side.width, SWP_NOMOVE | SWP_NOZORDER);
        gW.rotation->width = gW.rotation->height = side.width;
        gW.rotation->rotorKind = kTurnDial;
        gW.rotation->knobSize = side.height;
        lstrcpynA(gW.rotation->name, "Rotation", sizeof gW.rotation->name);
        // The round edit gets the page font only if it was created.
        if (CreateRoundEdit(gW.rotation, dialog::RotationFieldWidth(side.width))) SetRoundEditFont(gW.rotation, gPageFont);
    }
    gW.background = SetupSwatch(page, IDC_BACK_SWATCH, IDC_BACK_CAPTION, "Fill background color");
    if (gPreview) {
        // Leaves exactly one marker; index 0 is the centre crosshair everywhere in this file.
        gPreview->markers.assign(1, TPreviewMarker{});
        gPreview->markers[0].style = 0;
        AddToolTip(gPreview->wnd,
                   "Use left mouse button to shift preview area. And right mouse button to setup a center of emitter",
                   nullptr);
    }
}

// Fills gW's Material slots; the background swatch is not among them, since it lives on the
// Geometry page.
void CreateMaterialPage(HWND page) {
    SetFont(page, IDC_USE_GLASS, gPageFont);
    SetupSpins(page, kMaterialSpins, gW.material, 9);
    gW.diffuse = SetupSwatch(page, IDC_DIFFUSE_SWATCH, IDC_DIFFUSE_CAPTION, "Diffuse color of material");
    gW.specular = SetupSwatch(page, IDC_SPECULAR_SWATCH, IDC_SPECULAR_CAPTION, "Specular color of material");
    gW.lightColor = SetupSwatch(page, IDC_LIGHT_SWATCH, IDC_LIGHT_CAPTION, "Color of light");
    AddToolTip(GetDlgItem(page, IDC_USE_GLASS), "Make material as glass", nullptr);
    gW.light = FindControl<TRotor>(page, IDC_LIGHT_ROTOR, kRotorClass);
    if (gW.light) {
        gW.light->rotorKind = kDirectionDial;
        lstrcpynA(gW.light->name, "Light direction", sizeof gW.light->name);
        AddToolTip(gW.light->wnd, "Direction on a light source", nullptr);
    }
}

void LoadGeometryValues(HWND page) {
    const FilterParameters& p = *gParams;
    ShowRenderMode(page);
    // The mask and direction values are 1-based, so a stored 0 shows no selection.
    SelectCombo(page, IDC_EFFECT_KIND, dialog::FlatEffectIndex(p.EfKn, p.PtrK));
    SelectCombo(page, IDC_MASK_KIND, p.MskK - 1);
    SelectCombo(page, IDC_GROW_DIRECT, p.GrwD - 1);
    SetPositionRotor(p.CtnX, p.CtnY);
    SetCentreFields();
    SetRadios(page);
    CheckDlgButton(page, IDC_CUT_ALPHA, p.AlpC ? BST_CHECKED : BST_UNCHECKED);
    if (gW.rotation) SetControlAngles(gW.rotation, p.RttX, 0.0f);
    LoadSpins(kGeometrySpins, gW.geometry, 17);
    SetSwatch(gW.background, p.BkCl);
    // Moves the preview's marker to the loaded centre.
    SyncCentreToPreview();
    // Runs last so enabling reflects every value just loaded.
    UpdateEmitterControls(page);
}

void LoadMaterialValues(HWND page) {
    const FilterParameters& p = *gParams;
    SetSwatch(gW.diffuse, p.Diff);
    SetSwatch(gW.specular, p.Spec);
    SetSwatch(gW.lightColor, p.LgCl);
    LoadSpins(kMaterialSpins, gW.material, 9);
    if (gW.light) SetControlAngles(gW.light, p.LgAl, p.LgBt);
    CheckDlgButton(page, IDC_USE_GLASS, p.UsGl ? BST_CHECKED : BST_UNCHECKED);
    // Must follow the check box update so the glass spins match UsGl.
    EnableGlassControls(page);
}

void LoadPage(HWND page) {
    // Nothing loads until the parameter record exists.
    if (!gParams) return;
    if (PageIndex(page) == kGeometry) LoadGeometryValues(page);
    else LoadMaterialValues(page);
}

// Clears the tab state's item rectangles and hover index, then moves the page to the top-left of
// the display area without changing its size.
void InitPage(HWND page, int index) {
    if (TabState* t = GetTabState()) {
        t->itemRects[0] = t->itemRects[1] = RECT{};
        t->hover = -1;
        SetWindowPos(page, nullptr, t->display.left, t->display.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // Stored before the controls are created, so PageIndex and the handlers see the page from the
    // start.
    gW.pages[index] = page;
    if (index == kGeometry) CreateGeometryPage(page);
    else CreateMaterialPage(page);
    gFittedPage[index] = page;
    // Runs after creation has set the page fonts, so captions are measured in the fonts they will
    // actually show.
    FitCaptions(page, gFittedFonts[index]);
    LoadPage(page);
}

// ---- Outcomes -----------------------------------------------------------------------
void GeometrySpinsChanged() {
    // Copies every geometry spin and the rotation angle back, whichever one changed.
    CopySpins(kGeometrySpins, gW.geometry, 17);
    if (gW.rotation) gParams->RttX = gW.rotation->angle1;
    EndGeometryChange();
}

// Only widgets that exist: the Material page may not have been opened yet.
void MaterialChanged() {
    FilterParameters& p = *gParams;
    // Also copies the Geometry page's background swatch, because IDC_BACK_SWATCH is routed here
    // too. geometryDirty is left unchanged.
    if (gW.background) p.BkCl = gW.background->color;
    if (gW.diffuse) p.Diff = gW.diffuse->color;
    if (gW.specular) p.Spec = gW.specular->color;
    if (gW.lightColor) p.LgCl = gW.lightColor->color;
    CopySpins(kMaterialSpins, gW.material, 9);
    if (gW.light) {
        p.LgAl = gW.light->angle1;
        p.LgBt = gW.light->angle2;
    }
    RerenderPreview();
}

// Escape in a centre field: the stored value again; a field that already
// shows it cancels the dialog.
void RestoreEditValue(HWND page, int id, float stored) {
    // Compares the field's text with the stored value formatted by the same CentreText.
    const std::string text = dialog::CentreText(stored);
    char now[32] = {};
    GetDlgItemTextA(page, id, now, sizeof now);
    if (text == now) {
        // 2 is the IDCANCEL result.
        if (gMainDialog) EndDialog(gMainDialog, 2);
        return;
    }
    SetDlgItemTextA(page, id, text.c_str());
}

void CentreFieldCommand(HWND page, int id, int code) {
    // A reference, so one path reads and writes either coordinate.
    float& stored = id == IDC_CENTRE_X ? gParams->CtnX : gParams->CtnY;
    if (code == kNotifyRestoreField) {
        RestoreEditValue(page, id, stored);
        return;
    }
    // Only EN_KILLFOCUS and the codes 13 and 1281 commit the text; other notifications, such as
    // EN_CHANGE while typing, are ignored.
    if (code != EN_KILLFOCUS && code != 13 && code != 1281) return;
    char text[17] = {};
    GetDlgItemTextA(page, id, text, sizeof text);
    float v;
    // When the typed value is not taken, only losing focus rewrites the field, so a commit from a
    // key leaves the field as typed.
    if (!dialog::TypedCentre(text, stored, &v)) {
        if (code == EN_KILLFOCUS) SetCentreFields();  // refused or clamped onto the value: show it
        return;
    }
    // Afterwards the fields are reformatted and the rotor and preview marker follow before the
    // geometry is rebuilt.
    stored = v;
    SetCentreFields();
    SetPositionRotor(gParams->CtnX, gParams->CtnY);
    SyncCentreToPreview();
    EndGeometryChange();
}

INT_PTR PageCommand(HWND page, int id, int code) {
    if (!gParams) return TRUE;
    // Forwarded to the main dialog from either page.
    if (id == IDC_RERENDER) {
        SendMessageA(gMainDialog, WM_COMMAND, IDC_RERENDER, 0);
        return TRUE;
    }
    // The Material page handles only its own ids; every other command returns TRUE without effect.
    if (PageIndex(page) == kMaterial) {
        switch (id) {
            case IDC_USE_GLASS:
                gParams->UsGl = Checked(page, id) ? 1 : 0;
                EnableGlassControls(page);
                MaterialChanged();
                return TRUE;
            // Each of these rebuilds the whole material from the widgets rather than just the
            // control that changed.
            case IDC_DIFFUSE_SWATCH: case IDC_SPECULAR_SWATCH: case IDC_LIGHT_SWATCH: case IDC_LIGHT_ROTOR:
            case 1246: case 1248: case 1250: case 1252: case 1254: case 1256: case 1258: case 1260: case 1263:
                MaterialChanged();
                return TRUE;
            default:
                return TRUE;
        }
    }
    switch (id) {
        // Each of these ids, and the rotation dial, copies all geometry spins and the rotation
        // angle back through GeometrySpinsChanged.
        case 1003: case 1018: case 2959: case 2960: case 2961: case 2962: case 2963: case 2964: case 2965:
        case 2966: case 2967: case 2968: case 2969: case 2970: case 2971: case 2973: case 2974:
        case IDC_ROTATION_ROTOR:
            GeometrySpinsChanged();
            return TRUE;
        case IDC_RADIO_PATH: case IDC_RADIO_SELECTION: case IDC_RADIO_PATTERN:
            gParams->EmTp = id == IDC_RADIO_PATH ? 0 : id == IDC_RADIO_SELECTION ? 1 : 2;
            SetRadios(page);
            UpdateEmitterControls(page);
            EndGeometryChange();
            return TRUE;
        case IDC_CUT_ALPHA:
            // Cutting by alpha changes whether the background swatch is enabled, so the emitter
            // controls are updated. The preview renders again but geometryDirty is not set.
            gParams->AlpC = Checked(page, id) ? 1 : 0;
            UpdateEmitterControls(page);
            RerenderPreview();
            return TRUE;
        case IDC_MASK_KIND: case IDC_GROW_DIRECT: {
            // Commits only on CBN_SELENDOK, so browsing the open list changes nothing. Entry 0 is
            // stored as 1.
            if (code != CBN_SELENDOK) return TRUE;
            const int sel = ComboSelection(page, id);
            if (sel < 0) return TRUE;
            (id == IDC_MASK_KIND ? gParams->MskK : gParams->GrwD) = uint8_t(sel + 1);
            EndGeometryChange();
            return TRUE;
        }
        case IDC_RENDER_MODE:
            if (code == CBN_SELENDOK && ComboSelection(page, id) >= 0) {
                // The current RndM is passed along so the added curved entry can map back. The
                // list is rebuilt afterwards because that entry may appear or disappear.
                gParams->RndM = dialog::RenderModeOfEntry(ComboSelection(page, id), gParams->RndM);
                ShowRenderMode(page);
                RerenderPreview();
            }
            return TRUE;
        case IDC_EFFECT_KIND:
            if (code == CBN_SELENDOK && ComboSelection(page, id) >= 0) {
                // Splits the list index back into EfKn and PtrK, which can change the enabling of
                // many controls.
                dialog::EffectFromIndex(ComboSelection(page, id), &gParams->EfKn, &gParams->PtrK);
                UpdateEmitterControls(page);
                EndGeometryChange();
            }
            return TRUE;
        case IDC_CENTRE_X: case IDC_CENTRE_Y:
            CentreFieldCommand(page, id, code);
            return TRUE;
        case IDC_POSITION_ROTOR:
            // Reads the rotor back into centre coordinates, the reverse of SetPositionRotor.
            if (gW.position) {
                float x, y;
                LightAnglesToPoint(gW.position, &x, &y);
                gParams->CtnX = x;
                gParams->CtnY = y;
                SetCentreFields();
                SyncCentreToPreview();
                EndGeometryChange();
            }
            return TRUE;
        // The background swatch on the Geometry page shares MaterialChanged.
        case IDC_BACK_SWATCH:
            MaterialChanged();
            return TRUE;
        default:
            // Every command is reported as handled.
            return TRUE;
    }
}

// Either page's WM_DESTROY calls this. Pointers are nulled after release, so a second call
// releases nothing and only sets geometryDirty again.
void FreeCachedGeometry() {
    if (!gParams) return;
    // Size 0 with MEM_RELEASE frees each whole VirtualAlloc block; both pointers go through void*
    // so one loop handles them.
    for (void* p : {static_cast<void*>(gParams->cachedTriangles), static_cast<void*>(gParams->cachedPoints)})
        if (p) VirtualFree(p, 0, MEM_RELEASE);
    gParams->cachedTriangles = nullptr;
    gParams->cachedPoints = nullptr;
    gParams->geometryDirty = 1;
}

INT_PTR PageMessage(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            if (gParams) gParams->geometryDirty = 1;
            // An lParam other than kMaterial opens the Geometry page.
            InitPage(page, int(lp) == kMaterial ? kMaterial : kGeometry);
            // Only a page holding the font list fills it.
            if (HWND fonts = GetDlgItem(page, IDC_FONT_LIST)) {
                FillFontList(fonts, gFontList);
                // The selection field too (Wine sizes it by its font alone).
                SendMessageA(fonts, CB_SETITEMHEIGHT, WPARAM(-1), kFontItemHeight);
            }
            return TRUE;
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            if (m->CtlID != IDC_FONT_LIST) return FALSE;
            // Items are never shorter than kFontItemHeight, but can be taller if the system asks
            // for more.
            m->itemHeight = std::max<UINT>(m->itemHeight, kFontItemHeight);
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (d->CtlID != IDC_FONT_LIST) return FALSE;
            DrawFontItem(d->hwndItem, d, gFontList);
            return TRUE;
        }
        case WM_DESTROY:
            FreeCachedGeometry();
            // Only the page holding the list clears it.
            if (GetDlgItem(page, IDC_FONT_LIST)) ClearFontList(gFontList);
            // PageIndex still works here because gW.pages is nulled only below.
            if (PageIndex(page) == kGeometry) {
                std::fill(std::begin(gW.geometry), std::end(gW.geometry), nullptr);
                gW.position = gW.rotation = nullptr;
                gW.background = nullptr;
                gW.pages[kGeometry] = nullptr;
            } else {
                std::fill(std::begin(gW.material), std::end(gW.material), nullptr);
                gW.light = nullptr;
                gW.diffuse = gW.specular = gW.lightColor = nullptr;
                gW.pages[kMaterial] = nullptr;
            }
            return TRUE;
        case WM_NCDESTROY: {
            // The page's controls are gone: their fitted fonts may go too.
            std::vector<HFONT>& made = gFittedFonts[page == gFittedPage[kMaterial] ? kMaterial : kGeometry];
            for (HFONT f : made) DeleteObject(f);
            made.clear();
            // FALSE lets default processing continue.
            return FALSE;
        }
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return DialogControlColour(msg, wp);
        case WM_COMMAND:
            // LOWORD is the control id and HIWORD is the notification code.
            return PageCommand(page, LOWORD(wp), HIWORD(wp));
        default:
            return FALSE;
    }
}

}  // namespace

// No exception crosses the callback boundary; any exception reports the message as unhandled.
INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        return PageMessage(page, msg, wp, lp);
    } catch (...) {
        return FALSE;
    }
}

// Reloads only the tab's current page from gParams and repaints it with erase; the window argument
// is ignored.
void RefreshPageValues(HWND) {
    TabState* t = GetTabState();
    if (!t || !t->current) return;
    LoadPage(t->current);
    InvalidateRect(t->current, nullptr, TRUE);
}

void SyncCentreToPreview() {
    // Needs the marker created by CreateGeometryPage.
    if (!gPreview || gPreview->markers.empty() || !gParams) return;
    gPreview->markers[0].x = gParams->CtnX;
    gPreview->markers[0].y = gParams->CtnY;
    // Shown for the single figures only, whichever page is up: a preset
    // applied on the Material page may change the kind.
    gPreview->markers[0].visible = gParams->EfKn == 3;
    if (gPreview->wnd) InvalidateRect(gPreview->wnd, nullptr, FALSE);
}

void OnCentreMoved(int code, float x, float y) {
    // Only code 0 commits. The preview marker is not moved here; the fields and rotor follow the
    // new centre.
    if (code != 0 || !gParams) return;
    gParams->CtnX = x;
    gParams->CtnY = y;
    SetCentreFields();
    SetCentreRotor(x, y);
}

void SetCentreRotor(float x, float y) {
    // Does nothing while the dialog is closed. It marks the geometry stale without rendering
    // again.
    if (!gDialogOpen || !gParams) return;
    SetPositionRotor(x, y);
    gParams->geometryDirty = 1;
}

}  // namespace frostel
