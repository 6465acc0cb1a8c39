// ControlGet: states, styles and contents of another program's controls, list views included
// (whose texts are read through a buffer in the owning process).
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>
#include <vector>

#include "base/chars.h"
#include "events/thread_state.h"
#include "values/error_level.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "values/number_text.h"
#include "values/script_var.h"
#include "windows/command_support.h"
#include "commands/command_routines.h"
#include "windows/control_locate.h"

namespace {


// Answers one query about a control in another program and stores the reply as text in a script
// variable. The command word becomes a GetCmd, the window and then the control are looked up, and
// Get switches on the GetCmd to ask the control, mostly through messages sent with a timeout. List
// boxes, combo boxes and list views have helpers of their own, chosen by the family text. A false
// return from a helper or from Get means failure, which leaves the output variable blank and
// ErrorLevel set.
enum class GetCmd { Checked, Enabled, Visible, Tab, FindString, Choice, List, LineCount, CurrentLine, CurrentCol, Line,
                    Selected, Style, ExStyle, Hwnd, None };

// A linear search of the table; a word that matches no row gives None, which ControlGetCommand
// uses to skip the window search altogether.
GetCmd ParseGetCmd(const wchar_t* word) {
    struct Row { const wchar_t* Word; GetCmd Value; };
    static const Row rows[] = {
        {L"Checked", GetCmd::Checked}, {L"Enabled", GetCmd::Enabled}, {L"Visible", GetCmd::Visible},
        {L"Tab", GetCmd::Tab}, {L"FindString", GetCmd::FindString}, {L"Choice", GetCmd::Choice},
        {L"List", GetCmd::List}, {L"LineCount", GetCmd::LineCount}, {L"CurrentLine", GetCmd::CurrentLine},
        {L"CurrentCol", GetCmd::CurrentCol}, {L"Line", GetCmd::Line}, {L"Selected", GetCmd::Selected},
        {L"Style", GetCmd::Style}, {L"ExStyle", GetCmd::ExStyle}, {L"Hwnd", GetCmd::Hwnd},
    };
    for (const Row& row : rows)
        if (EqualsWord(word, row.Word)) return row.Value;
    return GetCmd::None;
}

// Lowers ASCII letters only, which is enough for the lowercase class names and option words
// searched for here. The text must not be null.
std::wstring Folded(const wchar_t* text) {
    std::wstring folded = text;
    for (wchar_t& c : folded) c = AsciiLower(c);
    return folded;
}

std::wstring ClassOf(HWND control) {
    wchar_t cls[ClassNameChars + 1];
    const int length = GetClassNameW(control, cls, int(ClassNameChars + 1));
    // A failed class query gives an empty string, which then matches no control family.
    return std::wstring(cls, length > 0 ? size_t(length) : 0);
}

// The family of a list-like control from the Control text, else from its class.
std::wstring FamilyText(HWND control, const wchar_t* controlText) {
    // The temporary string from ClassOf lives until the end of this full expression, so its
    // c_str() is still valid while Folded copies it.
    return Folded(*controlText ? controlText : ClassOf(control).c_str());
}

// Decides by substring, so "combobox1" is a combo and "listbox2" a list. The flag picks between
// the CB_ and LB_ messages, and it is left unchanged when the result is false.
bool ComboOrList(const std::wstring& family, bool& combo) {
    if (family.find(L"combo") != std::wstring::npos) combo = true;
    else if (family.find(L"list") != std::wstring::npos) combo = false;
    else return false;
    return true;
}

// Asks for the length first, then the text. Both messages answer with a negative value on error,
// hence the signed casts. These are standard control messages, so Windows itself carries the
// string between the processes and a local buffer will do.
bool ItemText(HWND control, bool combo, WPARAM index, std::wstring& text, UINT timeoutMs) {
    DWORD_PTR length = 0;
    if (!SendTimeout(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, index, 0, length, timeoutMs) ||
        LRESULT(length) < 0)
        return false;
    // The extra character makes room for the terminator that the control writes after the text.
    text.assign(size_t(length) + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendTimeout(control, combo ? CB_GETLBTEXT : LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()), got,
                     timeoutMs) ||
        LRESULT(got) < 0)
        return false;
    // Drops the terminator and trusts the smaller of the two lengths, as the item may have changed
    // between the two messages.
    text.resize(size_t(got) < length ? size_t(got) : size_t(length));
    return true;
}

