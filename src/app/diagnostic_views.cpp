/*
 * Builds the diagnostic texts in one caller-owned buffer, piece by piece: each piece starts at the
 * length returned so far and so overwrites the previous terminator. The lines view walks a ring of
 * executed lines and starts over with fewer entries when the text nearly fills the buffer. The
 * variables view merges two sorted lists for each scope, and the key-history view puts a header
 * and a footer around a table it is given. RenderLinesView and RenderVariablesView only fetch the
 * live state and hand it to their From counterparts, which work on whatever data they get.
 */
#include "app/diagnostic_views.h"

#include <cwchar>

#include "core/line_render.h"
#include "base/text_builder.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "names/functions.h"
#include "names/scopes.h"
#include "values/script_var.h"

namespace {

// Appends at buffer[len]; returns the new length.
size_t AppendAt(wchar_t* buffer, size_t room, size_t len, const wchar_t* text) {
    // Without space for one character besides the terminator the length comes back unchanged, so
    // calls can be chained on a full buffer without a check after each.
    if (len + 1 >= room) return len;
    TextBuilder out(buffer + len, room - len);
    out.Append(text);
    return len + out.Length();
}

// ---- Lines view ----

const wchar_t LinesHeader[] =
    L"Script lines most recently executed (oldest first).  Press [F5] to refresh.  The seconds elapsed between a "
    L"line and the one after it is in parentheses to the right (if not 0).  The bottommost line's elapsed time is "
    L"the number of seconds since it executed.\r\n\r\n";
const wchar_t RefreshFooter[] = L"\r\nPress [F5] to refresh.";

constexpr size_t MaxLineRow = 200;
// With this little room left the oldest lines give way so that the newest ones and the
// footer are shown.
constexpr size_t NearlyFullRoom = 24;
constexpr int MinRetryCount = 120;
constexpr int RetryDrop = 100;

void FormatSeconds(wchar_t* out, size_t capacity, const wchar_t* format, int elapsedMs) {
    // A negative result means the text did not fit or could not be formatted; the caller then gets
    // an empty string instead of a partial one.
    if (std::swprintf(out, capacity, format, elapsedMs / 1000.0) < 0) out[0] = L'\0';
}

// One entry's row, cut to 200 characters or the room left, always ending in CR LF when
// anything of it fits.
void AppendLineRow(TextBuilder& out, const ScriptLine& line, bool stillWaiting, int elapsedMs) {
    const size_t room = out.Room();
    const size_t limit = room < MaxLineRow ? room : MaxLineRow;
    if (limit == 0) return;

    wchar_t rendered[MaxLineRow + 8];
    TextBuilder renderedText(rendered, sizeof(rendered) / sizeof(rendered[0]));
    RenderLine(line, renderedText, MaxLineRow);
    size_t renderedLen = renderedText.Length();
    // The row gets its own line end after the elapsed time, so a newline that closes the rendering
    // is removed first.
    if (renderedLen && rendered[renderedLen - 1] == L'\n') rendered[--renderedLen] = L'\0';
    // The rendering starts with the line number and ": "; the waiting note goes after it.
    size_t prefixLen = 0;
    while (prefixLen < renderedLen && rendered[prefixLen] != L':') ++prefixLen;
    // Steps over the colon and the space: in "012: Sleep" the colon is at 3 and the prefix is 5
    // long. Without a colon the whole text counts as prefix, and the waiting note would follow it.
    prefixLen = prefixLen + 2 <= renderedLen ? prefixLen + 2 : renderedLen;

    wchar_t tail[48] = L"";
    // Only 40 of the 48 characters are offered, which leaves space for the CR LF added below.
    if (!stillWaiting && elapsedMs != 0) FormatSeconds(tail, 40, L" (%0.2f)", elapsedMs);
    std::wcscat(tail, L"\r\n");
    const size_t tailLen = std::wcslen(tail);

    wchar_t head[MaxLineRow + 1];
    // The tail is taken off the limit first, so a long line loses its own end and not its time or
    // line break. With a limit of 200 and the tail " (1.50)" plus CR LF, 9 characters, the head
    // keeps 191.
    const size_t headRoom = limit > tailLen ? limit - tailLen : 0;
    TextBuilder headText(head, headRoom + 1);
    headText.Append(rendered, prefixLen);
    if (stillWaiting) {
        wchar_t waiting[48];
        FormatSeconds(waiting, 48, L"STILL WAITING (%0.2f): ", elapsedMs);
        headText.Append(waiting);
    }
    headText.Append(rendered + prefixLen);
    out.Append(head).Append(tail);
}

// The newest `count` entries, oldest first.
void AppendHistory(TextBuilder& out, const LineHistoryEntry* history, int nextIndex, int count, DWORD now) {
    int slots[LineHistorySize];
    int n = 0;
    // Adding the ring size keeps the sum from going negative as long as count is at most
    // LineHistorySize. With nextIndex 5 and count 3 the walk starts at slot 2 and takes 2, 3 and
    // 4.
    const int start = (nextIndex + LineHistorySize - count) % LineHistorySize;
    for (int i = 0; i < count; ++i) {
        const int slot = (start + i) % LineHistorySize;
        // Slots not yet used have no line. Packing the used ones together makes slots[i + 1] the
        // entry that really follows, which the time differences below depend on.
        if (history[slot].Line) slots[n++] = slot;
    }

    bool previousOutOfOrder = false;
    for (int i = 0; i < n; ++i) {
        const LineHistoryEntry& entry = history[slots[i]];
        bool stillWaiting = false;
        int elapsedMs;
        if (i == n - 1) {
            // The ticks are subtracted as unsigned values before the cast, so the difference stays
            // right when the tick count wraps round to 0.
            elapsedMs = int(now - entry.Tick);
            stillWaiting = previousOutOfOrder;
        } else if (previousOutOfOrder) {
            // Its time went into the entry before it.
            previousOutOfOrder = false;
            continue;
        } else {
            elapsedMs = int(history[slots[i + 1]].Tick - entry.Tick);
            // A negative difference means this entry has a later tick than the one after it. Its
            // time then runs to the entry after next, or to now, and the next entry gets no row
            // unless it is the last, which is marked as still waiting. Ticks 100, 500, 300, 900
            // give 400 ms for the first, 400 ms for the second (900 - 500) and no row for the
            // third.
            if (elapsedMs < 0) {
                const DWORD until = i + 2 < n ? history[slots[i + 2]].Tick : now;
                elapsedMs = int(until - entry.Tick);
                previousOutOfOrder = true;
            }
        }
        AppendLineRow(out, *entry.Line, stillWaiting, elapsedMs);
    }
}

// ---- Variables view ----

const wchar_t HyphenLine[] = L"\r\n--------------------------------------------------\r\n";

bool IsListed(ScriptVar& var) { return var.Resolved() && var.Resolved()->Kind == KindNormal; }

// Both sorted lists of one scope, merged by name.
size_t AppendVarSection(const LocalVarLists& lists, wchar_t* buffer, size_t room, size_t len) {
    uint32_t i = 0;
    uint32_t j = 0;
    // A missing recent list counts as empty, so the merge never reads through the null pointer.
    const uint32_t recentCount = lists.RecentVars ? lists.RecentCount : 0;
    // Both lists must already be in CompareNames order, because only their front entries are
    // compared: a, d and b come out as a, b, d. The loop also ends once the buffer has no space
    // for another character.
    while ((i < lists.VarCount || j < recentCount) && len + 1 < room) {
        ScriptVar* var;
        if (j >= recentCount) {
            var = lists.Vars[i++];
        } else if (i >= lists.VarCount) {
            var = lists.RecentVars[j++];
        } else {
            const wchar_t* name = VarName(lists.Vars[i]);
            var = CompareNames(name, std::wcslen(name), VarName(lists.RecentVars[j])) <= 0 ? lists.Vars[i++]
                                                                                         : lists.RecentVars[j++];
        }
        // The index has already moved on, so an entry that is null or not listed is passed over
        // without stopping the merge.
        if (var && IsListed(*var)) len += VarListLine(*var, buffer + len, room - len);
    }
    return len;
}

// ---- Key-history view ----

constexpr size_t MaxTitleChars = 100;
constexpr size_t MaxTimerNameChars = 124;

const wchar_t* YesNo(bool yes) { return yes ? L"yes" : L"no"; }

// The enabled timers' names, each followed by a space, cut with "..." past 124 characters.
void FormatTimerNames(const ScriptInfoFields& fields, wchar_t (&names)[MaxTimerNameChars + 4]) {
    // One character more than the limit shows whether the names exceed it.
    TextBuilder list(names, MaxTimerNameChars + 2);
    for (size_t i = 0; i < fields.EnabledTimerNameCount && fields.EnabledTimerNames; ++i)
        list.Append(fields.EnabledTimerNames[i]).Append(L' ');
    size_t len = list.Length();
    // The space after the last name counts as well: a list of 124 characters with it is shown
    // whole, one of 125 is cut. The three dots and the terminator fill the last four places of the
    // array.
    if (len > MaxTimerNameChars) {
        std::wcscpy(names + MaxTimerNameChars, L"...");
    } else if (len && names[len - 1] == L' ') {
        names[len - 1] = L'\0';
    }
}

}  // namespace

