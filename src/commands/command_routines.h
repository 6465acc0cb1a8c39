#pragma once
// Every command routine, grouped by the file that holds it. Each is named in its row of the
// command table and reached only through that row (ExecuteCommand, EvaluateCondition). A
// routine takes the line whose arguments are expanded; a failure is reported inside it, the
// result only passed on.
#include "base/exec_result.h"

struct ScriptLine;

// execute_command.cpp (exec): the rows' defaults.
// Reports "<Command> is not available yet." and ends the thread.
ExecResult CommandNotAvailable(ScriptLine* line);
CondResult ConditionNotAvailable(ScriptLine* line);
// Rows the line executor carries out itself (blocks, loops, jumps, Else, Return, Exit...).
ExecResult RunByLineExecutor(ScriptLine* line);
CondResult TestedByLineExecutor(ScriptLine* line);

// assign_commands.cpp: = := += -= *= /= and the lone expression line.
ExecResult AssignCommand(ScriptLine* line);
ExecResult AssignExprCommand(ScriptLine* line);
ExecResult AddAssignCommand(ScriptLine* line);
ExecResult SubAssignCommand(ScriptLine* line);
ExecResult MultAssignCommand(ScriptLine* line);
ExecResult DivAssignCommand(ScriptLine* line);
ExecResult ExpressionLineCommand(ScriptLine* line);

// condition_commands.cpp: the IF-type lines.
CondResult IfInCommand(ScriptLine* line);
CondResult IfNotInCommand(ScriptLine* line);
CondResult IfContainsCommand(ScriptLine* line);
CondResult IfNotContainsCommand(ScriptLine* line);
CondResult IfIsCommand(ScriptLine* line);
CondResult IfIsNotCommand(ScriptLine* line);
CondResult IfBetweenCommand(ScriptLine* line);
CondResult IfNotBetweenCommand(ScriptLine* line);
CondResult IfExpressionCommand(ScriptLine* line);
CondResult IfEqualCommand(ScriptLine* line);
CondResult IfNotEqualCommand(ScriptLine* line);
CondResult IfGreaterCommand(ScriptLine* line);
CondResult IfGreaterOrEqualCommand(ScriptLine* line);
CondResult IfLessCommand(ScriptLine* line);
CondResult IfLessOrEqualCommand(ScriptLine* line);
CondResult IfInStringCommand(ScriptLine* line);
CondResult IfNotInStringCommand(ScriptLine* line);
CondResult IfExistCommand(ScriptLine* line);
CondResult IfNotExistCommand(ScriptLine* line);
CondResult IfMsgBoxCommand(ScriptLine* line);

// window_commands.cpp: windows found by title, text and exclusions.
CondResult IfWinExistCommand(ScriptLine* line);
CondResult IfWinNotExistCommand(ScriptLine* line);
CondResult IfWinActiveCommand(ScriptLine* line);
CondResult IfWinNotActiveCommand(ScriptLine* line);
ExecResult WinActivateCommand(ScriptLine* line);
ExecResult WinActivateBottomCommand(ScriptLine* line);
ExecResult WinMinimizeCommand(ScriptLine* line);
ExecResult WinMaximizeCommand(ScriptLine* line);
ExecResult WinRestoreCommand(ScriptLine* line);
ExecResult WinHideCommand(ScriptLine* line);
ExecResult WinShowCommand(ScriptLine* line);
ExecResult WinCloseCommand(ScriptLine* line);
ExecResult WinKillCommand(ScriptLine* line);
ExecResult WinMinimizeAllCommand(ScriptLine* line);
ExecResult WinMinimizeAllUndoCommand(ScriptLine* line);
ExecResult WinMoveCommand(ScriptLine* line);
ExecResult WinMenuSelectItemCommand(ScriptLine* line);
ExecResult WinSetTitleCommand(ScriptLine* line);
ExecResult WinGetTitleCommand(ScriptLine* line);
ExecResult WinGetClassCommand(ScriptLine* line);
ExecResult WinGetTextCommand(ScriptLine* line);
ExecResult WinGetPosCommand(ScriptLine* line);
ExecResult WinWaitCommand(ScriptLine* line);
ExecResult WinWaitCloseCommand(ScriptLine* line);
ExecResult WinWaitActiveCommand(ScriptLine* line);
ExecResult WinWaitNotActiveCommand(ScriptLine* line);