// ---- List views ----

struct ListViewOptions {
    bool Count = false, Selected = false, Focused = false, Col = false;
    int Column = 0;  // 1-based; 0 every column
};

// Each option is looked for anywhere in the text, so order and letter case don't matter. "Count"
// does not set Col, because it doesn't contain "col".
ListViewOptions ParseListViewOptions(const wchar_t* text) {
    ListViewOptions options;
    const std::wstring folded = Folded(text);
    options.Count = folded.find(L"count") != std::wstring::npos;
    options.Selected = folded.find(L"selected") != std::wstring::npos;
    options.Focused = folded.find(L"focused") != std::wstring::npos;
    const size_t col = folded.find(L"col");
    if (col != std::wstring::npos) {
        options.Col = true;
        // Skips the three letters of "col": "col2" gives 2, while a bare "col" leaves no digits
        // and gives 0.
        options.Column = int(TextToInteger(folded.c_str() + col + 3));
    }
    return options;
}

// The remote block holds an LVITEMW at offset 0 and the cell's text from this offset on, so the
// offset must not be smaller than that structure. With two-byte characters the block takes 104 +
// 2048 = 2152 bytes.
constexpr size_t RemoteTextOffset = 104;
constexpr size_t RemoteTextChars = 1024;

// Gives either a number (Count) or the cells, with tabs between columns and newlines between rows.
// A false return in the middle can leave part of the text in out, which the caller discards.
bool ListViewText(HWND view, const wchar_t* value, std::wstring& out) {
    const ListViewOptions options = ParseListViewOptions(value);
    // A column count of -1 means unknown, for a view without a header control or one whose header
    // does not answer.
    DWORD_PTR rows = 0, header = 0, columns = DWORD_PTR(-1);
    if (!SendTimeout(view, LVM_GETITEMCOUNT, 0, 0, rows)) return false;
    if (SendTimeout(view, LVM_GETHEADER, 0, 0, header) && header) {
        if (!SendTimeout(reinterpret_cast<HWND>(header), HDM_GETITEMCOUNT, 0, 0, columns)) columns = DWORD_PTR(-1);
    }
    const int columnCount = int(columns);
    // A column past the last one fails, but only when the number of columns is known.
    if (options.Column && columnCount >= 0 && options.Column > columnCount) return false;
    if (options.Count) {
        DWORD_PTR result = rows;
        if (options.Focused) {
            DWORD_PTR focused = 0;
            if (!SendTimeout(view, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED, focused)) return false;
            // The reply is -1 when no row has the focus, so the result is then 0; otherwise it is
            // the 1-based row number. Focused takes precedence over Selected, and Selected over
            // Col.
            result = DWORD_PTR(int(focused) + 1);
        } else if (options.Selected) {
            if (!SendTimeout(view, LVM_GETSELECTEDCOUNT, 0, 0, result)) return false;
        } else if (options.Col) {
            result = DWORD_PTR(columnCount);
        }
        out = std::to_wstring(int(result));
        return true;
    }
    out.clear();
    // An empty view is a success with empty text, unlike an empty list box, which fails in Get.
    if (rows == 0 || columnCount == 0) return true;
    // Windows does not translate pointers in list view messages between processes, so both the
    // structure and the text must lie in memory of the process that owns the view.
    RemoteBuffer remote(view, RemoteTextOffset + RemoteTextChars * sizeof(wchar_t));
    if (!remote.Valid()) return false;
    const int firstColumn = options.Column ? options.Column - 1 : 0;
    // Without a given column the range is 0 to count - 1; with an unknown count only column 0 is
    // read.
    const int lastColumn = options.Column ? options.Column - 1 : (columnCount > 0 ? columnCount - 1 : 0);
    const UINT flags = options.Focused ? LVNI_FOCUSED : LVNI_SELECTED;
    const bool filtered = options.Selected || options.Focused;
    // LVM_GETNEXTITEM searches after the given row, so -1 makes the filtered search start with row
    // 0. The unfiltered walk counts up from 0 itself.
    int row = filtered ? -1 : 0;
    bool firstRow = true;
    for (;;) {
        if (filtered) {
            DWORD_PTR next = 0;
            if (!SendTimeout(view, LVM_GETNEXTITEM, WPARAM(row), flags, next) || int(next) < 0) break;
            if (int(next) <= row) break;  // never loop on a list that does not move on
            row = int(next);
        } else if (row >= int(rows)) {
            break;
        }
        if (!firstRow) out += L'\n';
        firstRow = false;
        for (int column = firstColumn; column <= lastColumn; ++column) {
            if (column > firstColumn) out += L'\t';
            LVITEMW item{};
            item.iItem = row;
            item.iSubItem = column;
            // This address is valid only in the owning process; here it is merely a number placed
            // in the structure.
            item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote.Address()) + RemoteTextOffset);
            item.cchTextMax = int(RemoteTextChars);
            wchar_t text[RemoteTextChars];
            DWORD_PTR length = 0;
            if (!remote.Write(0, &item, sizeof item) ||
                !SendTimeout(view, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(remote.Address()), length) ||
                !remote.Read(RemoteTextOffset, text, sizeof text))
                return false;
            // Guarantees an end for the append below, so a cell contributes at most 1023
            // characters.
            text[RemoteTextChars - 1] = L'\0';
            out += text;
        }
        if (filtered && options.Focused) break;  // one row has the focus
        if (!filtered) ++row;
    }
    return true;
}

