// A_IsSuspended and A_IconHidden: what the tray icon shows.
#include "gui/tray_icon.h"
#include "values/builtin_var_text.h"
#include "values/builtin_vars.h"

namespace {

using namespace builtin_vars;

size_t GetIsSuspended(wchar_t* buffer, const wchar_t*) { return PutText(buffer, ScriptSuspended() ? L"1" : L"0"); }

size_t GetIconHidden(wchar_t* buffer, const wchar_t*) { return PutText(buffer, TrayIconShown() ? L"0" : L"1"); }

// The rows this module registers.
constexpr BuiltInVarRow TrayRows[] = {
    {L"A_IconHidden",  GetIconHidden},
    {L"A_IsSuspended", GetIsSuspended},
};

}  // namespace

void RegisterTrayVariables() { RegisterBuiltInVars(TrayRows); }
