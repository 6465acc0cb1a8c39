#pragma once
// Who the script is: the executable's path in long form and the texts derived from it.
#include <string>

// Each component after the drive or UNC share replaced by its stored name and case; the
// path unchanged when it is outside 2..259 characters, has no such prefix, or a component
// cannot be found.
std::wstring ToLongPathForm(const std::wstring& path);

struct ScriptIdentity {
    std::wstring ExePath, ScriptDir, ScriptName, ScriptFullPath, QuotedExePath, ExeDir;
    bool LegacyDialect = false;
};

// `reportedPath` is the executable's path as the system reports it. A non-empty
// `presentedPath` (a packed executable may carry one) stands for the script instead:
// ScriptDir, ScriptName, ScriptFullPath and the dialect come from it, while ExePath,
// QuotedExePath and ExeDir still name the executable, which is what gets read and restarted.
ScriptIdentity MakeScriptIdentity(const std::wstring& reportedPath, const std::wstring& presentedPath = {});

// Fills ScriptContext's identity fields from the running executable.
void EstablishScriptIdentity();
