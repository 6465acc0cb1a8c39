/*
 * Shows the small status windows of a script: one SplashText window, and ten numbered slots each
 * for Progress and SplashImage. SplashWindowCommand picks the slot from the first argument, then
 * destroys, shows, rebuilds or updates it; a rebuild goes through ParseSplashOptions and
 * CreateSlotWindow, an update through UpdateSlot. Window messages come back through SplashMessage,
 * which finds the slot by its window handle and lays out or paints it. The slots own their fonts,
 * brush and picture, while the SplashText font is shared and kept. Attach must run before a window
 * is made, since it installs both the message handler and the cleanup at process end.
 */
#include "commands/splash_windows.h"

#include "commands/command_routines.h"

#include <windows.h>
#include <commctrl.h>
#include <ocidl.h>
#include <olectl.h>

#include <cwchar>
#include <cwctype>
#include <string>

#include "base/messages.h"
#include "commands/modal_dialog.h"
#include "core/error_report.h"
#include "core/exit.h"
#include "base/parse_color.h"
#include "core/script_context.h"
#include "events/message_pump.h"
#include "exec/prepare_args.h"
#include "gui/main_window.h"
#include "gui/tray_icon.h"
#include "loader/script_line.h"
#include "values/number_text.h"

namespace {

// Both the SplashText window and the slot windows are created with this class.
constexpr wchar_t SplashClass[] = L"Zorbin2";
constexpr int MaxSplashWindows = 10;
constexpr int DefaultSplashWidth = 200;
constexpr int DefaultProgressWidth = 300;
constexpr int DefaultBarHeight = 20;
constexpr int BarId = 2000, MainTextId = 2001, SubTextId = 2002;
constexpr int SemiBold = 600;

// ---- the SplashText window ----

HWND g_splashText = nullptr;
// Created on first use and kept across SplashText windows; DestroyAllStep deletes it.
HFONT g_splashFont = nullptr;

// The result is negative, which CreateFontW reads as a character height rather than a cell height.
// At 96 dots per inch 12 points give -16. Without a screen DC 96 is assumed.
int PointsToPixels(int points) {
    HDC screen = GetDC(nullptr);
    const int pixels = -MulDiv(points, screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96, 72);
    if (screen) ReleaseDC(nullptr, screen);
    return pixels;
}

std::wstring DefaultGuiFontFace() {
    LOGFONTW font = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    return font.lfFaceName;
}

// lfHeight may be negative, so its magnitude is returned; MakeFont expects a positive size.
int DefaultGuiFontHeight() {
    LOGFONTW font = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
}

// Being called at all means that the face exists. Returning 0 stops the enumeration after the
// first hit.
int CALLBACK NoteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FontInstalled(const wchar_t* face) {
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    LOGFONTW wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name
    // stays terminated even when it is cut.
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    EnumFontFamiliesExW(screen, &wanted, NoteFontFound, LPARAM(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The face is looked up once and the font reused. Segoe UI is taken at 11 points, the default GUI
// face at 12. The caller must not delete the result.
HFONT SplashTextFont() {
    if (!g_splashFont) {
        const bool segoe = FontInstalled(L"Segoe UI");
        const std::wstring face = segoe ? L"Segoe UI" : DefaultGuiFontFace();
        g_splashFont = CreateFontW(PointsToPixels(segoe ? 11 : 12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    }
    return g_splashFont;
}

// The primary monitor's area without the taskbar; windows are centred in it.
RECT WorkArea() {
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// IsWindow covers a window that has already gone by other means. The font is left alone for the
// next SplashText.
void DestroySplashText() {
    if (g_splashText && IsWindow(g_splashText)) DestroyWindow(g_splashText);
    g_splashText = nullptr;
}

// ---- Progress and SplashImage windows ----

struct SplashSlot {
    // Null marks a slot with no window. The three controls below are its children and go with it.
    HWND Window = nullptr;
    HWND Bar = nullptr;
    HWND MainText = nullptr;
    HWND SubText = nullptr;
    // The fonts, the brush and the picture reference belong to the slot. Windows do not free them,
    // so DestroySlot has to.
    HFONT MainFont = nullptr;
    HFONT SubFont = nullptr;  // none: the default GUI font
    HBRUSH Brush = nullptr;
    IPicture* Picture = nullptr;
    // DefaultColor means that no colour was asked for; for the window colour it also means that
    // Brush is null.
    COLORREF WindowColor = DefaultColor;
    COLORREF TextColor = DefaultColor;
    int BarPos = 0;
    int ClientWidth = 0, ClientHeight = 0;
    int MarginX = 0, MarginY = 0;
    int BarHeight = 0;  // or the image's height
    int ImageWidth = 0;
};

SplashSlot g_progress[MaxSplashWindows];
SplashSlot g_images[MaxSplashWindows];

// The window goes first because its controls use the fonts and its painting uses the brush and
// picture. Resetting the slot at the end clears the handles, so a second call finds nothing to
// free.
void DestroySlot(SplashSlot& slot) {
    if (slot.Window && IsWindow(slot.Window)) DestroyWindow(slot.Window);
    if (slot.MainFont) DeleteObject(slot.MainFont);
    if (slot.SubFont) DeleteObject(slot.SubFont);
    if (slot.Brush) DeleteObject(slot.Brush);
    if (slot.Picture) slot.Picture->Release();
    slot = SplashSlot();
}

// Returns null for the SplashText window, and for a slot window still inside CreateWindowExW,
// whose handle is not stored yet.
SplashSlot* SlotOfWindow(HWND window) {
    for (SplashSlot* table : {g_progress, g_images})
        for (int i = 0; i < MaxSplashWindows; ++i)
            if (table[i].Window == window) return &table[i];
    return nullptr;
}

// Measures the control's text wrapped to width, in the font it is drawn with. Empty text gives 0,
// which the layout takes as a sign to leave out the part and its margin.
int TextHeight(HWND control, HFONT font, int width) {
    const int length = GetWindowTextLengthW(control);
    if (length == 0) return 0;
    std::wstring text(size_t(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    HDC dc = GetDC(control);
    // The fallback must match CreateStatic's, or the measured height would belong to another font.
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    RECT rect = {0, 0, width, 0};
    // DT_CALCRECT draws nothing and extends rect.bottom to the wrapped height. DT_NOPREFIX counts
    // an ampersand as a plain character, as SS_NOPREFIX does in the control.
    DrawTextW(dc, text.c_str(), length, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return rect.bottom;
}

// Main text, then the bar or the image, then the sub text, inside the margins.
void LayOutSlot(SplashSlot& slot) {
    RECT client;
    GetClientRect(slot.Window, &client);
    // With margins of 5, a main text 20 high and a bar 20 high, the text sits at 5, the bar at 30
    // and the sub text starts at 55.
    const int inner = client.right - 2 * slot.MarginX;
    int y = slot.MarginY;
    if (slot.MainText) {
        const int height = TextHeight(slot.MainText, slot.MainFont, inner);
        MoveWindow(slot.MainText, slot.MarginX, y, inner, height, TRUE);
        if (height) y += height + slot.MarginY;
    }
    if (slot.Bar) {
        MoveWindow(slot.Bar, slot.MarginX, y, inner, slot.BarHeight, TRUE);
        y += slot.BarHeight + slot.MarginY;
    } else if (slot.Picture) {
        y += slot.BarHeight + slot.MarginY;
    }
    if (slot.SubText) {
        // The sub text takes what is left above the bottom margin; in a window made too small that
        // is negative and becomes 0.
        const int height = client.bottom - y - slot.MarginY;
        MoveWindow(slot.SubText, slot.MarginX, y, inner, height > 0 ? height : 0, TRUE);
    }
    // The image is painted on the window itself and not held by a control, so a new layout has to
    // force a repaint.
    InvalidateRect(slot.Window, nullptr, TRUE);
}

// Follows the first steps of LayOutSlot to find where the image starts. The two must stay in step,
// or the image would overlap the texts.
int ImageTop(const SplashSlot& slot) {
    RECT client;
    GetClientRect(slot.Window, &client);
    int y = slot.MarginY;
    if (slot.MainText) {
        const int height = TextHeight(slot.MainText, slot.MainFont, client.right - 2 * slot.MarginX);
        if (height) y += height + slot.MarginY;
    }
    return y;
}

// True means that the message was dealt with and result holds the answer; false leaves it to the
// caller.
bool SplashMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    SplashSlot* slot = SlotOfWindow(window);
    if (!slot) return false;
    switch (message) {
        case WM_SIZE:
            // A minimised window has no useful client area to lay out.
            if (wParam != SIZE_MINIMIZED) LayOutSlot(*slot);
            *result = 0;
            return true;
        case WM_ERASEBKGND: {
            // No brush was made for the default colour, so the background is left to the caller.
            if (slot->WindowColor == DefaultColor) return false;
            RECT client;
            GetClientRect(window, &client);
            FillRect(HDC(wParam), &client, slot->Brush);
            *result = 1;
            return true;
        }
        case WM_PAINT: {
            // Must be tested before BeginPaint, which would validate the window and leave nothing
            // for the caller to paint.
            if (!slot->Picture) return false;
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            // The picture reports its size in HIMETRIC units, while the target rectangle passed to
            // Render is in pixels.
            OLE_XSIZE_HIMETRIC width = 0;
            OLE_YSIZE_HIMETRIC height = 0;
            slot->Picture->get_Width(&width);
            slot->Picture->get_Height(&height);
            // Picture coordinates run from the bottom up.
            slot->Picture->Render(dc, slot->MarginX, ImageTop(*slot), slot->ImageWidth, slot->BarHeight, 0, height,
                                  width, -height, nullptr);
            EndPaint(window, &paint);
            *result = 0;
            return true;
        }
        // Sent by the text controls before they draw. The background colour fills behind the
        // letters and the returned brush fills the rest, so the two have to agree. The brush stays
        // owned by the slot or the system.
        case WM_CTLCOLORSTATIC: {
            HDC dc = HDC(wParam);
            if (slot->TextColor != DefaultColor) SetTextColor(dc, slot->TextColor);
            if (slot->WindowColor == DefaultColor) {
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                *result = LRESULT(GetSysColorBrush(COLOR_BTNFACE));
            } else {
                SetBkColor(dc, slot->WindowColor);
                *result = LRESULT(slot->Brush);
            }
            (void)lParam;
            return true;
        }
    }
    return false;
}

// Runs at process end. The SplashText window is destroyed before its font is deleted, because its
// label still uses it.
void DestroyAllStep(int) {
    DestroySplashText();
    for (SplashSlot* table : {g_progress, g_images})
        for (int i = 0; i < MaxSplashWindows; ++i) DestroySlot(table[i]);
    if (g_splashFont) DeleteObject(g_splashFont);
    g_splashFont = nullptr;
}

// May be called before each window; the flag keeps the handler and the cleanup step from being
// registered twice.
void Attach() {
    static bool attached = false;
    if (attached) return;
    attached = true;
    SetSplashWindowHandler(SplashMessage);
    AddEndProcessStep(EndStage::CleanupSplashProgress, DestroyAllStep);
}

// ---- options of Progress and SplashImage ----

struct SplashOptions {
    bool NotTopmost = false, Hidden = false, OwnTaskbarButton = false;
    int Border = -1;     // -1 normal caption; 0 none; 1 thin; 2 dialog frame
    int Movable = -1;    // -1 not movable; 0 movable; 1 resizable; 2 with system menu
    bool SubCentred = true, MainCentred = true;
    COLORREF BarColor = DefaultColor, TextColor = DefaultColor, WindowColor = DefaultColor;
    // A size of 0 and a weight of -1 mean not given. Weight 0 is a value of its own, so it cannot
    // serve as the mark.
    int MainSize = 0, SubSize = 0, MainWeight = -1, SubWeight = -1;
    // INT32_MIN marks a number that was not given, so 0 and negative values stay usable; -1, for
    // example, has its own meaning for the image size.
    int Width = INT32_MIN, Height = INT32_MIN, X = INT32_MIN, Y = INT32_MIN;
    int BarPos = INT32_MIN, RangeLow = 0, RangeHigh = 100;
    int BarHeight = INT32_MIN, ImageWidth = INT32_MIN, MarginX = INT32_MIN, MarginY = INT32_MIN;
};

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
    return _wcsnicmp(text, prefix, wcslen(prefix)) == 0;
}

int NumberAt(const wchar_t* text) { return int(TextToInteger(text)); }

// Splits the text at spaces and tabs and chooses by the first letter in either case. "B2 W300"
// sets Border to 2 and Width to 300. A later word overrides an earlier one, and an unknown letter
// is passed over.
SplashOptions ParseSplashOptions(const std::wstring& text) {
    SplashOptions options;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) ++at;
        size_t end = at;
        while (end < text.size() && text[end] != L' ' && text[end] != L'\t') ++end;
        // Reached when only blanks were left at the end.
        if (end == at) break;
        const std::wstring word = text.substr(at, end - at);
        at = end;
        const wchar_t* w = word.c_str();
        const wchar_t first = wchar_t(towupper(w[0]));
        // For a one-letter word w[1] is the terminator, so second is 0 and matches none of the
        // letters below.
        const wchar_t second = wchar_t(towupper(w[1]));
        switch (first) {
            case L'A': options.NotTopmost = true; break;
            // "B1" gives 1 and "B2" gives 2; a plain "B" or any other ending gives 0, no border.
            case L'B': options.Border = w[1] == L'1' ? 1 : w[1] == L'2' ? 2 : 0; break;
            case L'C':
                if (second == L'B') options.BarColor = ParseColor(w + 2);
                else if (second == L'T') options.TextColor = ParseColor(w + 2);
                else if (second == L'W') options.WindowColor = ParseColor(w + 2);
                else {
                    // "C01" sets the sub text to the left and centres the main text. "C0" changes
                    // the sub text alone, since there is no second digit.
                    if (w[1]) options.SubCentred = w[1] != L'0';
                    if (w[1] && w[2]) options.MainCentred = w[2] != L'0';
                }
                break;
            case L'F':
                if (second == L'M') options.MainSize = NumberAt(w + 2);
                else if (second == L'S') options.SubSize = NumberAt(w + 2);
                break;
            case L'H':
                // Tested before the number, because "Hide" would otherwise be taken as a height.
                if (StartsWithNoCase(w, L"Hide")) options.Hidden = true;
                else options.Height = NumberAt(w + 1);
                break;
            // A plain "M" gives 0, movable, which differs from the default -1, where the window is
            // disabled.
            case L'M': options.Movable = w[1] == L'1' ? 1 : w[1] == L'2' ? 2 : 0; break;
            case L'P': options.BarPos = NumberAt(w + 1); break;
            case L'R': {
                // low-high; the low end may itself be negative.
                const wchar_t* range = w + 1;
                // The search skips a leading minus. In "R-10-50" it finds the second dash, so the
                // high end is read from "50". Without a dash RangeHigh keeps its value.
                const wchar_t* dash = wcschr(range + (*range == L'-' ? 1 : 0), L'-');
                options.RangeLow = NumberAt(range);
                if (dash) options.RangeHigh = NumberAt(dash + 1);
                break;
            }
            case L'T': options.OwnTaskbarButton = true; break;
            case L'W':
                // Negative weights become 0, so that they cannot be mistaken for the -1 that means
                // not given.
                if (second == L'M') options.MainWeight = NumberAt(w + 2) < 0 ? 0 : NumberAt(w + 2);
                else if (second == L'S') options.SubWeight = NumberAt(w + 2) < 0 ? 0 : NumberAt(w + 2);
                else options.Width = NumberAt(w + 1);
                break;
            case L'X': options.X = NumberAt(w + 1); break;
            case L'Y': options.Y = NumberAt(w + 1); break;
            case L'Z':
                // "ZB" and "ZH" share one field: the bar's height for Progress, the image's for
                // SplashImage.
                if (second == L'B' || second == L'H') options.BarHeight = NumberAt(w + 2);
                else if (second == L'W') options.ImageWidth = NumberAt(w + 2);
                else if (second == L'X') options.MarginX = NumberAt(w + 2);
                else if (second == L'Y') options.MarginY = NumberAt(w + 2);
                break;
        }
    }
    return options;
}

// "N:rest" picks window N; for images the part before ":" must be a short integer, so that a
// drive letter is not taken for a number. The slot index, or -1 after a reported error.
int SlotNumber(ScriptLine* line, std::wstring& text, bool image) {
    // "3:Off" gives slot 2 and leaves "Off" in text. With no colon, or one at the very start, slot
    // 0 is used and text is untouched.
    const size_t colon = text.find(L':');
    if (colon == std::wstring::npos || colon == 0) return 0;
    const std::wstring prefix = text.substr(0, colon);
    // In "C:\a.png" the prefix "C" is no integer, so the path stays whole and slot 0 is used.
    if (image && (prefix.size() >= 32 || !IsPureInteger(prefix.c_str()))) return 0;
    const int64_t number = TextToInteger(prefix.c_str());
    if (number < 1 || number > MaxSplashWindows) {
        (void)ReportThreadError(line, Msg::SplashNumberInvalid);
        return -1;
    }
    text = text.substr(colon + 1);
    return int(number) - 1;
}

// The control is created with no size; LayOutSlot places it. The font is only lent to the control,
// so the slot must keep it for as long as the window exists.
HWND CreateStatic(HWND parent, int id, const wchar_t* text, bool centred, HFONT font) {
    HWND control = CreateWindowExW(0, L"static", text, WS_CHILD | WS_VISIBLE | SS_NOPREFIX | (centred ? SS_CENTER : SS_LEFT),
                                   0, 0, 0, 0, parent, reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    SendMessageW(control, WM_SETFONT, WPARAM(font ? font : GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return control;
}

// Takes a positive pixel height and negates it for CreateFontW. Callers that start from
// PointsToPixels therefore negate its result first.
HFONT MakeFont(const std::wstring& face, int pixels, int weight) {
    return CreateFontW(-pixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

void SetBarColour(HWND bar, COLORREF colour) {
    // A themed bar ignores its colour.
    using ThemeSetter = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    // The function is looked up at run time; where the library or the function is absent, the
    // colour is simply sent.
    if (HMODULE uxtheme = LoadLibraryW(L"uxtheme"))
        if (auto setTheme = reinterpret_cast<ThemeSetter>(reinterpret_cast<void*>(GetProcAddress(uxtheme, "SetWindowTheme"))))
            setTheme(bar, L"", L"");
    SendMessageW(bar, PBM_SETBARCOLOR, 0, LPARAM(colour));
}

// Copies the file into global memory and lets OLE read it through a stream. The caller owns the
// reference returned; null stands for any failure.
IPicture* LoadPicture(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    const DWORD size = GetFileSize(file, nullptr);
    IPicture* picture = nullptr;
    // An empty file or an unknown size gets no memory, and the function falls through to closing
    // the file.
    HGLOBAL memory = size && size != INVALID_FILE_SIZE ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    if (memory) {
        void* bytes = GlobalLock(memory);
        DWORD read = 0;
        // A short read counts as failure, so a picture is not built from a partly filled block.
        const bool complete = bytes && ReadFile(file, bytes, size, &read, nullptr) && read == size;
        GlobalUnlock(memory);
        IStream* stream = nullptr;
        if (complete && SUCCEEDED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
            memory = nullptr;  // the stream owns it now
            if (FAILED(OleLoadPicture(stream, LONG(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&picture))))
                picture = nullptr;
            // The stream was created with TRUE, so its last release also frees the memory.
            // GlobalFree below is for the case where no stream took it over.
            stream->Release();
        }
        if (memory) GlobalFree(memory);
    }
    CloseHandle(file);
    return picture;
}

struct SplashRequest {
    bool Image = false;
    std::wstring ImageFile;
    std::wstring SubText, MainText, Title, FontName;
    // These tell an argument left out, which keeps the present text, from one given empty, which
    // clears it.
    bool HaveSub = false, HaveMain = false, HaveTitle = false;
};

// Builds the window anew from request and options; nothing carries over from the slot's earlier
// window. It is created hidden, filled with its controls, measured, moved into place and then
// shown.
void CreateSlotWindow(SplashSlot& slot, const SplashRequest& request, const SplashOptions& options) {
    DestroySlot(slot);
    Attach();
    EnsureCommonControls();
    const bool anyText = !request.MainText.empty() || !request.SubText.empty();
    // An image without texts gets no margins, so it fills its window. Otherwise the defaults are
    // 10 across and 5 down.
    const int defaultMargin = anyText || !request.Image;
    slot.MarginX = options.MarginX != INT32_MIN ? options.MarginX : defaultMargin ? 10 : 0;
    slot.MarginY = options.MarginY != INT32_MIN ? options.MarginY : defaultMargin ? 5 : 0;
    slot.WindowColor = options.WindowColor;
    slot.TextColor = options.TextColor;
    // Made just when a colour was given, which is the condition SplashMessage tests before it uses
    // the brush.
    if (slot.WindowColor != DefaultColor) slot.Brush = CreateSolidBrush(slot.WindowColor);

    int imageHeight = 0;
    if (request.Image) {
        slot.Picture = LoadPicture(request.ImageFile);
        if (slot.Picture) {
            OLE_XSIZE_HIMETRIC width = 0;
            OLE_YSIZE_HIMETRIC height = 0;
            slot.Picture->get_Width(&width);
            slot.Picture->get_Height(&height);
            HDC screen = GetDC(nullptr);
            // HIMETRIC counts 2540 units to the inch, so a width of 2540 at 96 dots per inch is 96
            // pixels.
            const int naturalWidth = MulDiv(width, GetDeviceCaps(screen, LOGPIXELSX), 2540);
            const int naturalHeight = MulDiv(height, GetDeviceCaps(screen, LOGPIXELSY), 2540);
            ReleaseDC(nullptr, screen);
            // One given side keeps the proportions: for a 400 by 200 image, a width of 200 gives
            // MulDiv(200, 200, 400) = 100 for the height. A side of -1 is worked out like one not
            // given, and with neither side given the natural size is used. The divisor is replaced
            // by 1 when a natural side is 0.
            int w = options.ImageWidth, h = options.BarHeight;
            if (w == INT32_MIN && h == INT32_MIN) w = naturalWidth, h = naturalHeight;
            else if (w == INT32_MIN || w == -1) w = h == INT32_MIN || h == -1 ? naturalWidth : MulDiv(naturalWidth, h, naturalHeight ? naturalHeight : 1), h = h == INT32_MIN || h == -1 ? naturalHeight : h;
            else if (h == INT32_MIN || h == -1) h = MulDiv(naturalHeight, w, naturalWidth ? naturalWidth : 1);
            slot.ImageWidth = w;
            imageHeight = h;
        }
        // The image's height goes into BarHeight, so the layout treats bar and image alike. A
        // picture that failed to load leaves it 0.
        slot.BarHeight = imageHeight;
    } else {
        slot.BarHeight = options.BarHeight != INT32_MIN ? options.BarHeight : DefaultBarHeight;
    }
    slot.ClientWidth = options.Width != INT32_MIN ? options.Width
                       : request.Image ? slot.ImageWidth + 2 * slot.MarginX
                                       : DefaultProgressWidth;

    DWORD style = WS_POPUP;
    if (options.Border == -1) style |= WS_CAPTION;
    else if (options.Border == 1) style |= WS_BORDER;
    else if (options.Border == 2) style |= WS_DLGFRAME;
    // A disabled window receives no mouse input, so it cannot be dragged.
    if (options.Movable == -1) style |= WS_DISABLED;
    if (options.Movable >= 1) style |= WS_SIZEBOX;
    if (options.Movable >= 2) style |= WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    DWORD exStyle = options.NotTopmost ? 0 : WS_EX_TOPMOST;
    if (options.OwnTaskbarButton) exStyle |= WS_EX_APPWINDOW;
    HWND owner = nullptr;
    // An owned window gets no taskbar button. When one is wanted the owner is left out and
    // WS_EX_APPWINDOW is set instead.
    if (!options.OwnTaskbarButton) owner = DialogOwnerWindow() ? DialogOwnerWindow() : MainWindow();
    const std::wstring title = request.HaveTitle && !request.Title.empty()
                                   ? request.Title
                                   : std::wstring(Script().ScriptName ? Script().ScriptName : L"");

    // The height of 100 is provisional: the real one depends on texts that can be measured only
    // once the controls exist.
    slot.Window = CreateWindowExW(exStyle, SplashClass, title.c_str(), style, 0, 0, slot.ClientWidth, 100, owner,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    // A picture or brush made above stays in the slot until the next DestroySlot.
    if (!slot.Window) return;
    if (options.OwnTaskbarButton || options.Movable >= 2) {
        HICON large = CustomTrayIcon(true) ? CustomTrayIcon(true) : ProgramIcon(IconMain, true);
        HICON small = CustomTrayIcon(false) ? CustomTrayIcon(false) : ProgramIcon(IconMain, false);
        SendMessageW(slot.Window, WM_SETICON, ICON_BIG, LPARAM(large));
        SendMessageW(slot.Window, WM_SETICON, ICON_SMALL, LPARAM(small));
    }

    const std::wstring face = request.FontName.empty() ? DefaultGuiFontFace() : request.FontName;
    // Without a size the main text is a quarter larger than the default font, in whole pixels: 11
    // gives 55 / 4 = 13.
    const int mainPixels = options.MainSize ? -PointsToPixels(options.MainSize) : DefaultGuiFontHeight() * 5 / 4;
    slot.MainFont = MakeFont(face, mainPixels, options.MainWeight >= 0 ? options.MainWeight : SemiBold);
    // The slot gets a sub text font only when a size, a weight or a face was given; a null font
    // stands for the default GUI font.
    if (options.SubSize || options.SubWeight >= 0 || !request.FontName.empty()) {
        const int subPixels = options.SubSize ? -PointsToPixels(options.SubSize) : DefaultGuiFontHeight();
        slot.SubFont = MakeFont(face, subPixels, options.SubWeight >= 0 ? options.SubWeight : FW_NORMAL);
    }
    slot.MainText = CreateStatic(slot.Window, MainTextId, request.MainText.c_str(), options.MainCentred, slot.MainFont);
    if (!request.Image) {
        slot.Bar = CreateWindowExW(WS_EX_CLIENTEDGE, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0,
                                   0, 0, slot.Window, reinterpret_cast<HMENU>(INT_PTR(BarId)),
                                   GetModuleHandleW(nullptr), nullptr);
        // The range goes before the position, because the bar limits a position to the range in
        // force at that moment.
        SendMessageW(slot.Bar, PBM_SETRANGE32, WPARAM(options.RangeLow), LPARAM(options.RangeHigh));
        if (options.BarColor != DefaultColor) SetBarColour(slot.Bar, options.BarColor);
        if (options.WindowColor != DefaultColor) SendMessageW(slot.Bar, PBM_SETBKCOLOR, 0, LPARAM(options.WindowColor));
        slot.BarPos = options.BarPos != INT32_MIN ? options.BarPos : 0;
        SendMessageW(slot.Bar, PBM_SETPOS, WPARAM(slot.BarPos), 0);
    }
    slot.SubText = CreateStatic(slot.Window, SubTextId, request.SubText.c_str(), options.SubCentred, slot.SubFont);

    // The height follows the parts unless it is given.
    const int inner = slot.ClientWidth - 2 * slot.MarginX;
    // With vertical margins of 5, a main text of 20, a bar of 20 and a sub text of 15, the sum is
    // 5 + 25 + 25 + 20 = 75. An empty text adds neither height nor margin, as in LayOutSlot.
    int clientHeight = slot.MarginY;
    const int mainHeight = TextHeight(slot.MainText, slot.MainFont, inner);
    if (mainHeight) clientHeight += mainHeight + slot.MarginY;
    clientHeight += slot.BarHeight + slot.MarginY;
    const int subHeight = TextHeight(slot.SubText, slot.SubFont, inner);
    if (subHeight) clientHeight += subHeight + slot.MarginY;
    RECT frame = {0, 0, slot.ClientWidth, clientHeight};
    // Turns the client size into a window size; style and exStyle must be the ones the window was
    // created with.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    int width = frame.right - frame.left;
    int height = options.Height != INT32_MIN ? options.Height : frame.bottom - frame.top;
    const RECT work = WorkArea();
    // Limited to the work area before centring, which keeps the computed left and top edges from
    // falling outside it.
    if (width > work.right - work.left) width = work.right - work.left;
    if (height > work.bottom - work.top) height = work.bottom - work.top;
    const int x = options.X != INT32_MIN ? options.X : work.left + (work.right - work.left - width) / 2;
    const int y = options.Y != INT32_MIN ? options.Y : work.top + (work.bottom - work.top - height) / 2;
    MoveWindow(slot.Window, x, y, width, height, FALSE);
    // Called directly as well, since a move that leaves the size unchanged sends no WM_SIZE.
    LayOutSlot(slot);
    // Shown without activation, so the window in use keeps the keyboard focus.
    if (!options.Hidden) ShowWindow(slot.Window, SW_SHOWNOACTIVATE);
}

// Changes just the parts whose arguments were given and needs an existing window. New main or sub
// text may wrap to another height, so the layout is redone; a new title does not affect it.
void UpdateSlot(SplashSlot& slot, const SplashRequest& request) {
    if (request.HaveSub && slot.SubText) SetWindowTextW(slot.SubText, request.SubText.c_str());
    if (request.HaveMain && slot.MainText) SetWindowTextW(slot.MainText, request.MainText.c_str());
    if (request.HaveTitle) SetWindowTextW(slot.Window, request.Title.c_str());
    if (request.HaveSub || request.HaveMain) LayOutSlot(slot);
}

// Serves both commands; image selects the slot table and the place of the texts. A false result
// from the number check ends in Fail, with the error already reported by SlotNumber.
ExecResult SplashWindowCommand(ScriptLine* line, bool image) {
    // Progress: Param1, SubText, MainText, Title, FontName
    // SplashImage: ImageFile, Options, SubText, MainText, Title, FontName
    const int textBase = image ? 2 : 1;
    // A copy, because SlotNumber cuts the "N:" prefix off it.
    std::wstring first = ArgText(0);
    const int number = SlotNumber(line, first, image);
    if (number < 0) return ExecResult::Fail;
    SplashSlot& slot = (image ? g_images : g_progress)[number];
    if (slot.Window && !IsWindow(slot.Window)) slot = SplashSlot();

    // Off and Show are tested before the text is read as options or as a file name. On a slot with
    // no window both do nothing visible.
    if (_wcsicmp(first.c_str(), L"Off") == 0) {
        DestroySlot(slot);
        return ExecResult::Ok;
    }
    if (_wcsicmp(first.c_str(), L"Show") == 0) {
        if (slot.Window) ShowWindow(slot.Window, SW_SHOWNOACTIVATE);
        return ExecResult::Ok;
    }
    SplashRequest request;
    request.Image = image;
    // Decided by the argument count and not by the text, so an empty argument still counts as
    // given.
    request.HaveSub = line->ArgCount > textBase;
    request.HaveMain = line->ArgCount > textBase + 1;
    request.HaveTitle = line->ArgCount > textBase + 2;
    request.SubText = ArgText(textBase);
    request.MainText = ArgText(textBase + 1);
    request.Title = ArgText(textBase + 2);
    request.FontName = ArgText(textBase + 3);

    // A plain number for Progress is a bar position, not an option text.
    const bool firstIsNumber = !image && !first.empty() && IsPureNumber(first.c_str());
    if (image) {
        request.ImageFile = first;
        // An empty file name with a window already open falls through to UpdateSlot and changes
        // the texts alone; any other name rebuilds the window.
        if (!slot.Window || !first.empty()) {
            CreateSlotWindow(slot, request, ParseSplashOptions(ArgText(1)));
            return ExecResult::Ok;
        }
    } else if (!slot.Window || (!first.empty() && !firstIsNumber)) {
        // Reached without a window or with option text. "50" and no window opens one with default
        // options and the bar at 50, while option text replaces an open window.
        SplashOptions options = ParseSplashOptions(firstIsNumber ? L"" : first);
        if (firstIsNumber) options.BarPos = int(TextToInteger(first.c_str()));
        CreateSlotWindow(slot, request, options);
        return ExecResult::Ok;
    }
    // The window is already open here, so the bar moves in place and there is no rebuild.
    if (firstIsNumber && slot.Bar) {
        slot.BarPos = int(TextToInteger(first.c_str()));
        SendMessageW(slot.Bar, PBM_SETPOS, WPARAM(slot.BarPos), 0);
    }
    UpdateSlot(slot, request);
    return ExecResult::Ok;
}

}  // namespace

// Needed before a progress bar can be created. The flag is set before the attempt, so it is made
// once whatever its outcome. The function is looked up at run time, and without it the step is
// skipped.
void EnsureCommonControls() {
    static bool done = false;
    if (done) return;
    done = true;
    using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    HMODULE comctl = LoadLibraryW(L"comctl32");
    auto init = comctl ? reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")))
                       : nullptr;
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
    if (init) init(&classes);
}

ExecResult SplashTextOnCommand(ScriptLine* line) {
    // SplashMessage has no slot for this window, but the cleanup step registered here is what
    // destroys it at process end.
    Attach();
    const bool legacy = Script().LegacyDialect;
    const int width = ArgLength(line, 0) ? int(ArgToInteger(line, 0)) : DefaultSplashWidth;
    int height = ArgLength(line, 1) ? int(ArgToInteger(line, 1)) : 0;
    const int frameX = GetSystemMetrics(SM_CXFIXEDFRAME), frameY = GetSystemMetrics(SM_CYFIXEDFRAME);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    // In the legacy dialect the height given is that of the whole window, raised to fit at least
    // frame and caption; otherwise it is the inside height and they are added. With a frame of 3
    // and a caption of 23, 100 stays 100 or becomes 129.
    if (legacy) {
        if (height < 2 * frameY + caption) height = 2 * frameY + caption;
    } else {
        height += 2 * frameY + caption;
    }
    const int totalWidth = width + 2 * frameX;
    const std::wstring title = ArgText(2);
    const std::wstring text = ArgText(3);

    // One SplashText window exists at a time, so a new one replaces the old.
    DestroySplashText();
    const RECT work = WorkArea();
    const int x = work.left + (work.right - work.left - totalWidth) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    g_splashText = CreateWindowExW(WS_EX_TOPMOST, SplashClass, title.c_str(), WS_DISABLED | WS_POPUP | WS_CAPTION, x, y,
                                   totalWidth, height, MainWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!g_splashText) return ExecResult::Ok;
    RECT client;
    // The label fills the client area, and as the window is disabled and has no sizing border it
    // is not laid out again.
    GetClientRect(g_splashText, &client);
    HWND label = CreateWindowExW(0, L"static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 0,
                                 client.right, client.bottom, g_splashText, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(label, WM_SETFONT, WPARAM(SplashTextFont()), FALSE);
    ShowWindow(g_splashText, SW_SHOWNOACTIVATE);
    // Pumped after the window is shown, so that it has a chance to paint before the next script
    // line runs.
    MessagePump(PumpProcessWaiting, PumpMode::Wait);
    return ExecResult::Ok;
}

// Does nothing when no SplashText window is open; the font is kept for the next one.
ExecResult SplashTextOffCommand(ScriptLine*) {
    DestroySplashText();
    return ExecResult::Ok;
}

// The flag decides the slot table, so Progress 1 and SplashImage 1 are separate windows.
ExecResult ProgressCommand(ScriptLine* line) { return SplashWindowCommand(line, false); }
ExecResult SplashImageCommand(ScriptLine* line) { return SplashWindowCommand(line, true); }
