/*
 * Turns the four window texts into a criteria record and tests windows against it.
 * ParseWindowCriteria must fill the record first; SetCandidate then names the window under test,
 * and WindowMatches checks it, reading title, class and process id on demand and caching them
 * until the candidate changes. FindWindowMatch runs this over the top-level windows or a single
 * given id, IsWindowActiveMatch over the foreground window alone. Both treat the title "A" and
 * four empty texts as special cases before parsing. The helpers at the end read text and test
 * windows, with time limits where a message is sent.
 */
#include "windows/window_search.h"
#include "base/chars.h"

#include <atomic>
#include <cwchar>

#include "events/thread_state.h"
#include "windows/window_groups.h"

namespace {

std::atomic<TitleRegexMatcher> g_regexMatcher{nullptr};


std::wstring_view ViewOf(const wchar_t* text) { return text ? std::wstring_view(text) : std::wstring_view(); }

// Until a matcher is installed, a regular-expression comparison finds nothing. The pointer is
// loaded once, so the null test and the call use the same value.
bool RegexFinds(std::wstring_view text, std::wstring_view pattern) {
    TitleRegexMatcher matcher = g_regexMatcher.load(std::memory_order_acquire);
    return matcher && matcher(text, pattern);
}

// "zrb_" as a keyword: at the start of the title or after a space or tab.
size_t FindKeyword(std::wstring_view title, size_t from) {
    // The search may start in the middle of the title, yet the character before a hit is still
    // looked at, so "xzrb_" is not taken for a keyword.
    for (size_t i = from; i + 4 <= title.size(); ++i) {
        if (AsciiLower(title[i]) != L'z' || AsciiLower(title[i + 1]) != L'r' || AsciiLower(title[i + 2]) != L'b' ||
            title[i + 3] != L'_')
            continue;
        if (i == 0 || IsBlank(title[i - 1])) return i;
    }
    return std::wstring_view::npos;
}

// Only the text is folded, so the word must be given in lower case. Nothing after the word is
// checked, which lets "zrb_id0x1A" work without a blank; `end` is set only on success.
bool WordIs(std::wstring_view text, size_t at, const wchar_t* word, size_t& end) {
    size_t i = at;
    for (; *word; ++word, ++i)
        if (i >= text.size() || AsciiLower(text[i]) != *word) return false;
    end = i;
    return true;
}

// A number as the keywords write it: an optional sign, then hexadecimal after "0x" or decimal.
uint64_t ReadKeywordNumber(std::wstring_view text, size_t i) {
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    uint64_t value = 0;
    if (i + 1 < text.size() && text[i] == L'0' && AsciiLower(text[i + 1]) == L'x') {
        for (i += 2; i < text.size(); ++i) {
            const wchar_t c = AsciiLower(text[i]);
            const int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
            if (digit < 0) break;
            value = value * 16 + unsigned(digit);
        }
    } else {
        for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) value = value * 10 + unsigned(text[i] - L'0');
    }
    // Reading stops at the first character that is no digit, and no digits give 0. "0x1A" gives 1
    // * 16 + 10 = 26; "-1" wraps to the highest 64-bit value, which a cast to DWORD turns into
    // 4294967295.
    return negative ? uint64_t(0) - value : value;
}

// The target needs room for CriteriaTextChars + 1 characters; longer text is cut, and the length
// actually stored is returned.
size_t CopyCut(wchar_t* out, std::wstring_view text) {
    const size_t n = text.size() < CriteriaTextChars ? text.size() : CriteriaTextChars;
    std::wmemcpy(out, text.data(), n);
    out[n] = L'\0';
    return n;
}

bool IsChildWindow(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0; }

// A group nested in a group's criteria is allowed, but a group that names itself would
// recurse for ever: the nesting is bounded.
thread_local int g_groupDepth = 0;
constexpr int MaxGroupDepth = 8;

