/*
 * Turns a command's argument slots into window texts, and those texts into one window, a group or
 * a list of windows. A command typically gets its texts from TextsAt and passes them to
 * TargetWindow, which tries the active window, then the last found one, then a search. Group
 * commands go from GroupOfTitle to ForEachGroupWindow, which tests each top-level window against
 * the entries of the group. Settings such as DetectHiddenWindows come from the current script
 * thread, so the same texts can select different windows in different threads.
 */
#include "windows/command_support.h"
#include "base/chars.h"

#include <cwchar>

#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "values/number_text.h"
#include "values/script_var.h"
#include "windows/window_groups.h"

namespace {


// Shared by the top-level and the child enumeration; param carries the address of the caller's
// vector. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

}  // namespace

WindowTexts TextsAt(int title, int text, int excludedTitle, int excludedText) {
    auto at = [](int i) { return i < 0 ? L"" : ArgText(i); };
    return {at(title), at(text), at(excludedTitle), at(excludedText)};
}

HWND TargetWindow(const WindowTexts& texts, const ThreadState& settings) {
    if (IsActiveWindowTitle(texts)) {
        HWND active = GetForegroundWindow();
        // A hidden active window counts as no window unless the thread detects hidden ones; there
        // is no fallback to a search.
        if (active && !settings.DetectHiddenWindows && !IsWindowVisible(active)) return nullptr;
        return active;
    }
    if (AllTextsEmpty(texts)) return GetLastFoundWindow(settings);
    return FindWindowMatch(texts, settings);
}

HWND TargetWindow(const WindowTexts& texts) { return TargetWindow(texts, CurrentThread()); }

// Null texts become empty strings, because a std::wstring must not be built from a null pointer.
SavedWindowTexts::SavedWindowTexts(const WindowTexts& texts)
    : Title(texts.Title ? texts.Title : L""), Text(texts.Text ? texts.Text : L""),
      ExcludedTitle(texts.ExcludedTitle ? texts.ExcludedTitle : L""),
      ExcludedText(texts.ExcludedText ? texts.ExcludedText : L"") {}

WindowGroup* GroupOfTitle(const wchar_t* title) {
    if (!StartsWithWord(title, L"zrb_group")) return nullptr;
    // 9 is the length of the keyword. From "zrb_group  Mail x" the two blanks are skipped and the
    // name is "Mail", length 4; it is passed with its length because no terminator follows it.
    const wchar_t* name = title + 9;
    while (IsBlank(*name)) ++name;
    size_t length = 0;
    while (name[length] && !IsBlank(name[length])) ++length;
    return FindWindowGroup(name, length);
}

// All four texts must be non-null, since they are dereferenced without a test.
bool IsGroupForm(const WindowTexts& texts) {
    return StartsWithWord(texts.Title, L"zrb_group") && !*texts.Text && !*texts.ExcludedTitle && !*texts.ExcludedText;
}

const GroupEntry* GroupMemberEntry(WindowGroup* group, HWND window, const ThreadState& settings) {
    const GroupEntry* first = group ? group->FirstEntry : nullptr;
    if (!first || !window) return nullptr;
    auto* criteria = new WindowCriteria;
    const GroupEntry* found = nullptr;
    const GroupEntry* entry = first;
    // The entries may form a ring, so the walk ends on coming back to the first one as well as on
    // a null link. Entries whose criteria don't parse are passed over.
    do {
        if (ParseWindowCriteria(*criteria, settings,
                                {entry->Title, entry->Text, entry->ExcludedTitle, entry->ExcludedText})) {
            criteria->SetCandidate(nullptr);
            criteria->SetCandidate(window);
            if (WindowMatches(*criteria, false)) found = entry;
        }
        entry = entry->Next;
    } while (!found && entry && entry != first);
    delete criteria;
    return found;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

int ForEachGroupWindow(WindowGroup* group, bool includeHidden, const std::function<void(HWND)>& act) {
    if (!group) return 0;
    int acted = 0;
    // The list is complete before the first call of act, so act may close or reorder windows
    // without disturbing the walk. The settings are fetched anew for each window.
    for (HWND window : TopLevelWindows()) {
        const ThreadState& settings = CurrentThread();
        if (!includeHidden && !settings.DetectHiddenWindows && !IsWindowVisible(window)) continue;
        if (!GroupMemberEntry(group, window, settings)) continue;
        act(window);
        ++acted;
    }
    return acted;
}

ExecResult AssignOutput(ScriptVar* var, std::wstring_view text) {
    // A null variable means there is nowhere to store the result, which counts as success.
    if (!var) return ExecResult::Ok;
    return var->AssignText(text.data(), ptrdiff_t(text.size()));
}

ExecResult AssignOutputInteger(ScriptVar* var, int64_t value) { return var ? var->AssignInteger(value) : ExecResult::Ok; }

std::wstring HandleText(HWND window) {
    wchar_t text[24];
    // At most "0x", eight digits and the terminator are written, 11 of the 24 places. Window
    // handles have only 32 significant bits, even in 64-bit processes.
    std::swprintf(text, 24, L"0x%x", unsigned(reinterpret_cast<uintptr_t>(window)));
    return text;
}

int64_t ArgInteger(int index) { return TextToInteger(ArgText(index)); }

bool ArgIsEmpty(int index) { return !*ArgText(index); }

// A text shorter than the word fails at its terminator, so nothing beyond it is read; a longer one
// fails the final test.
bool EqualsWord(const wchar_t* text, const wchar_t* word) {
    for (; *word; ++text, ++word)
        if (AsciiLower(*text) != AsciiLower(*word)) return false;
    return !*text;
}

bool StartsWithWord(const wchar_t* text, const wchar_t* word) {
    for (; *word; ++text, ++word)
        if (!*text || AsciiLower(*text) != AsciiLower(*word)) return false;
    return true;
}

std::vector<HWND> DescendantsOf(HWND window) {
    std::vector<HWND> windows;
    // With a null parent EnumChildWindows would list the top-level windows, so null is answered
    // with an empty list.
    if (window) EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::wstring ClassAndNumber(HWND window, HWND control) {
    wchar_t wanted[ClassNameChars + 1];
    if (GetClassNameW(control, wanted, int(ClassNameChars + 1)) <= 0) return std::wstring();
    int ordinal = 0;
    for (HWND child : DescendantsOf(window)) {
        wchar_t name[ClassNameChars + 1];
        // Counting comes before the comparison with control, so numbers start at 1: among Button,
        // Edit, Button the last child is Button2. Class names must match exactly, including case.
        if (GetClassNameW(child, name, int(ClassNameChars + 1)) > 0 && std::wcscmp(name, wanted) == 0) ++ordinal;
        if (child == control) return std::wstring(wanted) + std::to_wstring(ordinal);
    }
    return std::wstring();
}

bool SendTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& reply, UINT timeoutMs) {
    // The result tells only whether the message was answered; the answer itself is in reply, where
    // 0 can be a valid value.
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, timeoutMs, &reply) != 0;
}
