#pragma once
// Replacing a file's whole contents without ever leaving half a file: the new contents go
// to a temporary file beside the target, which then takes the target's place in one
// rename. A failure on the way (a full disk, a write error, a target held open) leaves
// the old file as it was, or no file when there was none.
#include <windows.h>

#include <functional>
#include <string>

// `write` fills the temporary file through its handle and says whether all went well;
// true when the target now holds what it wrote. A read-only target (or a folder) is left
// alone and the result is false.
bool ReplaceFileContents(const std::wstring& target, const std::function<bool(HANDLE)>& write);

// WriteFile of all `bytes`, true only when every byte was written.
bool WriteAllBytes(HANDLE file, const void* data, size_t bytes);
