// Window groups: GroupAdd collects criteria under a name; GroupActivate and GroupDeactivate
// cycle through the members (or the non-members), remembering the windows visited in the
// current cycle; GroupClose closes members.
#include <algorithm>
#include <string>
#include <vector>

#include "base/messages.h"
#include "core/arena.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "events/wait_condition.h"
#include "exec/execute_lines.h"
#include "exec/prepare_args.h"
#include "names/labels.h"
#include "loader/line_data.h"
#include "loader/line_construction.h"
#include "loader/script_line.h"
#include "windows/command_support.h"
#include "windows/window_activation.h"
#include "commands/command_routines.h"
#include "windows/window_groups.h"

namespace {

// The windows visited in the current cycle, and the group the cycle belongs to.
constexpr size_t MaxVisitedWindows = 500;
// One list serves all groups, so a command on another group ends the cycle in progress.
std::vector<HWND> g_visited;
WindowGroup* g_visitedGroup = nullptr;

// Runs before the list is read: the same group keeps its cycle, another one starts with an empty
// list.
void BelongTo(WindowGroup* group) {
    if (group == g_visitedGroup) return;
    g_visited.clear();
    g_visitedGroup = group;
}

// Null and repeated handles are ignored, so the size of the list counts distinct windows, which
// the `visitedAtStart <= 1` tests rely on. Once the list is full, further windows are not
// remembered.
void Visit(HWND window) {
    if (!window || std::find(g_visited.begin(), g_visited.end(), window) != g_visited.end()) return;
    if (g_visited.size() >= MaxVisitedWindows) return;
    g_visited.push_back(window);
}

bool Visited(HWND window) { return std::find(g_visited.begin(), g_visited.end(), window) != g_visited.end(); }

// The group bound to the line wins over a lookup by name. The result can be null, which the
// commands treat as nothing to do.
WindowGroup* GroupOfLine(ScriptLine* line) {
    if (WindowGroup* group = LineWindowGroup(*line)) return group;
    return FindWindowGroup(ArgText(0), ArgLength(line, 0));
}

bool IsReverse(int index) { return EqualsWord(ArgText(index), L"R"); }

// The group's next window activated; the label of an entry without windows, when it has one
// and nothing was visited yet, is returned for the caller to run.
ScriptLabel* ActivateNext(WindowGroup* group, bool reverse, const GroupEntry* startAt = nullptr) {
    // Set even when the group turns out to be empty. GroupCloseCommand reads it to choose between
    // closing members and closing non-members.
    group->LastMode = 1;
    BelongTo(group);
    const GroupEntry* first = group->FirstEntry;
    if (!first) return nullptr;
    const ThreadState& settings = CurrentThread();
    HWND foreground = GetForegroundWindow();
    const GroupEntry* start = startAt ? startAt : GroupMemberEntry(group, foreground, settings);
    // With `startAt` the walk resumes at the entry of a window just closed, so whatever is in
    // front by now is not counted as visited.
    const bool foregroundIsMember = start != nullptr && !startAt;
    if (foregroundIsMember) {
        Visit(foreground);
    } else if (!start) {
        // Coming from outside the group starts a new cycle at the first entry.
        start = first;
        g_visited.clear();
    }
    // Taken after the foreground window was added: with a member in front, 1 means that no other
    // window was visited and a second lap has nothing to go back to.
    const size_t visitedAtStart = g_visited.size();
    bool walkedAgain = false;
    const GroupEntry* entry = start;
    auto* criteria = new WindowCriteria;
    ScriptLabel* label = nullptr;
    for (;;) {
        // Stays null when the entry's criteria cannot be parsed, and the walk then moves on as if
        // nothing matched. "R" changes the search direction only when the foreground window was
        // not counted as a member.
        HWND found = nullptr;
        if (ParseWindowCriteria(*criteria, CurrentThread(),
                                {entry->Title, entry->Text, entry->ExcludedTitle, entry->ExcludedText})) {
            // The bottommost match is the one least recently active.
            criteria->FindLast = !(reverse && !foregroundIsMember);
            // The search reads the vector's own storage, so g_visited must not change until it
            // returns. Both values are set again on each round because the list is cleared between
            // entries.
            criteria->SkipList = g_visited.data();
            criteria->SkipCount = g_visited.size();
            criteria->MatchCount = 0;
            criteria->LastMatch = nullptr;
            found = SearchTopLevelWindows(*criteria);
        }
        if (found) {
            (void)ActivateWindow(found);
            // Added whether or not the activation worked, so the next call in this cycle skips the
            // window and moves on.
            Visit(found);
            RestWinDelay();
            break;
        }
        // On the start entry, a member in front already fills the list and holds the label back.
        // On later entries the list was just cleared, so their labels count.
        if (entry->Label && g_visited.empty()) {
            label = entry->Label;
            break;
        }
        entry = entry->Next;
        g_visited.clear();
        // The entries form a ring, so meeting the start again completes a lap.
        if (entry == start) {
            // Every window of the cycle was visited: begin it again from the window in front.
            if (walkedAgain || visitedAtStart <= 1) break;
            // Example: one entry matches A, B and C, all visited, with C in front. The first lap
            // finds nothing and clears the list, C is added again, and the second lap can choose
            // between A and B.
            walkedAgain = true;
            if (foregroundIsMember) Visit(foreground);
        }
    }
    delete criteria;
    return label;
}

// Recognised by its title alone. A title too long for the buffer is cut to 31 characters and
// cannot equal these 15.
bool IsDesktopWindow(HWND window) {
    wchar_t title[32];
    return GetWindowTextW(window, title, 32) > 0 && std::wstring(title) == L"Program Manager";
}

void DeactivateToNext(WindowGroup* group, bool reverse) {
    group->LastMode = 0;
    BelongTo(group);
    const ThreadState& settings = CurrentThread();
    HWND foreground = GetForegroundWindow();
    // Stepping out of the group begins a new round of the non-members.
    if (GroupMemberEntry(group, foreground, settings)) g_visited.clear();
    const size_t visitedAtStart = g_visited.size();
    for (int pass = 0; pass < 2; ++pass) {
        HWND chosen = nullptr;
        // When false, the loop below runs to its end and the last candidate stays; when true, the
        // first one is taken. Worked out for each pass because the list changes in between.
        const bool topmostFirst = reverse && !g_visited.empty();
        for (HWND window : TopLevelWindows()) {
            if (!IsWindowVisible(window) || (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) continue;
            if (IsDesktopWindow(window) || Visited(window)) continue;
            if (GroupMemberEntry(group, window, CurrentThread())) continue;
            chosen = window;
            if (topmostFirst) break;
        }
        if (chosen) {
            // A visible window it owns (a dialog in front of it) is the one to activate.
            for (HWND window : TopLevelWindows())
                if (window != chosen && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == chosen) {
                    // The loop has to stop here: its condition compares with `chosen`, which now
                    // names the owned window.
                    chosen = window;
                    break;
                }
            (void)ActivateWindow(chosen);
            Visit(chosen);
            RestWinDelay();
            return;
        }
        // Starting over is worth it only if more than one window had been visited. The second pass
        // then excludes just the foreground window.
        if (pass == 1 || visitedAtStart <= 1) return;
        g_visited.clear();
        Visit(foreground);
    }
}

void CloseAndWait(HWND window) {
    // Posted, not sent, so the command does not sit inside the window's own handling of the
    // message. The wait has a limit and its result is dropped, so a window that stays open does
    // not stop the command.
    PostMessageW(window, WM_CLOSE, 0, 0);
    (void)WaitForCondition([window] { return !IsWindow(window); }, 500, nullptr);
}

// An exact comparison in which case counts; neither pointer may be null.
bool SameText(const wchar_t* a, const wchar_t* b) { return std::wstring_view(a) == std::wstring_view(b); }

// A label of GroupActivate runs as a Gosub runs it: a label outside every function sees
// the global variables, not the calling function's locals.
ExecResult RunGroupLabel(ScriptLine* line, ScriptLabel* label) {
    // The same rule as for a Gosub: no jump into a block that does not enclose the line.
    if (ScriptLine* parent = label->Line ? label->Line->EnclosingBlock : nullptr) {
        // Climbs outwards from the line. Reaching the top without meeting the label's block means
        // that the block does not enclose the line.
        ScriptLine* block = line->EnclosingBlock;
        while (block != parent) {
            if (!block) return ReportLineError(line, Msg::JumpIntoBlock, ErrorKind::Error, label->Name);
            block = block->EnclosingBlock;
        }
    }
    ThreadState& thread = CurrentThread();
    const bool setAside = thread.ActiveFunc && IsOutsideFunctions(label->Line);
    ScriptFunc* active = thread.ActiveFunc;
    ScriptFunc* suspended = thread.SuspendedFunc;
    if (setAside) {
        // The calling function is parked here while the label runs with no active function.
        thread.SuspendedFunc = active;
        thread.ActiveFunc = nullptr;
    }
    ExecResult result = RunLabel(label);
    if (setAside) {
        ThreadState& after = CurrentThread();
        // Both fields come back from the saved copies, whatever the label left in them.
        after.ActiveFunc = active;
        after.SuspendedFunc = suspended;
    }
    // A Return inside the label ends just the label, so the calling code goes on; other results
    // are passed up unchanged.
    return result == ExecResult::Returned ? ExecResult::Ok : result;
}

}  // namespace

ExecResult GroupAddCommand(ScriptLine* line) {
    WindowGroup* group = LineWindowGroup(*line);
    if (!group) {
        const wchar_t* failure = nullptr;
        group = FindOrCreateWindowGroup(ArgText(0), ArgLength(line, 0), &failure);
        if (!group) {
            std::wstring message = failure ? failure : MessageText(Msg::OutOfMemory);
            message += L"  The current thread will exit.";
            return ReportLineError(line, message.c_str(), ErrorKind::Error, ArgText(0));
        }
    }
    ScriptLabel* label = nullptr;
    if (!ArgIsEmpty(3)) {
        // Checked before the entry is allocated, so a bad label adds nothing to the group.
        label = LookupLabel(ArgText(3));
        if (!label || !label->Line)
            return ReportLineError(line, ThreadExitText(Msg::TargetLabelMissing),
                                   ErrorKind::Error, ArgText(3));
    }
    const wchar_t* title = ArgText(1);
    const wchar_t* text = ArgText(2);
    const wchar_t* excludedTitle = ArgText(4);
    const wchar_t* excludedText = ArgText(5);
    // A group of "every window" leaves out the desktop.
    if (!*title && !*text && !*excludedTitle && !*excludedText) excludedTitle = L"Program Manager";
    // The desktop exclusion is filled in by now, so a repeated "every window" matches the stored
    // entry. The label is not compared: adding the same criteria with another label keeps the
    // first label.
    if (const GroupEntry* entry = group->FirstEntry) {
        do {
            if (SameText(entry->Title, title) && SameText(entry->Text, text) &&
                SameText(entry->ExcludedTitle, excludedTitle) && SameText(entry->ExcludedText, excludedText))
                return ExecResult::Ok;
            entry = entry->Next;
        } while (entry != group->FirstEntry);
    }
    PermArena& arena = ScriptArena();
    void* block = arena.Allocate(sizeof(GroupEntry));
    if (!block) return ReportThreadError(line, Msg::OutOfMemory);
    auto* entry = new (block) GroupEntry();
    // The entry outlives this command, so it holds its own copies of the argument texts.
    entry->Title = arena.CopyText(title);
    entry->Text = arena.CopyText(text);
    entry->ExcludedTitle = arena.CopyText(excludedTitle);
    entry->ExcludedText = arena.CopyText(excludedText);
    // Tested before linking, so an incomplete entry never gets into the ring.
    if (!entry->Title || !entry->Text || !entry->ExcludedTitle || !entry->ExcludedText) return ExecResult::Fail;
    entry->Label = label;
    if (group->LastEntry) group->LastEntry->Next = entry;
    else group->FirstEntry = entry;
    group->LastEntry = entry;
    // Closes the ring, after FirstEntry is set: a lone entry points to itself, and adding B after
    // A gives A, B, A.
    entry->Next = group->FirstEntry;
    return ExecResult::Ok;
}

ExecResult GroupActivateCommand(ScriptLine* line) {
    WindowGroup* group = GroupOfLine(line);
    if (!group) return ExecResult::Ok;
    ScriptLabel* label = ActivateNext(group, IsReverse(1));
    return label ? RunGroupLabel(line, label) : ExecResult::Ok;
}

ExecResult GroupDeactivateCommand(ScriptLine* line) {
    WindowGroup* group = GroupOfLine(line);
    if (group) DeactivateToNext(group, IsReverse(1));
    return ExecResult::Ok;
}

ExecResult GroupCloseCommand(ScriptLine* line) {
    WindowGroup* group = GroupOfLine(line);
    if (!group) return ExecResult::Ok;
    if (EqualsWord(ArgText(1), L"A")) {
        // All members are asked to close without waiting for each one, and the delay comes once,
        // if there were any.
        const int closed = ForEachGroupWindow(group, false, [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); });
        if (closed) RestWinDelay();
        return ExecResult::Ok;
    }
    const bool reverse = IsReverse(1);
    HWND foreground = GetForegroundWindow();
    // Looked up before closing, while the window can still be matched. Passing it on lets
    // ActivateNext continue at the same entry instead of restarting at the first.
    const GroupEntry* entry = GroupMemberEntry(group, foreground, CurrentThread());
    if (group->LastMode == 1) {
        // After GroupActivate a non-member in front is left open and the command just moves to the
        // group.
        if (!entry) {
            (void)ActivateNext(group, reverse);
            return ExecResult::Ok;
        }
        CloseAndWait(foreground);
        RestWinDelay();
        (void)ActivateNext(group, reverse, entry);
        return ExecResult::Ok;
    }
    // In the other mode the roles are swapped: a member in front is left open and only a
    // non-member is closed.
    if (!entry) {
        CloseAndWait(foreground);
        RestWinDelay();
    }
    DeactivateToNext(group, reverse);
    return ExecResult::Ok;
}
