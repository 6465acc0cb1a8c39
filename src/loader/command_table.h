#pragma once
// The command table: the fixed description of every command of the language
// (name, parameter counts, which parameters take numbers or name variables) and
// the ancestor dialect's command words with the conversion each one needs.
// The rows are constant data; everything else is a function over them.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"

struct ScriptLine;

// Index into the command table. Stored in every ScriptLine, so it stays one byte.
using CommandId = uint8_t;

// One constant per row, in table order. Rows 0, 3 and 18 have no name and are
// only produced internally; rows 1-24 are the assignment and IF operators,
// named after what they do.
enum CommandIds : CommandId {
    CmdNoCommand            = 0,
    CmdAssign               = 1,
    CmdAssignExpr           = 2,
    CmdExpressionLine       = 3,
    CmdAddAssign            = 4,
    CmdSubAssign            = 5,
    CmdMultAssign           = 6,
    CmdDivAssign            = 7,
    CmdRepeat               = 8,
    CmdElse                 = 9,
    CmdIfIn                 = 10,
    CmdIfNotIn              = 11,
    CmdIfContains           = 12,
    CmdIfNotContains        = 13,
    CmdIfIs                 = 14,
    CmdIfIsNot              = 15,
    CmdIfBetween            = 16,
    CmdIfNotBetween         = 17,
    CmdIfExpression         = 18,
    CmdIfEqual              = 19,
    CmdIfNotEqual           = 20,
    CmdIfGreater            = 21,
    CmdIfGreaterOrEqual     = 22,
    CmdIfLess               = 23,
    CmdIfLessOrEqual        = 24,
    CmdIfWinExist           = 25,
    CmdIfWinNotExist        = 26,
    CmdIfWinActive          = 27,
    CmdIfWinNotActive       = 28,
    CmdIfInString           = 29,
    CmdIfNotInString        = 30,
    CmdIfExist              = 31,
    CmdIfNotExist           = 32,
    CmdIfMsgBox             = 33,
    CmdMsgBox               = 34,
    CmdInputBox             = 35,
    CmdSplashTextOn         = 36,
    CmdSplashTextOff        = 37,
    CmdProgress             = 38,
    CmdSplashImage          = 39,
    CmdToolTip              = 40,
    CmdTrayTip              = 41,
    CmdInput                = 42,
    CmdTransform            = 43,
    CmdStringLeft           = 44,
    CmdStringRight          = 45,
    CmdStringMid            = 46,
    CmdStringTrimLeft       = 47,
    CmdStringTrimRight      = 48,
    CmdStringLower          = 49,
    CmdStringUpper          = 50,
    CmdStringLen            = 51,
    CmdStringGetPos         = 52,
    CmdStringReplace        = 53,
    CmdStringSplit          = 54,
    CmdSplitPath            = 55,
    CmdSort                 = 56,
    CmdEnvGet               = 57,
    CmdEnvSet               = 58,
    CmdEnvUpdate            = 59,
    CmdRunAs                = 60,
    CmdRun                  = 61,
    CmdRunWait              = 62,
    CmdURLDownloadToFile    = 63,
    CmdGetKeyState          = 64,
    CmdSend                 = 65,
    CmdSendRaw              = 66,
    CmdSendInput            = 67,
    CmdSendPlay             = 68,
    CmdSendEvent            = 69,
    CmdControlSend          = 70,
    CmdControlSendRaw       = 71,
    CmdControlClick         = 72,
    CmdControlMove          = 73,
    CmdControlGetPos        = 74,
    CmdControlFocus         = 75,
    CmdControlGetFocus      = 76,
    CmdControlSetText       = 77,
    CmdControlGetText       = 78,
    CmdControl              = 79,
    CmdControlGet           = 80,
    CmdSendMode             = 81,
    CmdCoordMode            = 82,
    CmdSetDefaultMouseSpeed = 83,
    CmdClick                = 84,
    CmdMouseMove            = 85,
    CmdMouseClick           = 86,
    CmdMouseClickDrag       = 87,
    CmdMouseGetPos          = 88,
    CmdStatusBarGetText     = 89,
    CmdStatusBarWait        = 90,
    CmdClipWait             = 91,
    CmdKeyWait              = 92,
    CmdSleep                = 93,
    CmdRandom               = 94,
    CmdGoto                 = 95,
    CmdGosub                = 96,
    CmdOnExit               = 97,
    CmdHotkey               = 98,
    CmdSetTimer             = 99,
    CmdCritical             = 100,
    CmdThread               = 101,
    CmdReturn               = 102,
    CmdExit                 = 103,
    CmdLoop                 = 104,
    CmdWhile                = 105,
    CmdBreak                = 106,
    CmdContinue             = 107,
    CmdBlockBegin           = 108,
    CmdBlockEnd             = 109,
    CmdWinActivate          = 110,
    CmdWinActivateBottom    = 111,
    CmdWinWait              = 112,
    CmdWinWaitClose         = 113,
    CmdWinWaitActive        = 114,
    CmdWinWaitNotActive     = 115,
    CmdWinMinimize          = 116,
    CmdWinMaximize          = 117,
    CmdWinRestore           = 118,
    CmdWinHide              = 119,
    CmdWinShow              = 120,
    CmdWinMinimizeAll       = 121,
    CmdWinMinimizeAllUndo   = 122,
    CmdWinClose             = 123,
    CmdWinKill              = 124,
    CmdWinMove              = 125,
    CmdWinMenuSelectItem    = 126,
    CmdProcess              = 127,
    CmdWinSet               = 128,
    CmdWinSetTitle          = 129,
    CmdWinGetTitle          = 130,
    CmdWinGetClass          = 131,
    CmdWinGet               = 132,
    CmdWinGetPos            = 133,
    CmdWinGetText           = 134,
    CmdSysGet               = 135,
    CmdPostMessage          = 136,
    CmdSendMessage          = 137,
    CmdPixelGetColor        = 138,
    CmdPixelSearch          = 139,
    CmdImageSearch          = 140,
    CmdGroupAdd             = 141,
    CmdGroupActivate        = 142,
    CmdGroupDeactivate      = 143,
    CmdGroupClose           = 144,
    CmdDriveSpaceFree       = 145,
    CmdDrive                = 146,
    CmdDriveGet             = 147,
    CmdSoundGet             = 148,
    CmdSoundSet             = 149,
    CmdSoundGetWaveVolume   = 150,
    CmdSoundSetWaveVolume   = 151,
    CmdSoundBeep            = 152,
    CmdSoundPlay            = 153,
    CmdFileAppend           = 154,
    CmdFileRead             = 155,
    CmdFileReadLine         = 156,
    CmdFileDelete           = 157,
    CmdFileRecycle          = 158,
    CmdFileRecycleEmpty     = 159,
    CmdFileInstall          = 160,
    CmdFileCopy             = 161,
    CmdFileMove             = 162,
    CmdFileCopyDir          = 163,
    CmdFileMoveDir          = 164,
    CmdFileCreateDir        = 165,
    CmdFileRemoveDir        = 166,
    CmdFileGetAttrib        = 167,
    CmdFileSetAttrib        = 168,
    CmdFileGetTime          = 169,
    CmdFileSetTime          = 170,
    CmdFileGetSize          = 171,
    CmdFileGetVersion       = 172,
    CmdSetWorkingDir        = 173,
    CmdFileSelectFile       = 174,
    CmdFileSelectFolder     = 175,
    CmdFileGetShortcut      = 176,
    CmdFileCreateShortcut   = 177,
    CmdIniRead              = 178,
    CmdIniWrite             = 179,
    CmdIniDelete            = 180,
    CmdRegRead              = 181,
    CmdRegWrite             = 182,
    CmdRegDelete            = 183,
    CmdOutputDebug          = 184,
    CmdSetKeyDelay          = 185,
    CmdSetMouseDelay        = 186,
    CmdSetWinDelay          = 187,
    CmdSetControlDelay      = 188,
    CmdSetBatchLines        = 189,
    CmdSetTitleMatchMode    = 190,
    CmdSetFormat            = 191,
    CmdFormatTime           = 192,
    CmdSuspend              = 193,
    CmdPause                = 194,
    CmdAutoTrim             = 195,
    CmdStringCaseSense      = 196,
    CmdDetectHiddenWindows  = 197,
    CmdDetectHiddenText     = 198,
    CmdBlockInput           = 199,
    CmdSetNumlockState      = 200,
    CmdSetScrollLockState   = 201,
    CmdSetCapslockState     = 202,
    CmdSetStoreCapslockMode = 203,
    CmdKeyHistory           = 204,
    CmdListLines            = 205,
    CmdListVars             = 206,
    CmdListHotkeys          = 207,
    CmdEdit                 = 208,
    CmdReload               = 209,
    CmdMenu                 = 210,
    CmdGui                  = 211,
    CmdGuiControl           = 212,
    CmdGuiControlGet        = 213,
    CmdExitApp              = 214,
    CmdShutdown             = 215,
    CmdFileEncoding         = 216,
};

