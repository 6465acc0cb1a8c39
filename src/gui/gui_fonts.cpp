// The font table shared by all script windows: at most 200 fonts, each made once and kept
// until the program ends, so that windows asking for the same font share it.
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/messages.h"
#include "base/parse_color.h"
#include "core/error_report.h"
#include "gui/gui_windows.h"

namespace {

// Finds or creates the font that a window's options describe and points the window at it.
// MakeTable fills entry 0 with the system's default font before other entries are used. GuiSetFont
// copies the window's present entry, changes what the options name and then reuses an equal entry
// or appends a new one; UseFont copies the result into the window. Entries are neither removed nor
// changed once added, so the indexes and handles that windows hold stay valid.
constexpr int MaxGuiFonts = 200;
constexpr int DefaultQuality = PROOF_QUALITY;  // 2

// Serves both as a table entry and as a request: GuiSetFont fills a copy whose Font is null, and
// SameFont compares the fields that describe the font, leaving the handle out.
struct GuiFont {
    wchar_t Face[64];
    uint8_t Italic, Underline, Strikeout, Unused;
    int Points;
    int Weight;
    int Quality;
    HFONT Font;
};

GuiFont* g_fonts = nullptr;  // MaxGuiFonts records, made at first use
int g_fontCount = 0;

int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// Entry 0: the system's default GUI font, described from its metrics.
void MakeTable() {
    if (g_fonts) return;
    g_fonts = new GuiFont[MaxGuiFonts]();
    GuiFont& entry = g_fonts[0];
    entry.Font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, entry.Font);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    GetTextFaceW(dc, 64, entry.Face);
    // Cell height less internal leading is the character height, which converts to points: 11
    // pixels at 96 dpi give 11 * 72 / 96 = 8.25, rounded to 8.
    const int points = MulDiv(tm.tmHeight - tm.tmInternalLeading, 72, GetDeviceCaps(dc, LOGPIXELSY));
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    entry.Points = points > 0 ? points : 8;
    entry.Weight = tm.tmWeight ? int(tm.tmWeight) : FW_NORMAL;
    entry.Italic = tm.tmItalic ? 1 : 0;
    entry.Underline = tm.tmUnderlined ? 1 : 0;
    entry.Strikeout = tm.tmStruckOut ? 1 : 0;
    entry.Quality = DefaultQuality;
    g_fontCount = 1;
}

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FamilyInstalled(const wchar_t* face) {
    LOGFONTW wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, NoteFamily, LPARAM(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

bool SameFont(const GuiFont& a, const GuiFont& b) {
    return !_wcsicmp(a.Face, b.Face) && a.Italic == b.Italic && a.Underline == b.Underline &&
           a.Strikeout == b.Strikeout && a.Points == b.Points && a.Weight == b.Weight && a.Quality == b.Quality;
}

void UseFont(GuiWindow& window, int index) {
    window.fontIndex = index;
    window.font = g_fonts[index].Font;
    window.fontPoints = g_fonts[index].Points;
}

}  // namespace

void GuiUseDefaultFont(GuiWindow& window) {
    MakeTable();
    UseFont(window, 0);
}

ExecResult GuiSetFont(ScriptLine* line, GuiWindow& window, const wchar_t* options, const wchar_t* face) {
    MakeTable();
    if (!*options && !*face) {
        UseFont(window, 0);
        window.fontColor = DefaultColor;
        return ExecResult::Ok;
    }
    // Starting from the present font makes options add up: "s12" given after "bold" keeps the
    // weight until "norm" resets it.
    GuiFont wanted = g_fonts[window.fontIndex];
    wanted.Font = nullptr;
    for (const wchar_t* p = options; *p;) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (!*p) break;
        const wchar_t* start = p;
        while (*p && *p != L' ' && *p != L'\t') ++p;
        const std::wstring word(start, size_t(p - start));
        const wchar_t* o = word.c_str();
        // Whole words are tested before the one-letter options; otherwise "strike" would be read
        // as a size and "weight"-like letters would win over words.
        if (!_wcsicmp(o, L"bold")) wanted.Weight = FW_BOLD;
        else if (!_wcsicmp(o, L"italic")) wanted.Italic = 1;
        else if (!_wcsicmp(o, L"norm")) {
            wanted.Weight = FW_NORMAL;
            wanted.Italic = wanted.Underline = wanted.Strikeout = 0;
        } else if (!_wcsicmp(o, L"underline")) wanted.Underline = 1;
        else if (!_wcsicmp(o, L"strike")) wanted.Strikeout = 1;
        else if (o[0] == L'c' || o[0] == L'C') window.fontColor = ParseColor(std::wstring(o + 1, wcsnlen(o + 1, 31)));
        else if (o[0] == L'q' || o[0] == L'Q') wanted.Quality = int(wcstol(o + 1, nullptr, 10));
        else if (o[0] == L's' || o[0] == L'S') wanted.Points = int(wcstod(o + 1, nullptr) + 0.5);
        else if (o[0] == L'w' || o[0] == L'W') wanted.Weight = int(wcstol(o + 1, nullptr, 10));
    }
    // A face no installed family has keeps the face before.
    if (*face && FamilyInstalled(face)) {
        wcsncpy(wanted.Face, face, 63);
        wanted.Face[63] = L'\0';
    }
    for (int i = 0; i < g_fontCount; ++i)
        if (SameFont(g_fonts[i], wanted)) {
            UseFont(window, i);
            return ExecResult::Ok;
        }
    if (g_fontCount >= MaxGuiFonts) return ReportThreadError(line, Msg::GuiTooManyFonts);
    LOGFONTW lf = {};
    // A negative height asks for character height rather than cell height: 12 points at 96 dpi
    // give -(12 * 96 / 72) = -16.
    lf.lfHeight = -MulDiv(wanted.Points, ScreenDpi(), 72);
    lf.lfWeight = wanted.Weight;
    lf.lfItalic = wanted.Italic;
    lf.lfUnderline = wanted.Underline;
    lf.lfStrikeOut = wanted.Strikeout;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = BYTE(wanted.Quality);
    wcsncpy(lf.lfFaceName, wanted.Face, LF_FACESIZE - 1);
    wanted.Font = CreateFontIndirectW(&lf);
    // A failure here leaves the table and the window's font as they were, but a colour option read
    // above has already taken effect.
    if (!wanted.Font) return ReportThreadError(line, Msg::GuiCannotCreateFont);
    g_fonts[g_fontCount] = wanted;
    UseFont(window, g_fontCount++);
    return ExecResult::Ok;
}
