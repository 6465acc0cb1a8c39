#pragma once
// FileSelectFile and FileSelectFolder (the system's file and folder selection dialogs): how
// their parameters and results are put together.
#include <string>

// The file dialog's filter list from the Filter parameter: the parameter as the description,
// the patterns inside its parentheses (or the whole parameter) without spaces, then the
// all-files pair; pairs separated and ended by NUL characters. Empty parameter: only the
// all-files pair. A "(" without a ")" after it gives no filter at all (an empty text).
std::wstring FileDialogFilter(const std::wstring& parameter);

// What the dialog returned for a multi-select dialog (folder, NUL, names..., NUL NUL; or one
// full path) as the folder and each name on lines of their own.
std::wstring MultiSelectResult(const wchar_t* buffer);