// True when the candidate fits at least one entry of the group. Each entry is parsed into a record
// of its own, which may again name a group and so come back here through WindowMatches.
bool MatchesGroup(WindowCriteria& criteria) {
    const GroupEntry* first = criteria.Group->FirstEntry;
    if (!first || g_groupDepth >= MaxGroupDepth) return false;
    ++g_groupDepth;
    bool found = false;
    const GroupEntry* entry = first;
    do {
        WindowTexts texts{entry->Title, entry->Text, entry->ExcludedTitle, entry->ExcludedText};
        auto* member = new WindowCriteria;
        // An entry that fails to parse, for instance because its id names no existing window, is
        // passed over and the next one is tried.
        if (ParseWindowCriteria(*member, *criteria.Settings, texts)) {
            member->SetCandidate(criteria.Candidate());
            // Not counted: matches and the skip list belong to the outer search, not to a member's
            // record.
            found = WindowMatches(*member, false) != nullptr;
        }
        delete member;
        // The list is circular, so the walk ends on coming back to the first entry.
        entry = entry->Next;
    } while (!found && entry && entry != first);
    --g_groupDepth;
    return found;
}

struct ChildTextSearch {
    WindowCriteria* Criteria;
    bool Satisfied = false;
    bool Rejected = false;
};