// window_set_commands.cpp, window_get_commands.cpp
ExecResult WinSetCommand(ScriptLine* line);
ExecResult WinGetCommand(ScriptLine* line);

// control_commands.cpp, control_get_commands.cpp: the controls of a window.
ExecResult ControlClickCommand(ScriptLine* line);
ExecResult ControlMoveCommand(ScriptLine* line);
ExecResult ControlGetPosCommand(ScriptLine* line);
ExecResult ControlFocusCommand(ScriptLine* line);
ExecResult ControlGetFocusCommand(ScriptLine* line);
ExecResult ControlSetTextCommand(ScriptLine* line);
ExecResult ControlGetTextCommand(ScriptLine* line);
ExecResult ControlCommand(ScriptLine* line);
ExecResult ControlGetCommand(ScriptLine* line);

// status_bar_commands.cpp
ExecResult StatusBarGetTextCommand(ScriptLine* line);
ExecResult StatusBarWaitCommand(ScriptLine* line);

// message_commands.cpp: window messages.
ExecResult PostMessageCommand(ScriptLine* line);
ExecResult SendMessageCommand(ScriptLine* line);

// group_commands.cpp: window groups.
ExecResult GroupAddCommand(ScriptLine* line);
ExecResult GroupActivateCommand(ScriptLine* line);
ExecResult GroupDeactivateCommand(ScriptLine* line);
ExecResult GroupCloseCommand(ScriptLine* line);

// string_commands.cpp: output variable first, input text second.
ExecResult StringLeftCommand(ScriptLine* line);
ExecResult StringRightCommand(ScriptLine* line);
ExecResult StringMidCommand(ScriptLine* line);
ExecResult StringTrimLeftCommand(ScriptLine* line);
ExecResult StringTrimRightCommand(ScriptLine* line);
ExecResult StringLowerCommand(ScriptLine* line);
ExecResult StringUpperCommand(ScriptLine* line);
ExecResult StringLenCommand(ScriptLine* line);
ExecResult StringGetPosCommand(ScriptLine* line);

// text_library_commands.cpp: commands over the text library.
ExecResult StringReplaceCommand(ScriptLine* line);
ExecResult StringSplitCommand(ScriptLine* line);
ExecResult SplitPathCommand(ScriptLine* line);
ExecResult SortCommand(ScriptLine* line);
ExecResult RandomCommand(ScriptLine* line);
ExecResult FormatTimeCommand(ScriptLine* line);
ExecResult TransformCommand(ScriptLine* line);

// settings_commands.cpp: the current thread's settings and the environment.
ExecResult SetBatchLinesCommand(ScriptLine* line);
ExecResult SetKeyDelayCommand(ScriptLine* line);
ExecResult SetMouseDelayCommand(ScriptLine* line);
ExecResult SetWinDelayCommand(ScriptLine* line);
ExecResult SetControlDelayCommand(ScriptLine* line);
ExecResult SetTitleMatchModeCommand(ScriptLine* line);
ExecResult SetFormatCommand(ScriptLine* line);
ExecResult AutoTrimCommand(ScriptLine* line);
ExecResult StringCaseSenseCommand(ScriptLine* line);
ExecResult DetectHiddenWindowsCommand(ScriptLine* line);
ExecResult DetectHiddenTextCommand(ScriptLine* line);
ExecResult SetStoreCapslockModeCommand(ScriptLine* line);
ExecResult CoordModeCommand(ScriptLine* line);
ExecResult SendModeCommand(ScriptLine* line);
ExecResult SetDefaultMouseSpeedCommand(ScriptLine* line);
ExecResult FileEncodingCommand(ScriptLine* line);
ExecResult EnvGetCommand(ScriptLine* line);
ExecResult EnvSetCommand(ScriptLine* line);
ExecResult EnvUpdateCommand(ScriptLine* line);
ExecResult OutputDebugCommand(ScriptLine* line);

// file_append.cpp
ExecResult FileAppendCommand(ScriptLine* line);

