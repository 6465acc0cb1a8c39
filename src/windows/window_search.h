#pragma once
// Window criteria and the window search: how the four window texts (title, text, excluded
// title, excluded text) and the title keywords become a WindowCriteria, how one window is
// tested against it, and the searches over the top-level windows (first match, last match,
// the active window, the last found window).
//
// The search makes no use of the message pump and keeps no state of its own, so the hook
// thread may call it too (with the defaults' settings and without updating a last found
// window). Reads of other processes' texts all have time-outs.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ThreadState;
struct WindowGroup;

// The four texts that select windows; a null text counts as empty.
struct WindowTexts {
    const wchar_t* Title = L"";
    const wchar_t* Text = L"";
    const wchar_t* ExcludedTitle = L"";
    const wchar_t* ExcludedText = L"";
};

enum WindowCriteriaFlag : uint8_t {
    CriterionTitle = 1,
    CriterionId = 2,
    CriterionPid = 4,
    CriterionClass = 8,
    CriterionGroup = 16,
};

constexpr size_t CriteriaTextChars = 1023;  // title and class criteria are cut to this
constexpr size_t ClassNameChars = 256;
// The broadcast handle passes an id criterion without being a window.
inline HWND BroadcastWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFF)); }

struct WindowCriteria {
    uint8_t Flags = 0;
    const ThreadState* Settings = nullptr;
    wchar_t TitleText[CriteriaTextChars + 1] = {};
    size_t TitleLength = 0;
    wchar_t ClassText[CriteriaTextChars + 1] = {};
    std::wstring_view ExcludedTitle, WindowText, ExcludedText;
    HWND IdWindow = nullptr;
    DWORD Pid = 0;
    WindowGroup* Group = nullptr;

    bool FindLast = false;
    const HWND* SkipList = nullptr;  // windows that must not match (GroupActivate's visited list)
    size_t SkipCount = 0;
    unsigned MatchCount = 0;         // counted matches
    HWND LastMatch = nullptr;
    std::vector<HWND>* MatchList = nullptr;  // when set, every counted match is appended (WinGet List)

    HWND TextFoundWindow = nullptr;  // the control whose text satisfied WindowText

    // The candidate and what has been read of it; each is fetched only when a criterion
    // needs it, once per candidate.
    void SetCandidate(HWND window);
    HWND Candidate() const { return candidate_; }
    std::wstring_view CandidateTitle();
    std::wstring_view CandidateClass();
    DWORD CandidatePid();

private:
    HWND candidate_ = nullptr;
    bool haveTitle_ = false, haveClass_ = false, havePid_ = false;
    DWORD pid_ = 0;
    size_t classLength_ = 0;
    wchar_t class_[ClassNameChars + 1] = {};
    // Most titles fit the short buffer; a longer one (up to 32,767 characters) goes to the heap.
    wchar_t shortTitle_[512] = {};
    std::wstring longTitle_;
    std::wstring_view title_;
};

// Fills `criteria` from the texts. False when an id or group criterion cannot be
// satisfied (nothing can match).
bool ParseWindowCriteria(WindowCriteria& criteria, const ThreadState& settings, const WindowTexts& texts);

// The title-match modes (all case-sensitive): 1 prefix, 2 substring, 3 exact, 4 regular
// expression found in the text. An empty pattern always matches.
bool TitleMatches(std::wstring_view text, std::wstring_view pattern, const ThreadState& settings);
// The control-text rule: a substring, or a regular expression in mode 4.
bool TextContains(std::wstring_view text, std::wstring_view pattern, const ThreadState& settings);

// The regular-expression engine registers its matcher here (title-match mode 4). It must
// be callable from any thread. Until one is registered, mode 4 matches nothing.
using TitleRegexMatcher = bool (*)(std::wstring_view text, std::wstring_view pattern);
void SetTitleRegexMatcher(TitleRegexMatcher matcher);

// Tests the criteria's candidate; when `count`, a match is counted (MatchCount, LastMatch,
// MatchList). Returns the candidate or none.
HWND WindowMatches(WindowCriteria& criteria, bool count);

// Each matching top-level window in turn is counted; stops at the first unless FindLast.
// Returns the last counted match.
HWND SearchTopLevelWindows(WindowCriteria& criteria);

// WinExist: the first (or last) window matching the texts, or none.
HWND FindWindowMatch(const WindowTexts& texts, const ThreadState& settings, bool findLast = false,
                     bool updateLastFound = false, const HWND* skipList = nullptr, size_t skipCount = 0);
// WinActive: the active window when it matches the texts, or none.
HWND IsWindowActiveMatch(const WindowTexts& texts, const ThreadState& settings, bool updateLastFound = false);
// The thread's last found window while it is still usable, else none.
HWND GetLastFoundWindow(const ThreadState& settings);

// "A" (either case) alone selects the active window.
bool IsActiveWindowTitle(const WindowTexts& texts);
bool AllTextsEmpty(const WindowTexts& texts);

// Reading another process's window without waiting on it for ever: WM_GETTEXT (or, with no
// buffer, WM_GETTEXTLENGTH) with abort-if-hung and a 5 s time-out. Returns the length
// (clamped to size - 1, trailing NULs not counted); the text is terminated. 0 on failure.
size_t ReadWindowTitleWithTimeout(HWND window, wchar_t* buffer, size_t size);
// The same into a string of whatever length the window reports.
std::wstring ReadWindowTextWithTimeout(HWND window);

// Whether a window's thread is not answering messages.
bool WindowNotResponding(HWND window);
// The window itself or its nearest ancestor without the child style.
HWND TopLevelAncestor(HWND window);
// The window is the script's own GUI window.
bool IsOwnGuiWindow(HWND window);