// Returning FALSE ends the enumeration: at once on an excluded text, or on the wanted text when
// there is no excluded one.
BOOL CALLBACK TestChildText(HWND child, LPARAM param) {
    auto& search = *reinterpret_cast<ChildTextSearch*>(param);
    WindowCriteria& criteria = *search.Criteria;
    const ThreadState& settings = *criteria.Settings;
    if (!settings.DetectHiddenText && !IsWindowVisible(child)) return TRUE;
    std::wstring text;
    if (settings.FastTitleSearch) {
        const int length = GetWindowTextLengthW(child);
        if (length > 0) {
            // The extra character is for the terminator; the second resize cuts the string to what
            // was copied.
            text.resize(size_t(length) + 1);
            text.resize(size_t(GetWindowTextW(child, text.data(), length + 1)));
        }
    } else {
        text = ReadWindowTextWithTimeout(child);
    }
    if (text.empty()) return TRUE;
    // An empty pattern matches any text, so without the emptiness test every window with a
    // readable control would be rejected.
    if (!criteria.ExcludedText.empty() && TextContains(text, criteria.ExcludedText, settings)) {
        search.Rejected = true;
        return FALSE;
    }
    // Once satisfied, later controls are not compared again, so TextFoundWindow stays the first
    // control that matched.
    if (!search.Satisfied && TextContains(text, criteria.WindowText, settings)) {
        search.Satisfied = true;
        criteria.TextFoundWindow = child;
        // Every control must still be tested against the excluded text.
        if (criteria.ExcludedText.empty()) return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK TestTopLevel(HWND window, LPARAM param) {
    auto& criteria = *reinterpret_cast<WindowCriteria*>(param);
    if (!criteria.Settings->DetectHiddenWindows && !IsWindowVisible(window)) return TRUE;
    criteria.SetCandidate(window);
    // Enumeration stops at the first match unless FindLast is set. With it the walk goes on,
    // LastMatch ends as the last match, and a MatchList receives all of them.
    if (WindowMatches(criteria, true) && !criteria.FindLast) return FALSE;
    return TRUE;
}

HWND ActiveWindowIfDetectable(const ThreadState& settings) {
    HWND active = GetForegroundWindow();
    if (active && !settings.DetectHiddenWindows && !IsWindowVisible(active)) return nullptr;
    return active;
}

// A search that finds nothing leaves the previous last found window in place.
void RememberFound(HWND window, bool update) {
    if (update && window) CurrentThread().LastFoundWindow = window;
}

}  // namespace

// ---- The candidate ----

void WindowCriteria::SetCandidate(HWND window) {
    // Setting the same window again keeps the cached title, class and process id; another window
    // invalidates all three.
    if (window == candidate_) return;
    candidate_ = window;
    haveTitle_ = haveClass_ = havePid_ = false;
}

std::wstring_view WindowCriteria::CandidateTitle() {
    if (haveTitle_) return title_;
    haveTitle_ = true;
    constexpr int shortChars = int(sizeof shortTitle_ / sizeof shortTitle_[0]);
    int length = GetWindowTextW(candidate_, shortTitle_, shortChars);
    // A result of shortChars - 1 is ambiguous, either an exact fit or a cut title, so only a
    // smaller one is accepted here.
    if (length < shortChars - 1) {
        title_ = std::wstring_view(shortTitle_, size_t(length > 0 ? length : 0));
        return title_;
    }
    // The short buffer was filled: the title may be longer.
    length = GetWindowTextLengthW(candidate_);
    if (length > 32767) length = 32767;
    longTitle_.resize(size_t(length) + 1);
    longTitle_.resize(size_t(GetWindowTextW(candidate_, longTitle_.data(), length + 1)));
    title_ = longTitle_;
    return title_;
}

std::wstring_view WindowCriteria::CandidateClass() {
    if (!haveClass_) {
        haveClass_ = true;
        const int length = GetClassNameW(candidate_, class_, int(ClassNameChars + 1));
        classLength_ = length > 0 ? size_t(length) : 0;
        class_[classLength_] = L'\0';
    }
    return std::wstring_view(class_, classLength_);
}

DWORD WindowCriteria::CandidatePid() {
    if (!havePid_) {
        havePid_ = true;
        // Cleared first so that a failed call cannot leave the previous candidate's id behind.
        pid_ = 0;
        GetWindowThreadProcessId(candidate_, &pid_);
    }
    return pid_;
}

// ---- Criteria ----

bool ParseWindowCriteria(WindowCriteria& criteria, const ThreadState& settings, const WindowTexts& texts) {
    criteria.Flags = 0;
    criteria.Settings = &settings;
    criteria.ExcludedTitle = ViewOf(texts.ExcludedTitle);
    criteria.WindowText = ViewOf(texts.Text);
    criteria.ExcludedText = ViewOf(texts.ExcludedText);
    criteria.TitleText[0] = criteria.ClassText[0] = L'\0';
    criteria.TitleLength = 0;
    const std::wstring_view title = ViewOf(texts.Title);

    const size_t first = FindKeyword(title, 0);
    if (first == std::wstring_view::npos) {
        criteria.TitleLength = CopyCut(criteria.TitleText, title);
        // Set even for an empty title: WindowMatches refuses a record without flags, and a search
        // by window text alone would otherwise find nothing.
        criteria.Flags = CriterionTitle;
        return true;
    }
    // The title before the first keyword counts when it has more than blanks; the blank
    // that separates it from the keyword is not part of it.
    if (first > 0) {
        // For "Notes zrb_pid 12" the keyword is at 6, so this takes the 5 characters of "Notes".
        const std::wstring_view before = title.substr(0, first - 1);
        bool blank = true;
        for (wchar_t c : before) blank = blank && IsBlank(c);
        if (!blank) {
            criteria.TitleLength = CopyCut(criteria.TitleText, before);
            criteria.Flags |= CriterionTitle;
        }
    }
    for (size_t at = first; at != std::wstring_view::npos; at = FindKeyword(title, at + 4)) {
        const size_t word = at + 4;
        size_t end = 0;
        auto skipBlanks = [&](size_t i) {
            while (i < title.size() && IsBlank(title[i])) ++i;
            return i;
        };
        if (WordIs(title, word, L"pid", end)) {
            criteria.Flags |= CriterionPid;
            // Written with a blank after the keyword as often as without.
            criteria.Pid = DWORD(ReadKeywordNumber(title, skipBlanks(end)));
        } else if (WordIs(title, word, L"id", end)) {
            criteria.Flags |= CriterionId;
            criteria.IdWindow = reinterpret_cast<HWND>(uintptr_t(ReadKeywordNumber(title, skipBlanks(end))));
            // The broadcast handle is no real window and would fail IsWindow, so it is let through
            // by value. A missing number reads as 0 and is refused here.
            if (criteria.IdWindow != BroadcastWindow() && !IsWindow(criteria.IdWindow)) return false;
        } else if (WordIs(title, word, L"class", end)) {
            criteria.Flags |= CriterionClass;
            const size_t start = skipBlanks(end);
            // The class runs to the next keyword, whose separating blank is cut off.
            const size_t next = FindKeyword(title, start);
            const size_t stop = next == std::wstring_view::npos ? title.size() : next - 1;
            // In "zrb_class zrb_pid 5" the class is empty: start and the next keyword are both 10,
            // so stop is 9. The comparison keeps the subtraction from wrapping round and gives an
            // empty class text.
            CopyCut(criteria.ClassText, title.substr(start, stop > start ? stop - start : 0));
        } else if (WordIs(title, word, L"group", end)) {
            criteria.Flags |= CriterionGroup;
            // A group name ends at the first blank, unlike a class, which may contain blanks.
            const size_t start = skipBlanks(end);
            size_t stop = start;
            while (stop < title.size() && !IsBlank(title[stop])) ++stop;
            if (stop - start > MaxGroupNameLength) return false;
            criteria.Group = FindWindowGroup(title.data() + start, stop - start);
            if (!criteria.Group) return false;
        }
        // Any other word after the prefix is no criterion at all.
    }
    return true;
}

// Mode 1 wants the pattern at the start, 3 the whole text, 4 a regular expression; other values
// accept it anywhere. In mode 1 a text shorter than the pattern simply compares unequal. Case
// counts in the plain modes.
bool TitleMatches(std::wstring_view text, std::wstring_view pattern, const ThreadState& settings) {
    if (pattern.empty()) return true;
    switch (settings.TitleMatchMode) {
    case 1: return text.substr(0, pattern.size()) == pattern;
    case 3: return text == pattern;
    case 4: return RegexFinds(text, pattern);
    default: return text.find(pattern) != std::wstring_view::npos;
    }
}

// Modes 1 and 3 make no difference for control text: outside mode 4 the pattern may stand anywhere
// in it.
bool TextContains(std::wstring_view text, std::wstring_view pattern, const ThreadState& settings) {
    if (pattern.empty()) return true;
    if (settings.TitleMatchMode == 4) return RegexFinds(text, pattern);
    return text.find(pattern) != std::wstring_view::npos;
}

void SetTitleRegexMatcher(TitleRegexMatcher matcher) { g_regexMatcher.store(matcher, std::memory_order_release); }

// All criteria present must hold; the first that fails ends the test, and the walk through the
// child windows comes last. With `count` false, the skip list, the match counters and the match
// list are left alone.
HWND WindowMatches(WindowCriteria& criteria, bool count) {
    const HWND candidate = criteria.Candidate();
    // A title holding only unknown keywords, such as "zrb_foo", parses without setting a flag and
    // therefore matches no window.
    if (!candidate || !criteria.Flags) return nullptr;
    const ThreadState& settings = *criteria.Settings;
    if (criteria.TitleLength &&
        !TitleMatches(criteria.CandidateTitle(), std::wstring_view(criteria.TitleText, criteria.TitleLength), settings))
        return nullptr;
    if (criteria.Flags & CriterionClass) {
        // A class is never a prefix or a part: only exact (or, in mode 4, a pattern).
        const std::wstring_view wanted(criteria.ClassText);
        const bool same = settings.TitleMatchMode == 4 ? RegexFinds(criteria.CandidateClass(), wanted)
                                                       : criteria.CandidateClass() == wanted;
        if (!same) return nullptr;
    }
    if ((criteria.Flags & CriterionPid) && criteria.CandidatePid() != criteria.Pid) return nullptr;
    if ((criteria.Flags & CriterionGroup) && !MatchesGroup(criteria)) return nullptr;
    if ((criteria.Flags & CriterionId) && candidate != criteria.IdWindow) return nullptr;
    if (!criteria.ExcludedTitle.empty() && TitleMatches(criteria.CandidateTitle(), criteria.ExcludedTitle, settings))
        return nullptr;
    if (count && criteria.SkipList)
        for (size_t i = 0; i < criteria.SkipCount; ++i)
            if (criteria.SkipList[i] == candidate) return nullptr;
    if (!criteria.WindowText.empty() || !criteria.ExcludedText.empty()) {
        ChildTextSearch search{&criteria};
        criteria.TextFoundWindow = nullptr;
        // The enumeration finishes before the call returns, so the search state can live on the
        // stack. With only an excluded text, a control with any text satisfies the empty wanted
        // text.
        EnumChildWindows(candidate, TestChildText, reinterpret_cast<LPARAM>(&search));
        if (search.Rejected || !search.Satisfied) return nullptr;
    }
    if (count) {
        ++criteria.MatchCount;
        criteria.LastMatch = candidate;
        if (criteria.MatchList) criteria.MatchList->push_back(candidate);
    }
    return candidate;
}

HWND SearchTopLevelWindows(WindowCriteria& criteria) {
    // An id is tested directly instead of enumerating, which also reaches child windows, not
    // listed by EnumWindows. A hidden child is accepted even when hidden windows are not detected.
    if (criteria.Flags & CriterionId) {
        const HWND window = criteria.IdWindow;
        if (window != BroadcastWindow()) {
            if (!IsWindow(window)) return nullptr;
            if (!criteria.Settings->DetectHiddenWindows && !IsWindowVisible(window) && !IsChildWindow(window))
                return nullptr;
        }
        criteria.SetCandidate(window);
        return WindowMatches(criteria, true);
    }
    EnumWindows(TestTopLevel, reinterpret_cast<LPARAM>(&criteria));
    // Relies on MatchCount being zero before the search starts.
    return criteria.MatchCount ? criteria.LastMatch : nullptr;
}

// ---- Searches ----

bool IsActiveWindowTitle(const WindowTexts& texts) {
    // Only the single letter counts, and only without other texts; "A" with a window text is an
    // ordinary title search.
    const wchar_t* t = texts.Title;
    return t && (t[0] == L'A' || t[0] == L'a') && !t[1] && (!texts.Text || !*texts.Text) &&
           (!texts.ExcludedTitle || !*texts.ExcludedTitle) && (!texts.ExcludedText || !*texts.ExcludedText);
}

bool AllTextsEmpty(const WindowTexts& texts) {
    for (const wchar_t* t : {texts.Title, texts.Text, texts.ExcludedTitle, texts.ExcludedText})
        if (t && *t) return false;
    return true;
}

// The special cases come first: "A" gives the foreground window and four empty texts the last
// found one, and neither looks at `findLast` or the skip list.
HWND FindWindowMatch(const WindowTexts& texts, const ThreadState& settings, bool findLast, bool updateLastFound,
                     const HWND* skipList, size_t skipCount) {
    if (IsActiveWindowTitle(texts)) {
        HWND active = ActiveWindowIfDetectable(settings);
        RememberFound(active, updateLastFound);
        return active;
    }
    if (AllTextsEmpty(texts)) return GetLastFoundWindow(settings);
    // The record holds two 1 KiB texts: it lives on the heap, not on a hook thread's stack.
    auto* criteria = new WindowCriteria;
    HWND found = nullptr;
    if (ParseWindowCriteria(*criteria, settings, texts)) {
        criteria->FindLast = findLast;
        criteria->SkipList = skipList;
        criteria->SkipCount = skipCount;
        found = SearchTopLevelWindows(*criteria);
    }
    delete criteria;
    RememberFound(found, updateLastFound);
    return found;
}

HWND IsWindowActiveMatch(const WindowTexts& texts, const ThreadState& settings, bool updateLastFound) {
    if (IsActiveWindowTitle(texts)) {
        HWND active = ActiveWindowIfDetectable(settings);
        RememberFound(active, updateLastFound);
        return active;
    }
    HWND active = GetForegroundWindow();
    if (!active) return nullptr;
    // With no criteria the question becomes whether the last found window is the active one.
    if (AllTextsEmpty(texts)) return GetLastFoundWindow(settings) == active ? active : nullptr;
    if (!settings.DetectHiddenWindows && !IsWindowVisible(active)) return nullptr;
    auto* criteria = new WindowCriteria;
    HWND found = nullptr;
    if (ParseWindowCriteria(*criteria, settings, texts)) {
        criteria->SetCandidate(active);
        found = WindowMatches(*criteria, false);
    }
    delete criteria;
    RememberFound(found, updateLastFound);
    return found;
}

// The stored handle may have outlived its window, so it is checked at each use. A hidden window
// still counts when it is a child window or one of this program's own GUI windows.
HWND GetLastFoundWindow(const ThreadState& settings) {
    HWND window = settings.LastFoundWindow;
    if (!window || !IsWindow(window)) return nullptr;
    if (IsWindowVisible(window) || settings.DetectHiddenWindows || IsChildWindow(window) || IsOwnGuiWindow(window))
        return window;
    return nullptr;
}

// ---- Window helpers ----

size_t ReadWindowTitleWithTimeout(HWND window, wchar_t* buffer, size_t size) {
    DWORD_PTR result = 0;
    if (!buffer) {
        if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &result)) return 0;
        return size_t(result);
    }
    if (size == 0) return 0;
    buffer[0] = L'\0';
    if (!SendMessageTimeoutW(window, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                             5000, &result))
        return 0;
    size_t length = size_t(result);
    // The count comes from the window's own reply and is not relied on: with a size of 10, a reply
    // of 50 becomes 9, which keeps the terminator inside the buffer.
    if (length > size - 1) length = size - 1;
    while (length && buffer[length - 1] == L'\0') --length;
    buffer[length] = L'\0';
    return length;
}

