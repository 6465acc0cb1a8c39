#pragma once
// What the window and control commands share: reading the four window texts from the
// argument slots, choosing the target window, group members, and output helpers.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>
#include <string_view>

#include "base/exec_result.h"
#include "windows/window_search.h"

struct ScriptLine;
struct ScriptVar;
struct ThreadState;
struct WindowGroup;
struct GroupEntry;

// The texts in argument slots `title`, `text`, `excludedTitle`, `excludedText` (an index
// of -1 gives the empty text).
WindowTexts TextsAt(int title, int text, int excludedTitle, int excludedText);

// The window a command acts on: "A" alone the active window, all empty the last found
// window, otherwise the first match (the last found window is not updated).
HWND TargetWindow(const WindowTexts& texts, const ThreadState& settings);
HWND TargetWindow(const WindowTexts& texts);

// Copies of the four texts that survive a wait (threads run meanwhile reuse the slots).
struct SavedWindowTexts {
    std::wstring Title, Text, ExcludedTitle, ExcludedText;
    explicit SavedWindowTexts(const WindowTexts& texts);
    WindowTexts View() const { return {Title.c_str(), Text.c_str(), ExcludedTitle.c_str(), ExcludedText.c_str()}; }
};

// The group named after a "zrb_group" keyword that starts the title, or none.
WindowGroup* GroupOfTitle(const wchar_t* title);
// The title is the group form of a command: "zrb_group NAME" with the other texts empty.
bool IsGroupForm(const WindowTexts& texts);
// The first entry of the group whose criteria the window matches, or none.
const GroupEntry* GroupMemberEntry(WindowGroup* group, HWND window, const ThreadState& settings);
// Calls `act` for every top-level window that matches an entry of the group; windows
// are considered when visible, or hidden too with DetectHiddenWindows or `includeHidden`.
// Returns how many windows were acted on.
int ForEachGroupWindow(WindowGroup* group, bool includeHidden, const std::function<void(HWND)>& act);
// The top-level windows in Z-order, top first.
std::vector<HWND> TopLevelWindows();

// Output variables.
ExecResult AssignOutput(ScriptVar* var, std::wstring_view text);
ExecResult AssignOutputInteger(ScriptVar* var, int64_t value);
// "0x" and lower-case hexadecimal digits.
std::wstring HandleText(HWND window);

// An argument read as the commands read integers: decimal, or hexadecimal after "0x".
int64_t ArgInteger(int index);
bool ArgIsEmpty(int index);
bool EqualsWord(const wchar_t* text, const wchar_t* word);  // whole text, any case
bool StartsWithWord(const wchar_t* text, const wchar_t* word);

// The descendants of a window in enumeration order.
std::vector<HWND> DescendantsOf(HWND window);
// A control's name: its class followed by its ordinal among the descendants of that
// class (Edit2 is the second Edit). Empty when the control is not among them.
std::wstring ClassAndNumber(HWND window, HWND control);

// A message to another program's control: abort when it is hung, give up after the
// time-out. False when the message failed or timed out.
bool SendTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& reply, UINT timeoutMs = 2000);
