// A compact single-window test for hotkey criteria: the title by the default thread's
// title-match mode (a regular-expression mode falls back to a substring test here), the
// "zrb_class", "zrb_id" and "zrb_pid" keywords, and the window text of child windows.
#include "hotkeys/criteria_windows.h"
#include "base/chars.h"

#include <cwchar>
#include <cwctype>

#include "events/thread_state.h"

namespace {

// Limits stored criteria and the window texts they are compared with to 1023 characters plus the
// terminator.
constexpr int TitleChars = 1024;

// The parsed form of one title argument. Title and class are copied, but Text borrows the caller's
// string, which must outlive the struct. The Has flags are separate from the values, so an id or
// pid of 0 still restricts the match.
struct Criteria {
    wchar_t Title[TitleChars] = {};
    wchar_t Class[TitleChars] = {};
    bool HasClass = false;
    HWND Id = nullptr;
    bool HasId = false;
    DWORD Pid = 0;
    bool HasPid = false;
    const wchar_t* Text = L"";
};


// A keyword counts only at the start or after a blank, so "myzrb_id" stays title text. Testing `p
// == s` first avoids reading in front of the string.
const wchar_t* FindKeyword(const wchar_t* s) {
    for (const wchar_t* p = s; *p; ++p)
        if ((p == s || IsBlank(p[-1])) && _wcsnicmp(p, L"zrb_", 4) == 0) return p;
    return nullptr;
}

void CopyCut(wchar_t* out, const wchar_t* from, size_t length) {
    if (length >= TitleChars) length = TitleChars - 1;
    wmemcpy(out, from, length);
    out[length] = L'\0';
}

// Only a "0x" prefix selects base 16, and a leading zero does not mean octal: "010" is 10.
unsigned long long ReadNumber(const wchar_t* p) {
    while (IsBlank(*p)) ++p;
    return wcstoull(p, nullptr, (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) ? 16 : 10);
}

// "Note zrb_class Edit zrb_pid 12" has its first keyword at 5, so the title is cut to 4
// characters, "Note". The class text runs up to the next keyword, 5 characters less the blank,
// giving "Edit", and the pid is 12.
void Parse(const wchar_t* titleArg, const wchar_t* text, Criteria& c) {
    c.Text = text ? text : L"";
    const wchar_t* keyword = FindKeyword(titleArg);
    if (!keyword) {
        CopyCut(c.Title, titleArg, wcslen(titleArg));
        return;
    }
    size_t titleLength = size_t(keyword - titleArg);
    if (titleLength) --titleLength;  // the blank before the keyword
    CopyCut(c.Title, titleArg, titleLength);
    // Skipping the four characters of "zrb_" keeps the same keyword from being found again.
    // Unknown keywords are passed over, and of a repeated one the last value stands.
    for (const wchar_t* k = keyword; k; k = FindKeyword(k + 4)) {
        const wchar_t* word = k + 4;
        if (_wcsnicmp(word, L"class", 5) == 0) {
            const wchar_t* start = word + 5;
            while (IsBlank(*start)) ++start;
            const wchar_t* next = FindKeyword(start);
            size_t length = next ? size_t(next - start) : wcslen(start);
            if (next && length) --length;
            CopyCut(c.Class, start, length);
            c.HasClass = true;
        } else if (_wcsnicmp(word, L"pid", 3) == 0) {
            c.HasPid = true;
            c.Pid = DWORD(ReadNumber(word + 3));
        } else if (_wcsnicmp(word, L"id", 2) == 0) {
            c.HasId = true;
            c.Id = reinterpret_cast<HWND>(uintptr_t(ReadNumber(word + 2)));
        }
    }
}

// Mode 1 compares the beginning, 3 the whole title, and other modes search for a substring, all
// case-sensitively. An empty pattern matches any title.
bool TitleMatches(const wchar_t* windowTitle, const wchar_t* pattern) {
    if (!*pattern) return true;
    switch (DefaultThreadState().TitleMatchMode) {
        case 1: return wcsncmp(windowTitle, pattern, wcslen(pattern)) == 0;
        case 3: return wcscmp(windowTitle, pattern) == 0;
        default: return wcsstr(windowTitle, pattern) != nullptr;
    }
}

struct TextSearch {
    const wchar_t* Text;
    bool Found;
    bool Hidden;
};

// FALSE ends the enumeration at the first hit. Each child's text is searched by itself, so the
// wanted text cannot span two controls.
BOOL CALLBACK ChildText(HWND child, LPARAM data) {
    TextSearch& search = *reinterpret_cast<TextSearch*>(data);
    if (!search.Hidden && !IsWindowVisible(child)) return TRUE;
    wchar_t text[TitleChars];
    if (InternalGetWindowText(child, text, TitleChars) > 0 && wcsstr(text, search.Text)) {
        search.Found = true;
        return FALSE;
    }
    return TRUE;
}

// All given criteria must hold. The child window search comes last, since it may have to read many
// windows.
bool Matches(HWND window, const Criteria& c) {
    if (!window) return false;
    if (c.HasId && window != c.Id) return false;
    if (c.HasPid) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid != c.Pid) return false;
    }
    if (c.HasClass) {
        // Window class names have at most 256 characters, so this holds any of them with its
        // terminator.
        wchar_t className[257];
        if (!GetClassNameW(window, className, 257) || wcscmp(className, c.Class) != 0) return false;
    }
    if (c.Title[0]) {
        wchar_t title[TitleChars];
        if (InternalGetWindowText(window, title, TitleChars) < 0) title[0] = L'\0';
        if (!TitleMatches(title, c.Title)) return false;
    }
    if (*c.Text) {
        TextSearch search{c.Text, false, DefaultThreadState().DetectHiddenText != 0};
        EnumChildWindows(window, ChildText, reinterpret_cast<LPARAM>(&search));
        if (!search.Found) return false;
    }
    return true;
}

struct ExistSearch {
    const Criteria* C;
    HWND Found;
    bool Hidden;
};

BOOL CALLBACK TopLevel(HWND window, LPARAM data) {
    ExistSearch& search = *reinterpret_cast<ExistSearch*>(data);
    if (!search.Hidden && !IsWindowVisible(window)) return TRUE;
    if (Matches(window, *search.C)) {
        search.Found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND CriteriaActiveWindow(const wchar_t* title, const wchar_t* text) {
    HWND foreground = GetForegroundWindow();
    if (!foreground) return nullptr;
    // The visibility rule is applied before parsing, so a hidden foreground window costs no
    // further work.
    if (!DefaultThreadState().DetectHiddenWindows && !IsWindowVisible(foreground)) return nullptr;
    Criteria c;
    Parse(title ? title : L"", text, c);
    return Matches(foreground, c) ? foreground : nullptr;
}

HWND CriteriaExistingWindow(const wchar_t* title, const wchar_t* text) {
    Criteria c;
    Parse(title ? title : L"", text, c);
    // A given id names the only candidate, so no enumeration is needed; the remaining criteria are
    // still tested, but its visibility is not.
    if (c.HasId) return IsWindow(c.Id) && Matches(c.Id, c) ? c.Id : nullptr;
    ExistSearch search{&c, nullptr, DefaultThreadState().DetectHiddenWindows != 0};
    // The return value is ignored because stopping early on a match also makes it zero; `Found`
    // tells the outcome.
    EnumWindows(TopLevel, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}