std::wstring ReadWindowTextWithTimeout(HWND window) {
    const size_t length = ReadWindowTitleWithTimeout(window, nullptr, 0);
    if (length == 0) return std::wstring();
    std::wstring text(length + 1, L'\0');
    // The text may change between the two messages, so the final length comes from the second one.
    text.resize(ReadWindowTitleWithTimeout(window, text.data(), text.size()));
    return text;
}

bool WindowNotResponding(HWND window) {
    using HungTest = BOOL(WINAPI*)(HWND);
    static const HungTest isHung = [] {
        HMODULE user32 = GetModuleHandleW(L"user32");
        return user32 ? reinterpret_cast<HungTest>(reinterpret_cast<void*>(GetProcAddress(user32, "IsHungAppWindow")))
                      : nullptr;
    }();
    if (isHung) return isHung(window) != FALSE;
    DWORD_PTR result = 0;
    // Without IsHungAppWindow an empty message is sent instead, so this can block for up to 5
    // seconds.
    return !SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

// Climbs only while the window has the child style: for an owned popup GetParent would return the
// owner, which is not an ancestor.
HWND TopLevelAncestor(HWND window) {
    HWND parent;
    while (window && IsChildWindow(window) && (parent = GetParent(window)) != nullptr) window = parent;
    return window;
}

bool IsOwnGuiWindow(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId()) return false;
    wchar_t name[16];
    // A class name too long for the buffer arrives cut to 15 characters and so cannot equal the
    // 9-character name.
    return GetClassNameW(window, name, 16) > 0 && std::wcscmp(name, L"ZorbinGUI") == 0;
}