size_t RenderLinesViewFrom(const LineHistoryEntry* history, int nextIndex, DWORD now, wchar_t* buffer,
                           size_t room) {
    if (!buffer || room == 0) return 0;
    buffer[0] = L'\0';
    const size_t headerLen = AppendAt(buffer, room, 0, LinesHeader);
    if (!history || headerLen + 1 >= room) return headerLen;
    // The double remainder also brings a negative index into the ring, -1 becoming the last slot.
    nextIndex = ((nextIndex % LineHistorySize) + LineHistorySize) % LineHistorySize;

    // Each round writes the body again from the end of the header, dropping the 100 oldest entries
    // of the previous try. A count below 120 ends the loop even if the buffer is nearly full, so
    // no retry goes below 20 entries.
    for (int count = LineHistorySize;; count -= RetryDrop) {
        TextBuilder body(buffer + headerLen, room - headerLen);
        AppendHistory(body, history, nextIndex, count, now);
        // The footer is 24 characters long, so more room than that means it fits whole.
        if (body.Room() > NearlyFullRoom || count < MinRetryCount) {
            body.Append(RefreshFooter);
            return headerLen + body.Length();
        }
    }
}

size_t RenderLinesView(wchar_t* buffer, size_t room) {
    return RenderLinesViewFrom(LineHistory(), LineHistoryIndex(), GetTickCount(), buffer, room);
}