// file_system_commands.cpp: files and folders deleted, copied, moved, created, inspected.
ExecResult FileDeleteCommand(ScriptLine* line);
ExecResult FileInstallCommand(ScriptLine* line);
ExecResult FileRecycleEmptyCommand(ScriptLine* line);
ExecResult FileRecycleCommand(ScriptLine* line);
ExecResult FileCopyCommand(ScriptLine* line);
ExecResult FileMoveCommand(ScriptLine* line);
ExecResult FileCopyDirCommand(ScriptLine* line);
ExecResult FileMoveDirCommand(ScriptLine* line);
ExecResult FileCreateDirCommand(ScriptLine* line);
ExecResult FileRemoveDirCommand(ScriptLine* line);
ExecResult FileGetAttribCommand(ScriptLine* line);
ExecResult FileSetAttribCommand(ScriptLine* line);
ExecResult FileGetTimeCommand(ScriptLine* line);
ExecResult FileSetTimeCommand(ScriptLine* line);
ExecResult FileGetSizeCommand(ScriptLine* line);
ExecResult FileGetVersionCommand(ScriptLine* line);
ExecResult SetWorkingDirCommand(ScriptLine* line);

// registry_commands.cpp: the registry and INI files.
ExecResult RegReadCommand(ScriptLine* line);
ExecResult RegWriteCommand(ScriptLine* line);
ExecResult RegDeleteCommand(ScriptLine* line);
ExecResult IniReadCommand(ScriptLine* line);
ExecResult IniWriteCommand(ScriptLine* line);
ExecResult IniDeleteCommand(ScriptLine* line);

// file_read.cpp: a whole file or one line of it into a variable.
ExecResult FileReadCommand(ScriptLine* line);
ExecResult FileReadLineCommand(ScriptLine* line);

// message_box.cpp: MsgBox [, Options, Title, Text, Timeout], or MsgBox, Text.
ExecResult MsgBoxCommand(ScriptLine* line);

// input_box.cpp: InputBox, OutputVar [, Title, Prompt, HIDE, Width, Height, X, Y, Font,
// Timeout, Default].
ExecResult InputBoxCommand(ScriptLine* line);

// file_dialogs.cpp: FileSelectFile, OutputVar [, Options, RootDir\Filename, Prompt, Filter];
// FileSelectFolder, OutputVar [, StartingFolder, Options, Prompt].
ExecResult FileSelectFileCommand(ScriptLine* line);
ExecResult FileSelectFolderCommand(ScriptLine* line);

// splash_windows.cpp: SplashTextOn [, Width, Height, Title, Text]; SplashTextOff;
// Progress, Param1 [, SubText, MainText, Title, FontName];
// SplashImage [, ImageFile, Options, SubText, MainText, Title, FontName].
ExecResult SplashTextOnCommand(ScriptLine* line);
ExecResult SplashTextOffCommand(ScriptLine* line);
ExecResult ProgressCommand(ScriptLine* line);
ExecResult SplashImageCommand(ScriptLine* line);

// tool_tips.cpp: ToolTip [, Text, X, Y, WhichToolTip]; TrayTip [, Title, Text, Seconds, Options].
ExecResult ToolTipCommand(ScriptLine* line);
ExecResult TrayTipCommand(ScriptLine* line);

// process_commands.cpp: starting programs, waiting for them, acting on running processes.
ExecResult RunCommand(ScriptLine* line);
ExecResult RunWaitCommand(ScriptLine* line);
ExecResult RunAsCommand(ScriptLine* line);
ExecResult ProcessCommand(ScriptLine* line);
ExecResult ShutdownCommand(ScriptLine* line);

// diagnostic_commands.cpp: the diagnostic views of the main window.
ExecResult ListLinesCommand(ScriptLine* line);
ExecResult ListVarsCommand(ScriptLine* line);
ExecResult ListHotkeysCommand(ScriptLine* line);
ExecResult KeyHistoryCommand(ScriptLine* line);
ExecResult EditCommand(ScriptLine* line);

