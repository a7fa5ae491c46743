/*
 * Runs the preset panel beside the main dialog: two owner-drawn list boxes, factory and user, list
 * the preset files and sub-folders found under gPresetRoot, and Save and Delete buttons act on the
 * user list. Selecting an entry loads that preset into gParams, or the defaults for the factory
 * list's first entry, and TellMainDialog then makes the main dialog reload its pages and redraw.
 * Double-clicking a folder entry moves that list into the folder and fills it again. The panel's
 * window handles, glyphs and per-list sub-folders live in gPanel, which CreatePresetPanel resets
 * and WM_DESTROY clears.
 */
#include "PresetPanel.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DialogWin.h"
#include "Effect.h"
#include "FolderArt.h"
#include "Plugin.h"
#include "PresetFiles.h"
#include "PresetFormat.h"
#include "PresetIds.h"
#include "Scene.h"
#include "WidgetMath.h"
#include "win/BitmapResources.h"

namespace frostel {

namespace {

struct PanelState {
    HWND panel = nullptr;
    HWND main = nullptr;
    HWND tips = nullptr;
    HBITMAP folder = nullptr, folderUp = nullptr;
    // Defaults used until CreatePresetPanel reads the size of the bitmap it loaded.
    int glyphWidth = 16, glyphHeight = 14;
    // Indexed by int(PresetList); empty means the tree's root, and FillPresetList passes that fact
    // on.
    std::string subFolder[2];  // per list, relative to its tree
};
// Only one panel at a time: CreatePresetPanel resets this and WM_DESTROY clears it.
PanelState gPanel;
std::string gPresetRoot;

HINSTANCE OwnInstance() {
    HMODULE module = nullptr;
    // Finds the module holding this function, not the host's executable. UNCHANGED_REFCOUNT means
    // no FreeLibrary is owed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnInstance), &module);
    return module;
}

// The lists' sizes grow with the screen's dpi from their 96-dpi pixels.
double ListScale() { return std::max(1.0, widgets::gScreenDpi / 96.0); }
// Converts 96-dpi pixels to the current screen dpi.
int Scaled(int pixels) { return widgets::ScaleForDpi(pixels, widgets::gScreenDpi); }

// The folder glyphs: the module's at 96 dpi, drawn to scale above it.
HBITMAP FolderBitmap(HINSTANCE instance, bool up) {
    // ListScale never goes below 1.0, so at 96 dpi or less the module's own bitmaps are used. At
    // 144 dpi the glyphs are drawn at scale 1.5.
    if (ListScale() == 1.0)
        return LoadBitmapA(instance, MAKEINTRESOURCEA(up ? IDB_PRESET_FOLDER_UP : IDB_PRESET_FOLDER));
    return hostutil::BitmapFromPixels(FolderGlyph(up, ListScale()));
}

int ListId(PresetList list) { return list == PresetList::Factory ? IDC_FACTORY_LIST : IDC_USER_LIST; }
int PathId(PresetList list) { return list == PresetList::Factory ? IDC_FACTORY_PATH : IDC_USER_PATH; }
// Returns a reference so EnterSubFolder can change the path in place.
std::string& SubFolder(PresetList list) { return gPanel.subFolder[int(list)]; }

std::string ItemText(HWND list, int index) {
    // The length excludes the terminator, so the buffer gets one more byte and resize trims it
    // off. An error gives an empty string.
    const LRESULT n = SendMessageA(list, LB_GETTEXTLEN, WPARAM(index), 0);
    if (n == LB_ERR || n < 0) return {};
    std::string text(size_t(n) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(size_t(n));
    return text;
}

int Selection(HWND list) { return int(SendMessageA(list, LB_GETCURSEL, 0, 0)); }

// Closes a valid search handle exactly once; copying is deleted so no second FindClose can happen.
class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

std::vector<FolderEntry> ListFolder(const std::string& folder) {
    std::vector<FolderEntry> out;
    std::string pattern = folder;
    // Adds a separator unless the path is empty or already ends in one: "C:\Presets" becomes
    // "C:\Presets\*". An empty folder searches "*" in the current directory.
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    // A pattern too long yields an empty list instead of a failing search.
    if (pattern.size() > kMaxPath) return out;
    WIN32_FIND_DATAA d;
    FindHandle find(FindFirstFileA(pattern.c_str(), &d));
    if (find.get() == INVALID_HANDLE_VALUE) return out;
    do {
        // Entries are kept unfiltered; FillPresetList hands them to PresetListEntries.
        out.push_back({d.cFileName, (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                       (d.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) != 0,
                       (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileA(find.get(), &d));
    return out;
}

void Alert(const char* text, const char* caption) {
    // Owned by the main dialog when one is known, otherwise by the panel.
    MessageBoxA(gPanel.main ? gPanel.main : gPanel.panel, text, caption, MB_ICONHAND);
}

// The main dialog redraws and reloads its pages.
void TellMainDialog() {
    // The geometry is marked stale even when there is no main dialog to tell.
    if (gParams) gParams->geometryDirty = 1;
    if (!gPanel.main) return;
    SyncCentreToPreview();
    RefreshPageValues(gPanel.main);
    // The marker is synced and the pages reloaded before the main dialog gets IDC_PRESET_APPLIED.
    SendMessageA(gPanel.main, WM_COMMAND, MAKEWPARAM(IDC_PRESET_APPLIED, 0), 0);
}

void ApplyDefaults() {
    if (gParams == nullptr) return;
    // The cached bump texture is ours: free it before the record forgets it.
    FreeSceneCache();
    // Followed by ResolveEmitterType, the same step LoadPreset takes after reading a file.
    ApplyParameterDefaults(*gParams);
    ResolveEmitterType(*gParams);
    TellMainDialog();
}

int PanelItemHeight() {
    // Used when there is no panel font. Otherwise the font's line height comes from a screen DC.
    int line = 13;
    if (gPanelFont) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, gPanelFont);
        TEXTMETRICA tm{};
        if (GetTextMetricsA(dc, &tm)) line = tm.tmHeight;
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    // For example, a 14-pixel glyph with a 16-pixel line gives max(16, 19) = 19.
    return std::max(gPanel.glyphHeight + 2, line + 3);
}

void AddTip(HWND panel, int id, const char* text) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // uId holds the control's window, and subclassing lets the tooltip see that control's mouse
    // messages itself.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = panel;
    ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(panel, id));
    // TOOLINFOA's text field is not const; the texts passed in are literals.
    ti.lpszText = const_cast<char*>(text);
    SendMessageA(gPanel.tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

// Both lists and their folder strips in the panel font; items as tall as its
// line (and the folder glyph) need.
void ApplyPanelFont(HWND panel) {
    if (!gPanelFont) return;
    // Returns early without a panel font, leaving both lists at their template item height.
    for (const int id : {IDC_FACTORY_LIST, IDC_USER_LIST, IDC_FACTORY_PATH, IDC_USER_PATH})
        SendDlgItemMessageA(panel, id, WM_SETFONT, reinterpret_cast<WPARAM>(gPanelFont), FALSE);
    const int h = PanelItemHeight();
    // wParam 0 sets the one height shared by every item of a list box with fixed-height items.
    for (const int id : {IDC_FACTORY_LIST, IDC_USER_LIST}) SendDlgItemMessageA(panel, id, LB_SETITEMHEIGHT, 0, h);
}

void InitPresetPanelTips(HWND panel) {
    // Owned by the panel and destroyed on its WM_DESTROY.
    gPanel.tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, panel, nullptr, OwnInstance(), nullptr);
    if (gPanel.tips) {
        AddTip(panel, IDC_FACTORY_LIST, "Click to apply factory created settings");
        AddTip(panel, IDC_USER_LIST, "Click to apply previously saved settings");
        AddTip(panel, IDC_SAVE_PRESET, "Save current settings");
        AddTip(panel, IDC_DELETE_PRESET, "Delete a selected preset");
    }
    // Both lists are filled even when the tooltip window could not be made.
    FillPresetList(panel, PresetList::Factory);
    FillPresetList(panel, PresetList::User);
}

void DrawItem(const DRAWITEMSTRUCT& d) {
    // An itemID of -1 means the list has no items, so there is nothing to draw.
    if (d.itemID == UINT(-1)) return;
    HDC dc = d.hDC;
    RECT r = d.rcItem;
    const bool selected = (d.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Focus is drawn as a black outline; the null brush keeps the fill just painted.
    if (d.itemState & ODS_FOCUS) {
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // A null oldFont means nothing was selected and there is nothing to restore.
    HGDIOBJ oldFont = gPanelFont ? SelectObject(dc, gPanelFont) : nullptr;
    const std::string text = ItemText(d.hwndItem, int(d.itemID));
    int x = r.left + Scaled(3);
    // Folder entries get the glyph, centred vertically, and their text starts past it. With a
    // 19-pixel item and a 14-pixel glyph, the glyph's top is 2 pixels down.
    if (IsFolderEntry(text)) {
        // The parent entry ".." gets the up-folder glyph.
        HBITMAP glyph = FolderOfEntry(text) == ".." ? gPanel.folderUp : gPanel.folder;
        const int w = gPanel.glyphWidth, h = gPanel.glyphHeight;
        if (glyph) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, glyph);
            BitBlt(dc, r.left + Scaled(2), r.top + (r.bottom - r.top - h) / 2, w, h, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        x = r.left + Scaled(23);
    }
    // Every entry's text goes through FolderOfEntry before drawing, folder or not.
    const std::string shown = FolderOfEntry(text);
    RECT t{x, r.top, r.right, r.bottom};
    DrawTextA(dc, shown.c_str(), int(shown.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (oldFont) SelectObject(dc, oldFont);
}

void OnSelect(HWND panel, PresetList list) {
    HWND box = GetDlgItem(panel, ListId(list));
    const int index = Selection(box);
    if (index == LB_ERR) return;
    const std::string entry = ItemText(box, index);
    // The factory list's first row, when it is the defaults entry, applies defaults instead of
    // reading a file.
    if (list == PresetList::Factory && index == 0 && entry == kDefaultEntry) {
        ApplyDefaults();
        return;
    }
    // A user-list selection updates the Delete button even when it lands on a folder.
    if (list == PresetList::User) UpdatePresetButtons(panel);
    if (IsFolderEntry(entry)) return;
    // The main dialog is disabled while the file loads and enabled again whatever the result; only
    // a successful load notifies it.
    if (gPanel.main) EnableWindow(gPanel.main, FALSE);
    const bool loaded = LoadPreset(panel, entry, list);
    if (gPanel.main) EnableWindow(gPanel.main, TRUE);
    if (loaded) TellMainDialog();
}

void OnDoubleClick(HWND panel, PresetList list) {
    HWND box = GetDlgItem(panel, ListId(list));
    const int index = Selection(box);
    if (index == LB_ERR) return;
    const std::string entry = ItemText(box, index);
    if (!IsFolderEntry(entry)) return;
    // EnterSubFolder changes the list's sub-folder in place. On false the alert shows and the list
    // is left as it was.
    if (!EnterSubFolder(SubFolder(list), FolderOfEntry(entry))) {
        Alert("The folder path is too long.", "Preset Folder");
        return;
    }
    FillPresetList(panel, list);
    if (list == PresetList::User) UpdatePresetButtons(panel);
}

void OnDelete(HWND panel) {
    HWND box = GetDlgItem(panel, IDC_USER_LIST);
    const int index = Selection(box);
    // A disabled Delete button blocks the command, so a folder row can never be deleted from here.
    if (index == LB_ERR || !IsWindowEnabled(GetDlgItem(panel, IDC_DELETE_PRESET))) return;
    const std::string entry = ItemText(box, index);
    if (IsFolderEntry(entry)) return;
    if (!DeletePreset(panel, entry)) return;
    // Only this row is removed after the file is gone, without filling the list again.
    SendMessageA(box, LB_DELETESTRING, WPARAM(index), 0);
    UpdatePresetButtons(panel);
}

INT_PTR CALLBACK PresetPanelProc(HWND panel, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            gPanel.panel = panel;
            // Fonts and item heights are set before InitPresetPanelTips fills the lists.
            ApplyPanelFont(panel);
            InitPresetPanelTips(panel);
            UpdatePresetButtons(panel);
            return TRUE;
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            // Every owner-drawn item in the panel gets the same height, whatever its control.
            m->itemHeight = UINT(PanelItemHeight());
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (d->CtlID != IDC_FACTORY_LIST && d->CtlID != IDC_USER_LIST) return FALSE;
            DrawItem(*d);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wp), code = HIWORD(wp);
            // Any id other than the factory list maps to User, but it is used only for the two
            // list ids.
            const PresetList list = id == IDC_FACTORY_LIST ? PresetList::Factory : PresetList::User;
            if (id == IDC_FACTORY_LIST || id == IDC_USER_LIST) {
                if (code == LBN_SELCHANGE) OnSelect(panel, list);
                else if (code == LBN_DBLCLK) OnDoubleClick(panel, list);
            } else if (id == IDC_SAVE_PRESET && code == 0) {
                SavePreset(panel);
            } else if (id == IDC_DELETE_PRESET && code == 0) {
                OnDelete(panel);
            } else if (id == IDC_PRESET_APPLIED) {
                // Any notification with this id tells the main dialog again.
                TellMainDialog();
            }
            return TRUE;
        }
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // The dialog's grey and text colours; the lists keep the window colour of their items.
            if (gPanel.main) return DialogControlColour(msg, wp);
            return FALSE;
        case WM_DESTROY:
            if (gPanel.tips) DestroyWindow(gPanel.tips);
            if (gPanel.folder) DeleteObject(gPanel.folder);
            if (gPanel.folderUp) DeleteObject(gPanel.folderUp);
            // Resetting lets a later CreatePresetPanel start from empty state.
            gPanel = PanelState{};
            return FALSE;
        default:
            return FALSE;
    }
}

// The name dialog: Save only while the field holds text.
INT_PTR CALLBACK SaveNameProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            // lParam points at the caller's std::string; storing it in DWLP_USER lets IDOK write
            // the typed name back.
            SetWindowLongPtrA(dlg, DWLP_USER, lp);
            const auto* name = reinterpret_cast<const std::string*>(lp);
            // 255 characters fit the 256-byte buffer read on IDOK.
            SendDlgItemMessageA(dlg, IDC_PRESET_NAME, EM_LIMITTEXT, 255, 0);
            SetDlgItemTextA(dlg, IDC_PRESET_NAME, name->c_str());
            // OK starts disabled when no name is offered.
            EnableWindow(GetDlgItem(dlg, IDOK), !name->empty());
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wp) == IDC_PRESET_NAME && HIWORD(wp) == EN_CHANGE) {
                EnableWindow(GetDlgItem(dlg, IDOK), GetWindowTextLengthA(GetDlgItem(dlg, IDC_PRESET_NAME)) > 0);
            } else if (LOWORD(wp) == IDOK) {
                // The typed name overwrites the caller's string only on OK.
                auto* name = reinterpret_cast<std::string*>(GetWindowLongPtrA(dlg, DWLP_USER));
                char text[256] = {};
                GetDlgItemTextA(dlg, IDC_PRESET_NAME, text, sizeof text);
                *name = text;
                EndDialog(dlg, IDOK);
            } else if (LOWORD(wp) == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

// The name of the preset to write and its path, asked until the user settles
// on a usable name or cancels. An existing file is only overwritten on Yes.
bool ConfirmPresetOverwrite(HWND owner, std::string& name, std::string& path, bool& exists) {
    // Each pass shows the name dialog again with the last name entered. Only a valid path on a new
    // file, or Yes on an existing one, returns true.
    for (;;) {
        if (DialogBoxParamA(OwnInstance(), MAKEINTRESOURCEA(IDD_SAVE_PRESET), owner, SaveNameProc,
                            reinterpret_cast<LPARAM>(&name)) != IDOK)
            return false;
        // The extension is stripped before checking. CheckPresetName returns a message for an
        // unusable name and null otherwise.
        name = StripPresetExtension(name);
        if (const char* why = CheckPresetName(name)) {
            MessageBoxA(owner, why, "Save Preset Error", MB_ICONHAND);
            continue;
        }
        path = PresetFilePath(gPresetRoot, PresetList::User, SubFolder(PresetList::User), name);
        // An empty path means the name does not fit in this folder.
        if (path.empty()) {
            MessageBoxA(owner, "The name is too long for this folder.", "Save Preset Error", MB_ICONHAND);
            continue;
        }
        // exists stays true after Yes, so SavePreset does not add a second row.
        exists = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!exists) return true;
        switch (MessageBoxA(owner, "The file already exist!\n Do you want rewrite it?", "File Save Warning",
                            MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
            case IDYES: return true;
            // No asks for another name; Cancel or closing the box returns false.
            case IDNO: continue;
            default: return false;
        }
    }
}

}  // namespace

// Only sets the root; lists already filled keep their entries.
void SetPresetFolder(const std::string& folder) { gPresetRoot = folder; }

HWND CreatePresetPanel(HWND mainDialog) {
    HINSTANCE instance = OwnInstance();
    // The template is looked up in this module, not in the host.
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(IDD_PRESET_PANEL), MAKEINTRESOURCEA(5));  // RT_DIALOG
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const auto* tmpl = loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
    if (tmpl == nullptr) return nullptr;
    // Reset before creation, because WM_INITDIALOG runs inside CreateDialogIndirectParamA and
    // reads gPanel.
    gPanel = PanelState{};
    gPanel.main = mainDialog;
    gPanel.folder = FolderBitmap(instance, false);
    gPanel.folderUp = FolderBitmap(instance, true);
    BITMAP b{};
    // The glyph size is taken from the bitmap actually loaded, which changes with dpi.
    if (gPanel.folder && GetObjectA(gPanel.folder, sizeof b, &b)) {
        gPanel.glyphWidth = b.bmWidth;
        gPanel.glyphHeight = b.bmHeight;
    }
    HWND panel = CreateDialogIndirectParamA(instance, tmpl, mainDialog, PresetPanelProc, 0);
    // On failure the bitmaps are freed and the state reset; the caller gets null.
    if (panel == nullptr) {
        if (gPanel.folder) DeleteObject(gPanel.folder);
        if (gPanel.folderUp) DeleteObject(gPanel.folderUp);
        gPanel = PanelState{};
    }
    return panel;
}

void LayoutPresetPanel(HWND panel, int width, int height) {
    RECT pr;
    GetWindowRect(panel, &pr);
    MapWindowPoints(nullptr, GetParent(panel), reinterpret_cast<POINT*>(&pr), 2);
    // The panel's top is mapped into the parent's client coordinates, and the panel stretches to
    // the given height: height 600 with top 40 gives 560.
    const int panelHeight = height - pr.top;
    // When the panel is below the given height, nothing moves.
    if (panelHeight <= 0) return;
    (void)width;  // the panel keeps its template width
    SetWindowPos(panel, nullptr, 0, 0, pr.right - pr.left, panelHeight, SWP_NOMOVE | SWP_NOZORDER);
    auto rectOf = [panel](int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(panel, id), &r);
        MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const RECT group = rectOf(IDC_USER_GROUP);
    // The group box ends 9 pixels above the panel's bottom.
    const int groupBottom = panelHeight - 9;
    SetWindowPos(GetDlgItem(panel, IDC_USER_GROUP), nullptr, 0, 0, group.right - group.left, groupBottom - group.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    int buttonTop = groupBottom;
    for (const int id : {IDC_SAVE_PRESET, IDC_DELETE_PRESET}) {
        const RECT b = rectOf(id);
        // Each button's top sits 6 pixels above the group's bottom, so the last button's height
        // decides the list's bottom. With a 551 group bottom and a 23-pixel button, the top is
        // 522.
        buttonTop = groupBottom - 6 - (b.bottom - b.top);
        SetWindowPos(GetDlgItem(panel, id), nullptr, b.left, buttonTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    const RECT list = rectOf(IDC_USER_LIST);
    // The list ends 5 pixels above the buttons, 517 in that example.
    SetWindowPos(GetDlgItem(panel, IDC_USER_LIST), nullptr, 0, 0, list.right - list.left, buttonTop - 5 - list.top,
                 SWP_NOMOVE | SWP_NOZORDER);
}

void FillPresetList(HWND panel, PresetList list) {
    HWND box = GetDlgItem(panel, ListId(list));
    // The list is emptied before refilling; the path strip then shows the sub-folder, which is
    // empty at the root.
    SendMessageA(box, LB_RESETCONTENT, 0, 0);
    const std::string& sub = SubFolder(list);
    for (const std::string& entry :
         PresetListEntries(ListFolder(PresetListFolder(gPresetRoot, list, sub)), list, sub.empty()))
        SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SetDlgItemTextA(panel, PathId(list), sub.c_str());
}

bool LoadPreset(HWND, const std::string& name, PresetList list) {
    if (gParams == nullptr) return false;
    const std::string path = PresetFilePath(gPresetRoot, list, SubFolder(list), name);
    // Returns false without a record, on a path too long, or when the file cannot be read. The
    // caller notifies the main dialog.
    if (path.empty() || !LoadPresetFile(path, *gParams)) return false;
    ResolveEmitterType(*gParams);
    gParams->geometryDirty = 1;
    return true;
}

void SavePreset(HWND panel) {
    if (gParams == nullptr) return;
    HWND owner = gPanel.main ? gPanel.main : panel;
    std::string name, path;
    bool exists = false;
    if (!ConfirmPresetOverwrite(owner, name, path, exists)) return;
    HWND box = GetDlgItem(panel, IDC_USER_LIST);
    // The selection is cleared and the Delete button updated, so Delete is off until a row is
    // chosen again.
    SendMessageA(box, LB_SETCURSEL, WPARAM(-1), 0);
    UpdatePresetButtons(panel);
    // The user tree may not exist yet; a sub-folder was entered, so it exists.
    CreateDirectoryA(gPresetRoot.c_str(), nullptr);
    // The results are ignored; a folder that already exists is fine.
    CreateDirectoryA((gPresetRoot + "User").c_str(), nullptr);
    if (!SavePresetFile(path, *gParams)) {
        MessageBoxA(owner, "Cannot Save File!", "Save Preset Error", MB_ICONHAND);
        return;
    }
    // Only a new file adds a row, so overwriting leaves the list as it is.
    if (!exists) SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

bool DeletePreset(HWND, const std::string& name) {
    const std::string path = PresetFilePath(gPresetRoot, PresetList::User, SubFolder(PresetList::User), name);
    // An empty path and a failed deletion both end in the alert.
    if (!path.empty() && DeleteFileA(path.c_str())) return true;
    Alert("Cannot Delete File!", "Delete Preset Error");
    return false;
}

void UpdatePresetButtons(HWND panel) {
    HWND box = GetDlgItem(panel, IDC_USER_LIST);
    const int index = Selection(box);
    // Delete is enabled only while a row that is not a folder is selected.
    const bool preset = index != LB_ERR && !IsFolderEntry(ItemText(box, index));
    EnableWindow(GetDlgItem(panel, IDC_DELETE_PRESET), preset);
}

}  // namespace frostel
