#pragma once
// The system clipboard behind the Clipboard and ClipboardAll variables: opening with
// retries, the two-step text read, the pending write buffer that commands and native code
// write into, and clipboard images (every format, saved as records and put back).
// Main thread only.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/exec_result.h"

class ScriptVar;

// Registers the variables' routines (values/clipboard_access.h).
void RegisterClipboard();

bool OpenClipboardWithRetry();
HANDLE GetClipboardDataWithRetry(UINT format);
// Closes the clipboard if held; reports `message` (a load-style error) when given.
ExecResult CloseClipboardState(const wchar_t* message = nullptr);
// The same, also discarding a pending write.
ExecResult AbortClipboardWrite(const wchar_t* message = nullptr);

// Every format on the clipboard as a clipboard image: records of format number, size and
// data, ended by a zero format number (4 zero bytes alone for an empty clipboard). Fail
// has been reported (the clipboard stayed busy, or no memory).
ExecResult CaptureClipboardImage(std::vector<uint8_t>& image);

// Whether the clipboard holds text or a file list (`anyFormat`: any data at all).
bool ClipboardHasData(bool anyFormat);
