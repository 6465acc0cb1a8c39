// IsLabel, IsFunc, FileExist, OnMessage and its monitor table, and the stand-in routine of
// rows whose module is not built yet.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/file_attributes.h"
#include "expr/builtin_functions.h"
#include "expr/token_helpers.h"
#include "names/functions.h"
#include "names/labels.h"
#include "values/script_var.h"

namespace {

// OnMessage fills, changes and shortens this table; the first g_monitorCount entries are live and
// hold one entry per message. It gets its full size at once and is never reallocated, so adding a
// monitor moves no entry.
MessageMonitor* g_monitors = nullptr;  // MaxMessageMonitors entries once the first is added
uint32_t g_monitorCount = 0;

// A function OnMessage can call with (wParam, lParam, msg, hwnd): user-defined, at most
// four parameters, none optional and none ByRef.
bool CanMonitor(const ScriptFunc* func) {
    // A null from a failed lookup is refused here, so callers may pass LookupFunction's result
    // straight in. Fewer required than declared parameters means that some are optional.
    if (!func || func->BuiltIn || func->DeclaredParams > 4 || func->RequiredParams < func->DeclaredParams)
        return false;
    for (uint32_t i = 0; i < func->DeclaredParams; ++i)
        if (func->Params && func->Params[i].PassByRef) return false;
    return true;
}

}  // namespace

void BuiltInIsLabel(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    wchar_t number[NumberTextChars];
    size_t length = 0;
    const wchar_t* name = TokenText(*params[0], number, &length);
    ResultInteger(result, length && LookupLabel(name) ? 1 : 0);
}

void BuiltInIsFunc(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    wchar_t number[NumberTextChars];
    size_t length = 0;
    const wchar_t* name = TokenText(*params[0], number, &length);
    const ScriptFunc* func = length ? LookupFunction(name, length) : nullptr;
    // The extra 1 keeps a function without required parameters (1) apart from no function at all
    // (0); two required parameters give 3.
    ResultInteger(result, func ? int64_t(func->RequiredParams) + 1 : 0);
}

void BuiltInFileExist(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    wchar_t* scratch = ScratchOf(result);
    wchar_t number[NumberTextChars];
    size_t length = 0;
    const wchar_t* path = TokenText(*params[0], number, &length);
    if (!length) return ResultEmpty(result);

    // The long-path prefix has a "?" of its own that is no wildcard.
    const wchar_t* tested = std::wcsncmp(path, L"\\\\?\\", 4) == 0 ? path + 4 : path;
    DWORD attributes;
    if (!std::wcspbrk(tested, L"?*")) {
        attributes = GetFileAttributesW(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return ResultEmpty(result);
    } else {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(path, &found);
        if (search == INVALID_HANDLE_VALUE) return ResultEmpty(result);
        FindClose(search);
        // For a pattern, the letters describe just the first match the search returned.
        attributes = found.dwFileAttributes;
    }

    size_t n = FileAttributeLetters(attributes, scratch);
    if (n == 0) scratch[n++] = L'X';  // exists, but with none of the attributes above
    scratch[n] = L'\0';
    ResultText(result, scratch);
}

// ---- OnMessage ----

MessageMonitor* MessageMonitors() { return g_monitors; }
uint32_t MessageMonitorCount() { return g_monitorCount; }

MessageMonitor* FindMessageMonitor(uint32_t message) {
    for (uint32_t i = 0; i < g_monitorCount; ++i)
        if (g_monitors[i].Message == message) return &g_monitors[i];
    return nullptr;
}

void ClearMessageMonitors() { g_monitorCount = 0; }

void BuiltInOnMessage(ExprToken& result, ExprToken* params[], int paramCount) {
    const auto message = uint32_t(TokenToInteger(*params[0]));
    // An omitted name only asks who monitors the message, an empty one removes the monitor, and
    // any other sets it. Hence func alone can't tell the first two apart.
    const bool nameGiven = paramCount > 1;
    ScriptFunc* func = nullptr;
    if (nameGiven) {
        wchar_t number[NumberTextChars];
        size_t length = 0;
        const wchar_t* name = TokenText(*params[1], number, &length);
        if (length) {
            func = LookupFunction(name, length);
            // Refusing the function before the table is touched leaves an existing monitor as it
            // was.
            if (!CanMonitor(func)) return ResultEmpty(result);
        }
    }
    const bool maxGiven = paramCount > 2;
    const auto maxThreads = maxGiven ? uint16_t(TokenToInteger(*params[2])) : uint16_t(1);

    if (MessageMonitor* monitor = FindMessageMonitor(message)) {
        // This must come before the changes below, which overwrite Func or the whole entry.
        ResultText(result, monitor->Func->Name);  // the function monitoring it until now
        if (nameGiven && !func) {
            const auto index = uint32_t(monitor - g_monitors);
            // Closes the gap so the live entries stay contiguous: with 5 monitors and index 1,
            // three entries move down. A pointer from FindMessageMonitor to this or a later slot
            // no longer means the same monitor afterwards.
            std::memmove(monitor, monitor + 1, (g_monitorCount - index - 1) * sizeof(MessageMonitor));
            --g_monitorCount;
        } else if (func) {
            monitor->Func = func;
            if (maxGiven) monitor->MaxThreads = maxThreads;
        }
        return;
    }
    // Nothing monitors the message here, so a query or a removal has an empty answer, as does a
    // full table.
    if (!func || g_monitorCount >= MaxMessageMonitors) return ResultEmpty(result);
    if (!g_monitors) {
        g_monitors = static_cast<MessageMonitor*>(std::calloc(MaxMessageMonitors, sizeof(MessageMonitor)));
        if (!g_monitors) return ResultEmpty(result);
    }
    g_monitors[g_monitorCount++] = MessageMonitor{message, func, 0, maxThreads};
    ResultText(result, func->Name);
}