constexpr int CommandCount = 217;
// Only these rows are command words that a script line can start with.
constexpr CommandId FirstNamedCommand = CmdIfWinExist;
constexpr CommandId LastNamedCommand = CmdFileEncoding;
// Bounds that every row keeps (checked at compile time).
constexpr int MaxNumericArgs = 6;
constexpr int MaxArgLimit = 11;

// One row of the command table.
struct CommandSpec {
    const wchar_t* Name;       // command word or IF operator; empty for rows 0, 3, 18
    uint8_t RequiredArgs;      // parameters that must be present and non-blank
    uint8_t ArgLimit;          // most parameters; the last one takes the rest of the line
    uint8_t LegacyByte;        // low 7 bits: ArgLimit in the ancestor dialect; top bit: HasOutputVars
    uint8_t NumericArgs[7];    // one-based positions of number parameters, zero-terminated

    static constexpr uint8_t OutputVarsBit = 0x80;
    constexpr int LegacyArgLimit() const { return LegacyByte & 0x7F; }
    // The command writes output variables, so at run time an input argument that is
    // one of them must be copied first, and numbers are never read from a variable
    // in place.
    constexpr bool HasOutputVars() const { return (LegacyByte & OutputVarsBit) != 0; }
};

// The row of `id`; an id past the table yields the NoCommand row.
const CommandSpec& CommandRow(CommandId id);

