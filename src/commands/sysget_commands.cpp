// SysGet: system metrics by number, and the count, geometry and device names of the
// monitors. SysGet never touches ErrorLevel; an unknown sub-command ends the thread.
#include "commands/command_routines.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "commands/system_words.h"
#include "core/error_report.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "names/scopes.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

using EnumMonitorsFn = BOOL(WINAPI*)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);
using GetMonitorInfoFn = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);

// The monitor functions are missing on old systems: looked up once, the outcome kept.
struct MonitorFunctions {
    EnumMonitorsFn Enumerate = nullptr;
    GetMonitorInfoFn Info = nullptr;
};

const MonitorFunctions& Monitors() {
    static const MonitorFunctions functions = [] {
        MonitorFunctions found;
        if (HMODULE user32 = GetModuleHandleW(L"user32")) {
            found.Enumerate = reinterpret_cast<EnumMonitorsFn>(
                reinterpret_cast<void*>(GetProcAddress(user32, "EnumDisplayMonitors")));
            found.Info = reinterpret_cast<GetMonitorInfoFn>(
                reinterpret_cast<void*>(GetProcAddress(user32, "GetMonitorInfoW")));
        }
        return found;
    }();
    return functions;
}

// The walk over the monitors in the system's order, counted from 1: it stops at the wanted
// number, or at the primary monitor when the wanted number is 0. A monitor whose
// information cannot be read ends the walk uncounted.
struct MonitorWalk {
    int Wanted = 0;
    int Count = 0;
    MONITORINFOEXW Info{};
};

BOOL CALLBACK VisitMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MonitorWalk& walk = *reinterpret_cast<MonitorWalk*>(data);
    walk.Info.cbSize = sizeof(walk.Info);
    const GetMonitorInfoFn info = Monitors().Info;
    if (!info || !info(monitor, &walk.Info)) return FALSE;
    ++walk.Count;
    if (walk.Count == walk.Wanted) return FALSE;
    if (walk.Wanted == 0 && (walk.Info.dwFlags & MONITORINFOF_PRIMARY)) return FALSE;
    return TRUE;
}

BOOL CALLBACK CountMonitor(HMONITOR, HDC, LPRECT, LPARAM data) {
    ++*reinterpret_cast<int*>(data);
    return TRUE;
}

MonitorWalk WalkMonitors(int wanted) {
    MonitorWalk walk;
    walk.Wanted = wanted;
    Monitors().Enumerate(nullptr, nullptr, VisitMonitor, reinterpret_cast<LPARAM>(&walk));
    return walk;
}

// The walk found what was asked for: some monitor, and the wanted one when a number was given.
bool WalkFound(const MonitorWalk& walk) {
    return walk.Count > 0 && (walk.Wanted == 0 || walk.Count == walk.Wanted);
}

ExecResult AssignRectangle(ScriptVar* out, const RECT* rect) {
    // Four variables named after the output variable, in its scope.
    static const wchar_t* const Suffixes[4] = {L"Left", L"Top", L"Right", L"Bottom"};
    const std::wstring base = VarName(out);
    const ScopeRequest scope = out->IsLocal ? ScopeRequest::LocalIfFunction : ScopeRequest::GlobalOnly;
    const LONG values[4] = {rect ? rect->left : 0, rect ? rect->top : 0, rect ? rect->right : 0,
                            rect ? rect->bottom : 0};
    for (int i = 0; i < 4; ++i) {
        const std::wstring name = base + Suffixes[i];
        ScriptVar* var = ResolveVariable(name.c_str(), name.size(), scope);
        if (!var) return ExecResult::Fail;
        ZRB_TRY(rect ? var->AssignInteger(values[i]) : var->AssignText());
    }
    return ExecResult::Ok;
}

ExecResult MonitorRectangle(ScriptVar* out, bool workArea) {
    const int wanted = int32_t(TextToInteger(ArgText(2)));
    if (!Monitors().Enumerate) {
        RECT rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (workArea) SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0);
        return AssignRectangle(out, &rect);
    }
    const MonitorWalk walk = WalkMonitors(wanted);
    if (!WalkFound(walk)) return AssignRectangle(out, nullptr);
    return AssignRectangle(out, workArea ? &walk.Info.rcWork : &walk.Info.rcMonitor);
}

}  // namespace

ExecResult SysGetCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    const SysGetKind kind = ParseSysGetKind(ArgText(1));
    if (kind == SysGetKind::Invalid) return ReportThreadError(line, Msg::Param2Invalid, ArgText(1));
    if (!out) return ExecResult::Ok;
    switch (kind) {
    case SysGetKind::Metric:
        return out->AssignInteger(GetSystemMetrics(int32_t(TextToInteger(ArgText(1)))));
    case SysGetKind::MonitorCount: {
        int count = 0;
        if (!Monitors().Enumerate) return out->AssignInteger(1);
        Monitors().Enumerate(nullptr, nullptr, CountMonitor, reinterpret_cast<LPARAM>(&count));
        return out->AssignInteger(count);
    }
    case SysGetKind::MonitorPrimary:
        if (!Monitors().Enumerate) return out->AssignInteger(1);
        return out->AssignInteger(WalkMonitors(0).Count);
    case SysGetKind::Monitor: return MonitorRectangle(out, false);
    case SysGetKind::MonitorWorkArea: return MonitorRectangle(out, true);
    case SysGetKind::MonitorName: {
        if (!Monitors().Enumerate) return out->AssignText();
        const MonitorWalk walk = WalkMonitors(int32_t(TextToInteger(ArgText(2))));
        if (!WalkFound(walk)) return out->AssignText();
        return out->AssignText(walk.Info.szDevice);
    }
    case SysGetKind::Invalid: break;
    }
    return ExecResult::Ok;
}