size_t RenderVariablesViewFrom(const ScriptFunc* func, const LocalVarLists& globals, wchar_t* buffer,
                               size_t room) {
    if (!buffer || room == 0) return 0;
    buffer[0] = L'\0';
    size_t len = 0;
    const wchar_t* separator = L"";
    if (func) {
        len = AppendAt(buffer, room, len, L"Local Variables for ");
        len = AppendAt(buffer, room, len, func->Name ? func->Name : L"");
        len = AppendAt(buffer, room, len, L"()");
        len = AppendAt(buffer, room, len, HyphenLine);
        len = AppendVarSection(LocalsOf(*func), buffer, room, len);
        separator = L"\r\n\r\n";
    }
    // At top level the separator is empty and the view begins with the heading of the globals.
    len = AppendAt(buffer, room, len, separator);
    len = AppendAt(buffer, room, len, L"Global Variables (alphabetical)");
    len = AppendAt(buffer, room, len, HyphenLine);
    return AppendVarSection(globals, buffer, room, len);
}

size_t RenderVariablesView(wchar_t* buffer, size_t room) {
    const ThreadState& thread = CurrentThread();
    const ScriptFunc* func = thread.ActiveFunc ? thread.ActiveFunc : thread.SuspendedFunc;
    return RenderVariablesViewFrom(func, GlobalVarLists(), buffer, room);
}

size_t RenderScriptInfoHeader(const ScriptInfoFields& fields, wchar_t* buffer, size_t room) {
    if (!buffer || room == 0) return 0;
    wchar_t timerNames[MaxTimerNameChars + 4];
    FormatTimerNames(fields, timerNames);
    const int running = fields.RunningThreads;

    TextBuilder out(buffer, room);
    out.Append(L"Window: ").Append(fields.WindowTitle ? fields.WindowTitle : L"", MaxTitleChars);
    out.Append(L"\r\nKeybd hook: ").Append(YesNo(fields.KeybdHookInstalled));
    out.Append(L"\r\nMouse hook: ").Append(YesNo(fields.MouseHookInstalled));
    out.Append(L"\r\nEnabled Timers: ").AppendUnsigned(fields.EnabledTimerCount).Append(L" of ")
        .AppendUnsigned(fields.TimerCount).Append(L" (").Append(timerNames).Append(L')');
    // The current thread is not an interrupted one: 3 running threads give 2, and 0 or 1 give 0
    // instead of a negative number.
    out.Append(L"\r\nInterrupted threads: ").AppendSigned(running >= 2 ? running - 1 : 0);
    if (running >= 2) out.Append(L" (preempted: they will resume when the current thread finishes)");
    out.Append(L"\r\nPaused threads: ").AppendSigned(fields.PausedThreads).Append(L" of ").AppendSigned(running)
        .Append(L" (").AppendSigned(fields.PumpLayers).Append(L" layers)");
    out.Append(L"\r\nModifiers (GetKeyState() now) = ").Append(fields.Modifiers ? fields.Modifiers : L"")
        .Append(L"\r\n");
    return out.Length();
}

const wchar_t* KeyHistoryFooter(bool keyHistoryExists) {
    return keyHistoryExists ? RefreshFooter : L"\r\nKey History has been disabled via #KeyHistory 0.";
}

size_t RenderKeyHistoryView(const ScriptInfoFields& fields, const wchar_t* historyTable, bool keyHistoryExists,
                            wchar_t* buffer, size_t room) {
    size_t len = RenderScriptInfoHeader(fields, buffer, room);
    if (!buffer || room == 0) return len;
    // Without a table the footer follows the header directly.
    if (historyTable) len = AppendAt(buffer, room, len, historyTable);
    return AppendAt(buffer, room, len, KeyHistoryFooter(keyHistoryExists));
}