// thread_commands.cpp: threads, timers and the running script.
ExecResult SleepCommand(ScriptLine* line);
ExecResult SetTimerCommand(ScriptLine* line);
ExecResult CriticalCommand(ScriptLine* line);
ExecResult ThreadCommand(ScriptLine* line);
ExecResult PauseCommand(ScriptLine* line);
ExecResult SuspendCommand(ScriptLine* line);
ExecResult OnExitCommand(ScriptLine* line);
ExecResult ReloadCommand(ScriptLine* line);
// Pausing a thread discards the hotkey presses buffered at the thread limit; the hotkey
// subsystem installs the routine that does it.
void SetPendingHotkeyDiscarder(void (*discard)());

// hotkey_commands.cpp: Hotkey, Name [, Label, Options]
ExecResult HotkeyCommand(ScriptLine* line);

// menu_commands.cpp: Menu, MenuName, SubCommand [, P3, P4, P5, P6]
ExecResult MenuCommand(ScriptLine* line);

// gui_commands.cpp: Gui, [N:]SubCommand [, Param2, Param3, Param4]
ExecResult GuiCommand(ScriptLine* line);
// GuiControl, [N:]SubCommand, ControlID [, Param3]
ExecResult GuiControlCommand(ScriptLine* line);
// GuiControlGet, OutputVar [, [N:]SubCommand, ControlID, Param4]
ExecResult GuiControlGetCommand(ScriptLine* line);

// send_commands.cpp: the commands that send keys, lock-key states and BlockInput.
ExecResult SendCommand(ScriptLine* line);
ExecResult SendRawCommand(ScriptLine* line);
ExecResult SendInputCommand(ScriptLine* line);
ExecResult SendPlayCommand(ScriptLine* line);
ExecResult SendEventCommand(ScriptLine* line);
ExecResult ControlSendCommand(ScriptLine* line);
ExecResult ControlSendRawCommand(ScriptLine* line);
ExecResult BlockInputCommand(ScriptLine* line);
ExecResult SetCapslockStateCommand(ScriptLine* line);
ExecResult SetNumlockStateCommand(ScriptLine* line);
ExecResult SetScrollLockStateCommand(ScriptLine* line);

// wait_commands.cpp: waiting for the clipboard and for keys, and a key's state as text.
ExecResult ClipWaitCommand(ScriptLine* line);
ExecResult KeyWaitCommand(ScriptLine* line);
ExecResult GetKeyStateCommand(ScriptLine* line);

// mouse_commands.cpp: moving and clicking the mouse, and where it is.
ExecResult MouseMoveCommand(ScriptLine* line);
ExecResult MouseClickCommand(ScriptLine* line);
ExecResult MouseClickDragCommand(ScriptLine* line);
ExecResult ClickCommand(ScriptLine* line);
ExecResult MouseGetPosCommand(ScriptLine* line);

// input_command.cpp: collecting what the user types.
ExecResult InputCommand(ScriptLine* line);

// pixel_commands.cpp: reading the screen's pixels.
ExecResult PixelGetColorCommand(ScriptLine* line);
ExecResult PixelSearchCommand(ScriptLine* line);
ExecResult ImageSearchCommand(ScriptLine* line);

// sysget_commands.cpp: metrics and monitors.
ExecResult SysGetCommand(ScriptLine* line);

// drive_commands.cpp: free space, volume labels, locking, ejecting and drive information.
ExecResult DriveSpaceFreeCommand(ScriptLine* line);
ExecResult DriveCommand(ScriptLine* line);
ExecResult DriveGetCommand(ScriptLine* line);

// sound_commands.cpp: the mixer, the wave volume, beeps and sound files.
ExecResult SoundGetCommand(ScriptLine* line);
ExecResult SoundSetCommand(ScriptLine* line);
ExecResult SoundGetWaveVolumeCommand(ScriptLine* line);
ExecResult SoundSetWaveVolumeCommand(ScriptLine* line);
ExecResult SoundBeepCommand(ScriptLine* line);
ExecResult SoundPlayCommand(ScriptLine* line);

// download_commands.cpp, shortcut_commands.cpp
ExecResult URLDownloadToFileCommand(ScriptLine* line);
ExecResult FileGetShortcutCommand(ScriptLine* line);
ExecResult FileCreateShortcutCommand(ScriptLine* line);
