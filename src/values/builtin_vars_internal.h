#pragma once
// The getters behind the built-in variable table, grouped by the files that define them,
// and the small text helpers they share. Only the built-in variable module includes this.
#include <cstddef>
#include <cstdint>

namespace builtin_vars {

// Copies text (and its terminator) when there is a buffer; the length either way.
size_t PutText(wchar_t* buffer, const wchar_t* text);
// For texts that are volatile or costly to make: without a buffer only the bound is
// returned (the text is not produced); with one the text is written.
size_t PutBounded(wchar_t* buffer, size_t bound, const wchar_t* text);
// Plain decimal, and decimal or hex under the thread's SetFormat integer letter.
size_t PutDecimal(wchar_t* buffer, int64_t value);
size_t PutFormatted(wchar_t* buffer, int64_t value);
// A number that becomes "0x" plus hex (lower-case for 'h', upper-case for 'H') under a
// hexadecimal SetFormat, decimal otherwise.
size_t PutHexAware(wchar_t* buffer, uint32_t value);
// Character `position` of the name as given, upper-cased ('\0' past its end).
wchar_t NameLetter(const wchar_t* name, size_t position);

// builtin_vars.cpp: constants, the script and line, the thread's settings and events.
size_t GetTrue(wchar_t* buffer, const wchar_t* name);
size_t GetFalse(wchar_t* buffer, const wchar_t* name);
size_t GetOne(wchar_t* buffer, const wchar_t* name);
size_t GetPtrSize(wchar_t* buffer, const wchar_t* name);
size_t GetSpaceOrTab(wchar_t* buffer, const wchar_t* name);
size_t GetVersion(wchar_t* buffer, const wchar_t* name);
size_t GetScriptName(wchar_t* buffer, const wchar_t* name);
size_t GetScriptDir(wchar_t* buffer, const wchar_t* name);
size_t GetScriptFullPath(wchar_t* buffer, const wchar_t* name);
size_t GetLineNumber(wchar_t* buffer, const wchar_t* name);
size_t GetLineFile(wchar_t* buffer, const wchar_t* name);
size_t GetWorkingDir(wchar_t* buffer, const wchar_t* name);
size_t GetExitReason(wchar_t* buffer, const wchar_t* name);
size_t GetIsSuspended(wchar_t* buffer, const wchar_t* name);
size_t GetIconHidden(wchar_t* buffer, const wchar_t* name);
size_t GetEmpty(wchar_t* buffer, const wchar_t* name);
size_t GetMinusOne(wchar_t* buffer, const wchar_t* name);
size_t GetIndex(wchar_t* buffer, const wchar_t* name);
size_t GetBatchLines(wchar_t* buffer, const wchar_t* name);
size_t GetTitleMatchMode(wchar_t* buffer, const wchar_t* name);
size_t GetTitleMatchModeSpeed(wchar_t* buffer, const wchar_t* name);
size_t GetDetectHiddenWindows(wchar_t* buffer, const wchar_t* name);
size_t GetDetectHiddenText(wchar_t* buffer, const wchar_t* name);
size_t GetAutoTrim(wchar_t* buffer, const wchar_t* name);
size_t GetStringCaseSense(wchar_t* buffer, const wchar_t* name);
size_t GetFormatInteger(wchar_t* buffer, const wchar_t* name);
size_t GetFormatFloat(wchar_t* buffer, const wchar_t* name);
size_t GetKeyDelay(wchar_t* buffer, const wchar_t* name);
size_t GetWinDelay(wchar_t* buffer, const wchar_t* name);
size_t GetControlDelay(wchar_t* buffer, const wchar_t* name);
size_t GetMouseDelay(wchar_t* buffer, const wchar_t* name);
size_t GetDefaultMouseSpeed(wchar_t* buffer, const wchar_t* name);
size_t GetIsPaused(wchar_t* buffer, const wchar_t* name);
size_t GetIsCritical(wchar_t* buffer, const wchar_t* name);
size_t GetFileEncoding(wchar_t* buffer, const wchar_t* name);
size_t GetLastError(wchar_t* buffer, const wchar_t* name);
size_t GetEventInfo(wchar_t* buffer, const wchar_t* name);
size_t GetThisFunc(wchar_t* buffer, const wchar_t* name);
size_t GetThisLabel(wchar_t* buffer, const wchar_t* name);
size_t GetGui(wchar_t* buffer, const wchar_t* name);
size_t GetGuiEvent(wchar_t* buffer, const wchar_t* name);

// builtin_vars_loop.cpp: the current items of the special loops.
size_t GetLoopField(wchar_t* buffer, const wchar_t* name);
size_t GetLoopReadLine(wchar_t* buffer, const wchar_t* name);
size_t GetLoopFileName(wchar_t* buffer, const wchar_t* name);
size_t GetLoopFileShortName(wchar_t* buffer, const wchar_t* name);
size_t GetLoopFileExt(wchar_t* buffer, const wchar_t* name);
size_t GetLoopFileDir(wchar_t* buffer, const wchar_t* name);
size_t GetLoopFileFullPath(wchar_t* buffer, const wchar_t* name);
size_t GetLoopFileLongPath(wchar_t* buffer, const wchar_t* name);
size_t GetLoopFileShortPath(wchar_t* buffer, const wchar_t* name);
size_t GetLoopFileAttrib(wchar_t* buffer, const wchar_t* name);
size_t GetLoopFileTime(wchar_t* buffer, const wchar_t* name);
size_t GetLoopFileSize(wchar_t* buffer, const wchar_t* name);
size_t GetLoopRegType(wchar_t* buffer, const wchar_t* name);
size_t GetLoopRegKey(wchar_t* buffer, const wchar_t* name);
size_t GetLoopRegSubKey(wchar_t* buffer, const wchar_t* name);
size_t GetLoopRegName(wchar_t* buffer, const wchar_t* name);
size_t GetLoopRegTimeModified(wchar_t* buffer, const wchar_t* name);

// builtin_vars_time.cpp: the date and time variables.
size_t GetDatePart(wchar_t* buffer, const wchar_t* name);
size_t GetMSec(wchar_t* buffer, const wchar_t* name);
size_t GetWDay(wchar_t* buffer, const wchar_t* name);
size_t GetYDay(wchar_t* buffer, const wchar_t* name);
size_t GetYWeek(wchar_t* buffer, const wchar_t* name);
size_t GetDateName(wchar_t* buffer, const wchar_t* name);
size_t GetNow(wchar_t* buffer, const wchar_t* name);
size_t GetTickCount(wchar_t* buffer, const wchar_t* name);
size_t GetTimeIdle(wchar_t* buffer, const wchar_t* name);

// builtin_vars_system.cpp: the machine, the user and the screen.
size_t GetOSType(wchar_t* buffer, const wchar_t* name);
size_t GetOSVersion(wchar_t* buffer, const wchar_t* name);
size_t GetLanguage(wchar_t* buffer, const wchar_t* name);
size_t GetUserOrComputerName(wchar_t* buffer, const wchar_t* name);
size_t GetWinDir(wchar_t* buffer, const wchar_t* name);
size_t GetTemp(wchar_t* buffer, const wchar_t* name);
size_t GetComSpec(wchar_t* buffer, const wchar_t* name);
size_t GetProgramFiles(wchar_t* buffer, const wchar_t* name);
size_t GetMyDocuments(wchar_t* buffer, const wchar_t* name);
size_t GetShellFolder(wchar_t* buffer, const wchar_t* name);
size_t GetIsAdmin(wchar_t* buffer, const wchar_t* name);
size_t GetScreenSize(wchar_t* buffer, const wchar_t* name);
size_t GetCursor(wchar_t* buffer, const wchar_t* name);
size_t GetCaret(wchar_t* buffer, const wchar_t* name);
size_t GetIPAddress(wchar_t* buffer, const wchar_t* name);
size_t GetZrbPath(wchar_t* buffer, const wchar_t* name);

}  // namespace builtin_vars
