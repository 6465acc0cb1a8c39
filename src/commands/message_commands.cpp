// PostMessage and SendMessage: any message to a window or control, with the time-out that
// keeps a hung receiver from freezing the script.
#include <windows.h>

#include <cwchar>

#include "base/chars.h"
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"
#include "windows/command_support.h"
#include "commands/command_routines.h"
#include "windows/control_locate.h"

namespace {


// The variable of a parameter written as "&" and one plain variable name, or none.
ScriptVar* AddressedVariable(const LineArg& arg) {
    if (!arg.Text || arg.Text[0] != L'&') return nullptr;
    const wchar_t* name = arg.Text + 1;
    while (IsBlank(*name)) ++name;
    size_t length = 0;
    while (name[length] && !IsBlank(name[length])) {
        const wchar_t c = name[length];
        const bool nameChar = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                              c == L'_' || c == L'$' || c == L'#' || c == L'@' || c >= 128;
        if (!nameChar) return nullptr;
        ++length;
    }
    for (size_t i = length; name[i]; ++i)
        if (!IsBlank(name[i])) return nullptr;
    if (!length) return nullptr;
    ScriptVar* var = LookupVariable(name, length, ScopeRequest::Default);
    if (!var) return nullptr;
    var = var->Resolved();
    return var->Kind == KindNormal ? var : nullptr;
}

// A message parameter: the address of a quoted text's expansion, the address of a variable's
// contents ("&name"), or the integer.
LPARAM MessageParameter(ScriptLine* line, int index, ScriptVar*& addressed) {
    addressed = nullptr;
    if (index >= line->ArgCount) return 0;
    const LineArg& arg = line->Args[index];
    if (arg.Text && arg.Text[0] == L'"') return reinterpret_cast<LPARAM>(ArgText(index));
    if ((addressed = AddressedVariable(arg)) != nullptr) {
        addressed->MarkNoCache();
        return reinterpret_cast<LPARAM>(addressed->ContentsPointer(false));
    }
    return LPARAM(ArgInteger(index));
}

// The receiver may have written text into the variable: its length is what it holds now,
// never beyond its capacity.
void RemeasureVariable(ScriptVar* var) {
    if (!var || !var->Capacity) return;
    const size_t capacityChars = var->Capacity / sizeof(wchar_t);
    wchar_t* contents = var->Contents;
    contents[capacityChars - 1] = L'\0';
    var->SetTextLength(std::wcslen(contents));
}

HWND Receiver(int control) {
    HWND window = TargetWindow(TextsAt(4, 5, 6, 7));
    if (!window || ArgIsEmpty(control)) return window;
    return LocateControl(window, ArgText(control), CurrentThread());
}

}  // namespace

ExecResult PostMessageCommand(ScriptLine* line) {
    HWND target = Receiver(3);
    if (!target) {
        AssignErrorLevelText(L"1");
        return ExecResult::Ok;
    }
    ScriptVar *wVar, *lVar;
    const WPARAM wParam = WPARAM(MessageParameter(line, 1, wVar));
    const LPARAM lParam = MessageParameter(line, 2, lVar);
    const bool posted = PostMessageW(target, UINT(ArgInteger(0)), wParam, lParam) != 0;
    AssignErrorLevelText(posted ? L"0" : L"1");
    return ExecResult::Ok;
}

ExecResult SendMessageCommand(ScriptLine* line) {
    HWND target = Receiver(3);
    if (!target) {
        AssignErrorLevelText(L"FAIL");
        return ExecResult::Ok;
    }
    ScriptVar *wVar, *lVar;
    const WPARAM wParam = WPARAM(MessageParameter(line, 1, wVar));
    const LPARAM lParam = MessageParameter(line, 2, lVar);
    const UINT timeout = ArgIsEmpty(8) ? 5000 : UINT(ArgInteger(8));
    DWORD_PTR reply = 0;
    const bool sent = SendTimeout(target, UINT(ArgInteger(0)), wParam, lParam, reply, timeout);
    RemeasureVariable(wVar);
    RemeasureVariable(lVar);
    if (!sent) {
        AssignErrorLevelText(L"FAIL");
        return ExecResult::Ok;
    }
    if (ScriptVar* var = ErrorLevelVar()) (void)var->AssignInteger(int64_t(uint32_t(reply)));
    return ExecResult::Ok;
}