// The routine of each row (commands/command_routines.h): a command row names the routine
// that carries it out, an IF row the routine that tests its condition. A row naming neither
// reports that the command is not available.
using CommandRoutine = ExecResult (*)(ScriptLine* line);
using ConditionRoutine = CondResult (*)(ScriptLine* line);
// Indexed by every possible id, so the dispatch needs no bounds check.
extern const std::array<CommandRoutine, 256> CommandRoutineColumn;
extern const std::array<ConditionRoutine, 256> ConditionRoutineColumn;
inline CommandRoutine CommandRoutineOf(CommandId id) { return CommandRoutineColumn[id]; }
inline ConditionRoutine ConditionRoutineOf(CommandId id) { return ConditionRoutineColumn[id]; }

// The command named by the first `length` characters of `name` (any case, whole
// word), searched among rows FirstNamedCommand..LastNamedCommand; CmdNoCommand when
// there is none. The operators and the internal rows are never found this way.
CommandId LookupCommand(const wchar_t* name, size_t length);

// Parameter properties; `pos` is one-based. Positions outside the command's
// parameters have none of them.
// An output-variable parameter must name a writable variable.
bool IsOutputVarParam(CommandId id, int pos);
// An input-variable parameter names a variable whose contents the command reads.
bool IsInputVarParam(CommandId id, int pos);
// As above, plus Loop's parse form: when the first argument is "Parse" (any case),
// Loop's second parameter is an input variable too.
bool IsInputVarParam(CommandId id, int pos, const wchar_t* firstArg, size_t firstArgLength);
// A numeric parameter accepts numbers and therefore expressions.
bool IsNumericParam(CommandId id, int pos);
// The parameter limit used for splitting a line of the given dialect.
int ArgLimitFor(CommandId id, bool legacyDialect);

// Command groups.
// The assignment operators = := += -= *= /= (not the expression line between them).
constexpr bool IsAssignmentCommand(CommandId id) {
    return id == CmdAssign || id == CmdAssignExpr || (id >= CmdAddAssign && id <= CmdDivAssign);
}
// += -= *= /=.
constexpr bool IsArithmeticAssignCommand(CommandId id) { return id >= CmdAddAssign && id <= CmdDivAssign; }
// The legacy IF comparisons, "in" through "<=" (IfExpression sits among them but
// compares nothing).
constexpr bool IsIfOperator(CommandId id) {
    return id >= CmdIfIn && id <= CmdIfLessOrEqual && id != CmdIfExpression;
}
// The IF rows that a line listing writes as "if <arg> <operator> <arg>": the range
// "in" through "<=", which includes the expression IF.
constexpr bool IsIfFamilyCommand(CommandId id) {
    return id >= CmdIfIn && id <= CmdIfLessOrEqual;
}
// "between" and "not between": three arguments, listed as "if x between a and b".
constexpr bool IsBetweenCommand(CommandId id) {
    return id == CmdIfBetween || id == CmdIfNotBetween;
}
// IfWinExist, IfWinNotExist, IfWinActive, IfWinNotActive.
constexpr bool IsIfWinCommand(CommandId id) {
    return id >= CmdIfWinExist && id <= CmdIfWinNotActive;
}
// The named IF commands (IfWin..., IfInString, IfNotInString, IfExist, IfNotExist,
// IfMsgBox), which may carry an action on the same line.
constexpr bool IsNamedIfCommand(CommandId id) {
    return id >= CmdIfWinExist && id <= CmdIfMsgBox;
}

// The ancestor dialect's command words. Each is rewritten into lines of the main
// table; the kind says how.
enum class LegacyConversion : uint8_t {
    SameArgs,         // one Target line with the arguments as given
    PrependParam,     // one Target line with FirstParam put before the given arguments
    TrayIconMenu,     // Menu, "Tray", then "NoIcon" when the argument is "On" (any case), else "Icon"
    RepeatBlock,      // a Repeat line followed by a "{" line
    BlockEnd,         // a "}" line
    ActiveTitle,      // WinGetTitle with the given variable and "A"
    ActiveStats,      // WinGetTitle (arg 1, "A"), then WinGetPos (args 4, 5, 2, 3, "A")
};

struct LegacyCommand {
    // Name, counts and numeric parameters, laid out like a main row so that the
    // same splitting code serves both; LegacyArgLimit equals ArgLimit.
    CommandSpec Columns;
    LegacyConversion Conversion;
    CommandId Target;            // the command of the (first) converted line
    const wchar_t* FirstParam;   // the parameter PrependParam inserts; else nullptr
};

constexpr int LegacyCommandCount = 20;

// The legacy command named by the first `length` characters of `name` (any case,
// whole word), or nullptr. Callers try the main table first.
const LegacyCommand* LookupLegacyCommand(const wchar_t* name, size_t length);
// Row `index` (0 .. LegacyCommandCount-1) of the legacy table, or nullptr.
const LegacyCommand* LegacyCommandRow(int index);