bool Get(GetCmd cmd, HWND control, const wchar_t* value, const wchar_t* controlText, std::wstring& result) {
    DWORD_PTR reply = 0;
    switch (cmd) {
    case GetCmd::Checked:
        if (!SendTimeout(control, BM_GETCHECK, 0, 0, reply)) return false;
        // The third, indeterminate state of a check box also counts as 0.
        result = reply == BST_CHECKED ? L"1" : L"0";
        return true;
    case GetCmd::Enabled: result = IsWindowEnabled(control) ? L"1" : L"0"; return true;
    case GetCmd::Visible: result = IsWindowVisible(control) ? L"1" : L"0"; return true;
    case GetCmd::Tab:
        // Tabs are numbered from 0, with -1 for no selection; the script sees them from 1.
        if (!SendTimeout(control, TCM_GETCURSEL, 0, 0, reply) || int(reply) < 0) return false;
        result = std::to_wstring(int(reply) + 1);
        return true;
    case GetCmd::FindString:
    case GetCmd::Choice: {
        bool combo = false;
        if (!ComboOrList(FamilyText(control, controlText), combo)) return false;
        if (cmd == GetCmd::FindString) {
            if (!SendTimeout(control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, 1,
                             reinterpret_cast<LPARAM>(value), reply, 5000) ||
                int(reply) < 0)
                return false;
            result = std::to_wstring(int(reply) + 1);
            return true;
        }
        if (!SendTimeout(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0, reply) || int(reply) < 0) return false;
        return ItemText(control, combo, WPARAM(reply), result, 2000);
    }
    case GetCmd::List: {
        const std::wstring family = FamilyText(control, controlText);
        // Must come before ComboOrList, since "syslistview32" contains "list" too and would be
        // sent list box messages.
        if (family.find(L"syslistview32") != std::wstring::npos) return ListViewText(control, value, result);
        bool combo = false;
        if (!ComboOrList(family, combo)) return false;
        DWORD_PTR count = 0;
        if (!SendTimeout(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0, count, 5000) || int(count) <= 0)
            return false;
        result.clear();
        for (int i = 0; i < int(count); ++i) {
            std::wstring item;
            // One unreadable item fails the whole list, so the script never gets a partial one.
            if (!ItemText(control, combo, WPARAM(i), item, 5000)) return false;
            if (i) result += L'\n';
            result += item;
        }
        return true;
    }
    case GetCmd::LineCount:
        if (!SendTimeout(control, EM_GETLINECOUNT, 0, 0, reply)) return false;
        result = std::to_wstring(int(reply));
        return true;
    case GetCmd::CurrentLine:
        // Passing -1 asks for the line that holds the caret or the start of the selection.
        if (!SendTimeout(control, EM_LINEFROMCHAR, WPARAM(-1), 0, reply)) return false;
        result = std::to_wstring(int(reply) + 1);
        return true;
    case GetCmd::CurrentCol: {
        // The reply carries the selection in its two halves: no pointers cross into the other process.
        if (!SendTimeout(control, EM_GETSEL, 0, 0, reply)) return false;
        const DWORD start = LOWORD(reply);
        DWORD_PTR line = 0, lineStart = 0;
        if (!SendTimeout(control, EM_LINEFROMCHAR, start, 0, line)) return false;
        if (!SendTimeout(control, EM_LINEINDEX, line, 0, lineStart)) return false;
        // With the selection starting at character 12 on a line that starts at 10, the column is
        // 12 - 10 + 1 = 3.
        result = std::to_wstring(int(start) - int(lineStart) + 1);
        return true;
    }
    case GetCmd::Line: {
        const int64_t n = TextToInteger(value);
        if (n < 1) return false;
        std::vector<wchar_t> buffer(32768, L'\0');
        buffer[0] = wchar_t(32767);  // EM_GETLINE reads the buffer's size from its first word
        if (!SendTimeout(control, EM_GETLINE, WPARAM(n - 1), reinterpret_cast<LPARAM>(buffer.data()), reply) ||
            reply == 0)
            return false;
        // EM_GETLINE adds no terminator, so the text is cut by the returned count.
        result.assign(buffer.data(), size_t(reply) < 32767 ? size_t(reply) : 32767);
        return true;
    }
    case GetCmd::Selected: {
        if (!SendTimeout(control, EM_GETSEL, 0, 0, reply)) return false;
        const DWORD start = LOWORD(reply), end = HIWORD(reply);
        result.clear();
        // No selection is a success with empty text.
        if (end <= start) return true;
        const std::wstring all = ReadWindowTextWithTimeout(control);
        // The text is read after the selection and may be shorter by now; the check keeps substr
        // from throwing, and substr itself stops at the end of the text.
        if (start < all.size()) result = all.substr(start, end - start);
        return true;
    }
    case GetCmd::Style:
    case GetCmd::ExStyle: {
        wchar_t text[16];
        std::swprintf(text, 16, L"0x%08X", unsigned(GetWindowLongW(control, cmd == GetCmd::Style ? GWL_STYLE : GWL_EXSTYLE)));
        result = text;
        return true;
    }
    case GetCmd::Hwnd: result = HandleText(control); return true;
    case GetCmd::None: return false;
    }
    return false;
}

}  // namespace

ExecResult ControlGetCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    // Set up front so that each early return reports failure; only the last step, after the output
    // is stored, clears it.
    SetErrorLevel(true);
    const GetCmd cmd = ParseGetCmd(ArgText(1));
    HWND window = cmd == GetCmd::None ? nullptr : TargetWindow(TextsAt(4, 5, 6, 7));
    HWND control = window ? LocateControl(window, ArgText(3), CurrentThread()) : nullptr;
    std::wstring result;
    if (!control || !Get(cmd, control, ArgText(2), ArgText(3), result)) return AssignOutput(out, L"");
    if (AssignOutput(out, result) != ExecResult::Ok) return ExecResult::Fail;
    SetErrorLevel(false);
    return ExecResult::Ok;
}
