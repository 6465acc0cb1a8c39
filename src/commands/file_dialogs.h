#pragma once
// FileSelectFile and FileSelectFolder: the system's file and folder selection dialogs.
#include <string>

#include "core/exec_result.h"

struct ScriptLine;

// FileSelectFile, OutputVar [, Options, RootDir\Filename, Prompt, Filter]
ExecResult FileSelectFileCommand(ScriptLine* line);
// FileSelectFolder, OutputVar [, StartingFolder, Options, Prompt]
ExecResult FileSelectFolderCommand(ScriptLine* line);

// The file dialog's filter list from the Filter parameter: the parameter as the description,
// the patterns inside its parentheses (or the whole parameter) without spaces, then the
// all-files pair; pairs separated and ended by NUL characters. Empty parameter: only the
// all-files pair. A "(" without a ")" after it gives no filter at all (an empty text).
std::wstring FileDialogFilter(const std::wstring& parameter);

// What the dialog returned for a multi-select dialog (folder, NUL, names..., NUL NUL; or one
// full path) as the folder and each name on lines of their own.
std::wstring MultiSelectResult(const wchar_t* buffer);
