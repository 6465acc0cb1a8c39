// WinSet: transparency, always-on-top, Z-order, styles, redrawing, enabling and regions.
#include <cwchar>
#include <string>
#include <vector>

#include "base/chars.h"
#include "base/messages.h"
#include "core/error_report.h"
#include "base/parse_color.h"
#include "events/thread_state.h"
#include "events/wait_condition.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"
#include "windows/command_support.h"
#include "windows/layered_windows.h"
#include "commands/command_routines.h"

namespace {


enum class Attribute { Transparent, TransColor, AlwaysOnTop, Bottom, Top, Style, ExStyle, Redraw, Enable, Disable, Region, None };

Attribute ParseAttribute(const wchar_t* word) {
    struct Row { const wchar_t* Word; Attribute Value; };
    // Trans and Transparent are the same attribute, and so are AlwaysOnTop and Topmost. There is
    // no row for an empty word, so leaving it out is an error, unlike in WinGet.
    static const Row rows[] = {
        {L"Trans", Attribute::Transparent}, {L"Transparent", Attribute::Transparent},
        {L"TransColor", Attribute::TransColor}, {L"AlwaysOnTop", Attribute::AlwaysOnTop},
        {L"Topmost", Attribute::AlwaysOnTop}, {L"Bottom", Attribute::Bottom}, {L"Top", Attribute::Top},
        {L"Style", Attribute::Style}, {L"ExStyle", Attribute::ExStyle}, {L"Redraw", Attribute::Redraw},
        {L"Enable", Attribute::Enable}, {L"Disable", Attribute::Disable}, {L"Region", Attribute::Region},
    };
    for (const Row& row : rows)
        if (EqualsWord(word, row.Word)) return row.Value;
    return Attribute::None;
}

// The first word of `text` (up to a space or tab) and the rest after the blanks.
std::wstring FirstWord(const wchar_t* text, const wchar_t** rest) {
    // "FFFFFF 150" gives the word "FFFFFF" and a rest that points at "150". The rest points into
    // the caller's text, and at its terminator when nothing follows, so it can be read without a
    // null test.
    const wchar_t* end = text;
    while (*end && !IsBlank(*end)) ++end;
    std::wstring word(text, size_t(end - text));
    while (IsBlank(*end)) ++end;
    if (rest) *rest = end;
    return word;
}

void SetTransparency(HWND window, const wchar_t* value, bool colorKey) {
    const LayeredWindowCalls& calls = LayeredCalls();
    if (!calls.Set) return;
    const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    // Taking the layered style away ends transparency and colour key together, whichever of the
    // two attributes was named.
    if (EqualsWord(value, L"Off")) {
        SetWindowLongW(window, GWL_EXSTYLE, exStyle & ~WS_EX_LAYERED);
        return;
    }
    if (!colorKey) {
        int64_t alpha = TextToInteger(value);
        // Values outside the range are held at its ends, since the cast to a byte would wrap them:
        // 300 would become 44 instead of 255.
        alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
        // The layered style must be there before the attributes are set, or the call that sets
        // them fails.
        SetWindowLongW(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
        calls.Set(window, 0, BYTE(alpha), LWA_ALPHA);
        return;
    }
    const wchar_t* rest = nullptr;
    const std::wstring color = FirstWord(value, &rest);
    // The mask clears the top byte, which has to be zero in a COLORREF.
    const COLORREF key = COLORREF(ParseColor(color) & 0xFFFFFF);
    DWORD flags = LWA_COLORKEY;
    BYTE alpha = 0;
    // A second word adds an alpha value to the colour key. Without it the alpha of 0 has no
    // effect, because its flag is not set.
    if (*rest) {
        int64_t a = TextToInteger(FirstWord(rest, nullptr).c_str());
        alpha = BYTE(a < 0 ? 0 : a > 255 ? 255 : a);
        flags |= LWA_ALPHA;
    }
    SetWindowLongW(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    calls.Set(window, key, alpha, flags);
}

void SetAlwaysOnTop(HWND window, const wchar_t* value) {
    bool onTop;
    if (EqualsWord(value, L"On")) onTop = true;
    else if (EqualsWord(value, L"Off")) onTop = false;
    else if (!*value || EqualsWord(value, L"Toggle")) onTop = !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    else return;
    // The zeros for position and size are ignored because of the flags, so only the Z-order
    // changes and the window is not activated.
    SetWindowPos(window, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void SetStyle(HWND window, const wchar_t* value, int which) {
    if (!*value) return;
    const LONG current = GetWindowLongW(window, which);
    LONG wanted;
    // The first character chooses between adding, removing and flipping bits; without one the
    // number replaces the whole style. From 0x14CF0000, "-0xC00000" leaves 0x140F0000. A leading
    // minus thus always removes bits and is never the sign of a number.
    switch (value[0]) {
    case L'+': wanted = current | LONG(TextToInteger(value + 1)); break;
    case L'-': wanted = current & ~LONG(TextToInteger(value + 1)); break;
    case L'^': wanted = current ^ LONG(TextToInteger(value + 1)); break;
    default: wanted = LONG(TextToInteger(value)); break;
    }
    if (wanted == current) return;  // no change counts as a failure
    // SetWindowLongW returns the previous value, which may rightly be 0. Only an error code
    // cleared beforehand shows whether a 0 is a failure.
    SetLastError(0);
    const LONG previous = SetWindowLongW(window, which, wanted);
    if (previous == 0 && GetLastError() != 0) return;
    // The window can change or refuse the new style while it is being set. If the old value is
    // still there, ErrorLevel stays 1; a style that was taken over in part counts as success.
    if (GetWindowLongW(window, which) == current) return;
    // The system keeps the frame it worked out earlier, so a changed border or caption needs
    // SWP_FRAMECHANGED to take effect. The other flags leave place, size, order and activation
    // alone.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    InvalidateRect(window, nullptr, TRUE);
    AssignErrorLevelText(L"0");
}

// ---- Regions ----

constexpr size_t MaxRegionPoints = 2000;

// An integer as TextToInteger reads it, and where it ends.
int32_t ReadInteger(const wchar_t* text, const wchar_t** end) {
    const wchar_t* p = text;
    if (*p == L'-' || *p == L'+') ++p;
    // The prefix counts only if a hexadecimal digit follows it. In "0x" alone the number is the 0,
    // and it ends at the "x".
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && iswxdigit(p[2])) {
        p += 2;
        while (iswxdigit(*p)) ++p;
    } else {
        while (*p >= L'0' && *p <= L'9') ++p;
    }
    *end = p;
    // Only the characters that were scanned are converted, so in "100-20" the first number is 100
    // and the rest does not disturb it.
    return int32_t(TextToInteger(std::wstring(text, size_t(p - text)).c_str()));
}

bool SetRegion(HWND window, const wchar_t* value) {
    // A null region takes the present one away and gives the window its full shape back.
    if (!*value) return SetWindowRgn(window, nullptr, TRUE) != 0;
    std::vector<POINT> points;
    int width = 0, height = 0, cornerW = 0, cornerH = 0;
    bool haveWidth = false, haveHeight = false, ellipse = false, rounded = false;
    int fillMode = ALTERNATE;
    const wchar_t* p = value;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (!*p) break;
        const wchar_t* wordEnd = p;
        while (*wordEnd && *wordEnd != L' ') ++wordEnd;
        const std::wstring word(p, size_t(wordEnd - p));
        p = wordEnd;
        const wchar_t first = word[0];
        // Words may come in any order. One that starts with a digit or a sign is a point, and any
        // other is an option known by its first letter.
        if ((first >= L'0' && first <= L'9') || first == L'-' || first == L'+') {
            if (points.size() >= MaxRegionPoints) return false;
            // The search begins at the second character so that the sign of a negative X is not
            // taken for the separator. "-10-20" is split at index 3 into -10 and 20, and "-10--20"
            // into -10 and -20.
            const size_t dash = word.find(L'-', 1);
            if (dash == std::wstring::npos) return false;
            const wchar_t* end;
            POINT point;
            point.x = ReadInteger(word.c_str(), &end);
            point.y = ReadInteger(word.c_str() + dash + 1, &end);
            points.push_back(point);
            continue;
        }
        const wchar_t* end;
        switch (AsciiLower(first)) {
        case L'w':
            // "Wind" has to be tested before the width, which begins with the same letter.
            if (word.size() >= 4 && EqualsWord(word.substr(0, 4).c_str(), L"Wind")) {
                fillMode = WINDING;
            } else {
                width = ReadInteger(word.c_str() + 1, &end);
                haveWidth = true;
            }
            break;
        case L'h':
            height = ReadInteger(word.c_str() + 1, &end);
            haveHeight = true;
            break;
        case L'e': ellipse = true; break;
        case L'r': {
            rounded = true;
            // A bare "R" rounds the corners by 30 by 30. With numbers, as in "R40-20", the search
            // starts after the first character of the width, which may be a sign, and gives 40 and
            // 20.
            if (word.size() == 1) {
                cornerW = cornerH = 30;
                break;
            }
            const size_t dash = word.find(L'-', 2);
            if (dash == std::wstring::npos) return false;
            cornerW = ReadInteger(word.c_str() + 1, &end);
            cornerH = ReadInteger(word.c_str() + dash + 1, &end);
            break;
        }
        default: return false;
        }
    }
    if (points.empty()) return false;
    // Width and height count only as a pair. With just one of them, and no ellipse or rounding
    // asked for, the points are used as a polygon.
    const bool sized = haveWidth && haveHeight;
    if ((ellipse || rounded) && !sized) return false;
    HRGN region;
    // For the sized shapes the first point is the upper left corner and further points are
    // ignored. "50-0 W200 H250" reaches from 50, 0 to 250, 250. If both E and R are given, the
    // ellipse wins.
    const LONG left = points[0].x, top = points[0].y;
    if (ellipse) region = CreateEllipticRgn(left, top, left + width, top + height);
    else if (rounded) region = CreateRoundRectRgn(left, top, left + width, top + height, cornerW, cornerH);
    else if (sized) region = CreateRectRgn(left, top, left + width, top + height);
    else region = CreatePolygonRgn(points.data(), int(points.size()), fillMode);
    if (!region) return false;
    if (!SetWindowRgn(window, region, TRUE)) {
        // The window takes the region over only when the call succeeds. After a failure it still
        // belongs to this function and must be deleted here.
        DeleteObject(region);
        return false;
    }
    return true;  // the window owns the region now
}

}  // namespace

ExecResult WinSetCommand(ScriptLine* line) {
    const Attribute attribute = ParseAttribute(ArgText(0));
    if (attribute == Attribute::None)
        return ReportThreadError(line, Msg::Param1Invalid, ArgText(0));
    // Only these three attributes report through ErrorLevel. It is set to 1 before the window is
    // looked for, so a missing window counts as a failure too; the other attributes leave
    // ErrorLevel as it was.
    if (attribute == Attribute::Style || attribute == Attribute::ExStyle || attribute == Attribute::Region)
        AssignErrorLevelText(L"1");
    HWND window = TargetWindow(TextsAt(2, 3, 4, 5));
    if (!window) return ExecResult::Ok;
    const wchar_t* value = ArgText(1);
    switch (attribute) {
    case Attribute::Transparent: SetTransparency(window, value, false); break;
    case Attribute::TransColor: SetTransparency(window, value, true); break;
    case Attribute::AlwaysOnTop: SetAlwaysOnTop(window, value); break;
    case Attribute::Bottom:
    case Attribute::Top:
        SetWindowPos(window, attribute == Attribute::Top ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
    case Attribute::Style: SetStyle(window, value, GWL_STYLE); break;
    case Attribute::ExStyle: SetStyle(window, value, GWL_EXSTYLE); break;
    case Attribute::Redraw:
        InvalidateRect(window, nullptr, TRUE);
        // InvalidateRect only marks the window for painting. UpdateWindow has it painted now, not
        // when its message queue next runs empty.
        UpdateWindow(window);
        break;
    case Attribute::Enable: EnableWindow(window, TRUE); break;
    case Attribute::Disable: EnableWindow(window, FALSE); break;
    case Attribute::Region:
        if (SetRegion(window, value)) AssignErrorLevelText(L"0");
        break;
    case Attribute::None: break;
    }
    // The delay follows once a window was found, even if the attribute could not be applied.
    RestWinDelay();
    return ExecResult::Ok;
}
