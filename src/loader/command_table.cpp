// The command table and its lookups. Rows are written once here; the checks at
// the end of the table make a misplaced or malformed row a compile error.
#include "loader/command_table.h"
#include "base/chars.h"

#include <array>
#include <initializer_list>

#include "commands/command_routines.h"

namespace {

// Which parameters name variables: bit (pos - 1) of each mask.
struct VarParams {
    // Positions the command writes to. SplitPath lists {2, 3, 4, 5, 6}, stored as 0x3E, while its
    // first parameter sits in the Input mask. Sixteen bits hold positions 1 to 16; a higher one
    // would be lost in the narrowing cast in PositionMask, so a wider argument limit needs a wider
    // type here, in PositionMask and in PositionsWithin.
    uint16_t Output;
    // Positions that name a variable to read. A position may not appear in both masks, nor in a
    // mask and the numeric list of the same row; RowsAreWellFormed rejects such a row at compile
    // time.
    uint16_t Input;
};

// What carries a row out: a command routine, or for an IF row the routine that tests it.
// Built implicitly from either kind of function, so a row simply names its routine.
struct Routine {
    // Filled for every row. An IF row holds RunByLineExecutor here, so the column built from this
    // member has no empty entry.
    CommandRoutine Run;
    // Filled for every row as well: a row that names a command routine holds TestedByLineExecutor.
    // Rows such as Goto and Loop name RunByLineExecutor themselves and so end up with the
    // executor's entry in both members.
    ConditionRoutine Test;
    // Overload resolution decides which member a row fills: the type of the function named in the
    // row selects this constructor or the next one. The two function types must therefore stay
    // distinct. Neither constructor is explicit, because the rows rely on the conversion from a
    // bare function name.
    constexpr Routine(CommandRoutine run) : Run(run), Test(TestedByLineExecutor) {}
    // The mirror case, for rows such as IfExist: the named function goes into Test and Run gets
    // the executor's entry.
    constexpr Routine(ConditionRoutine test) : Run(RunByLineExecutor), Test(test) {}
};

// The id column ties each row to its constant; the table check below verifies it. A row
// that names no routine gets the one that reports the command as not available yet.
struct Row {
    // Must equal the row's index in Rows. The lookups index the array by id and never search for
    // this value, so it serves only the compile-time comparison in RowsAreWellFormed.
    CommandId Id;
    // The part handed out through CommandRow. The variable masks and routines stay private to this
    // translation unit and are reached through the query functions and the two routine columns.
    CommandSpec Columns;
    // Has no default worth relying on: each row states it, with NoVars when no parameter names a
    // variable.
    VarParams Vars;
    // The default applies when the initializer stops after the variable masks, as the CmdNoCommand
    // row does. A new row can thus be added before its routine exists, and its entry in
    // CommandRoutineColumn is still a callable function.
    Routine Routines = CommandNotAvailable;
};

// Stores a plain limit with the flag bit clear. The flag is chosen by hand per row and is not
// derived from the variable masks: the := row has output position 1 and still uses Legacy(2).
constexpr uint8_t Legacy(int limit) { return static_cast<uint8_t>(limit); }
// Packs the limit and a flag into one byte, so the limit must stay below the flag bit. Code that
// wants the number has to go through LegacyArgLimit(), as ArgLimitFor does, and not read the byte
// directly.
constexpr uint8_t LegacyOut(int limit) {
    return static_cast<uint8_t>(limit | CommandSpec::OutputVarsBit);
}

// Turns 1-based positions into bits: {1, 2, 3, 4} gives 1 + 2 + 4 + 8 = 0x0F, and an empty list
// gives 0. Order and repeats do not matter, since the bits are ORed together. Position 0 would
// shift by -1, which is not allowed in a constant expression, so such a row does not compile.
constexpr uint16_t PositionMask(std::initializer_list<int> positions) {
    uint16_t mask = 0;
    // The shift is done in unsigned int and cast back, because the OR promotes the 16-bit mask to
    // a wider type.
    for (int pos : positions)
        mask = static_cast<uint16_t>(mask | (1u << (pos - 1)));
    return mask;
}

// Lets a row list positions as they are counted in a script. StringLeft's Vars({1}, {2}) becomes
// Output 0x0001 and Input 0x0002. The order of the two lists matters: swapping them still
// compiles, and the checks below would accept it.
constexpr VarParams Vars(std::initializer_list<int> output, std::initializer_list<int> input) {
    return {PositionMask(output), PositionMask(input)};
}

// Shared by rows with no variable parameters. Loop uses it too although its second parameter can
// name a variable, because that depends on the first argument and is settled in the four-argument
// IsInputVarParam.
constexpr VarParams NoVars{0, 0};

// Columns: id, {name, required, limit, legacy limit (LegacyOut: writes output
// variables), numeric parameters}, variable parameters (output, input).
constexpr Row Rows[] = {
    {CmdNoCommand,            {L"",                     0, 0,  Legacy(0),     {}},                 NoVars},  // placeholder, never parsed
    {CmdAssign,               {L"=",                    1, 2,  LegacyOut(2),  {}},                 Vars({1}, {}), AssignCommand},  // legacy assignment: var = text
    {CmdAssignExpr,           {L":=",                   1, 2,  Legacy(2),     {2}},                Vars({1}, {}), AssignExprCommand},
    {CmdExpressionLine,       {L"",                     1, 1,  Legacy(1),     {1}},                NoVars, ExpressionLineCommand},  // bare expression: calls, ++x, lists
    {CmdAddAssign,            {L"+=",                   2, 3,  Legacy(3),     {2}},                Vars({1}, {}), AddAssignCommand},
    {CmdSubAssign,            {L"-=",                   1, 3,  Legacy(3),     {2}},                Vars({1}, {}), SubAssignCommand},
    {CmdMultAssign,           {L"*=",                   2, 2,  Legacy(2),     {2}},                Vars({1}, {}), MultAssignCommand},
    {CmdDivAssign,            {L"/=",                   2, 2,  Legacy(2),     {2}},                Vars({1}, {}), DivAssignCommand},
    {CmdRepeat,               {L"Repeat",               0, 1,  Legacy(1),     {1}},                NoVars, RunByLineExecutor},
    {CmdElse,                 {L"Else",                 0, 0,  Legacy(0),     {}},                 NoVars, RunByLineExecutor},
    {CmdIfIn,                 {L"in",                   2, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfInCommand},
    {CmdIfNotIn,              {L"not in",               2, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfNotInCommand},
    {CmdIfContains,           {L"contains",             2, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfContainsCommand},
    {CmdIfNotContains,        {L"not contains",         2, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfNotContainsCommand},
    {CmdIfIs,                 {L"is",                   2, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfIsCommand},
    {CmdIfIsNot,              {L"is not",               2, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfIsNotCommand},
    {CmdIfBetween,            {L"between",              1, 3,  Legacy(3),     {}},                 Vars({}, {1}), IfBetweenCommand},
    {CmdIfNotBetween,         {L"not between",          1, 3,  Legacy(3),     {}},                 Vars({}, {1}), IfNotBetweenCommand},
    {CmdIfExpression,         {L"",                     1, 1,  Legacy(1),     {1}},                NoVars, IfExpressionCommand},  // IF (expr); also the stored #If
    {CmdIfEqual,              {L"=",                    1, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfEqualCommand},
    {CmdIfNotEqual,           {L"<>",                   1, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfNotEqualCommand},
    {CmdIfGreater,            {L">",                    1, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfGreaterCommand},
    {CmdIfGreaterOrEqual,     {L">=",                   1, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfGreaterOrEqualCommand},
    {CmdIfLess,               {L"<",                    1, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfLessCommand},
    {CmdIfLessOrEqual,        {L"<=",                   1, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfLessOrEqualCommand},
    {CmdIfWinExist,           {L"IfWinExist",           0, 4,  Legacy(4),     {}},                 NoVars, IfWinExistCommand},
    {CmdIfWinNotExist,        {L"IfWinNotExist",        0, 4,  Legacy(4),     {}},                 NoVars, IfWinNotExistCommand},
    {CmdIfWinActive,          {L"IfWinActive",          0, 4,  Legacy(4),     {}},                 NoVars, IfWinActiveCommand},
    {CmdIfWinNotActive,       {L"IfWinNotActive",       0, 4,  Legacy(4),     {}},                 NoVars, IfWinNotActiveCommand},
    {CmdIfInString,           {L"IfInString",           2, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfInStringCommand},
    {CmdIfNotInString,        {L"IfNotInString",        2, 2,  Legacy(2),     {}},                 Vars({}, {1}), IfNotInStringCommand},
    {CmdIfExist,              {L"IfExist",              1, 1,  Legacy(1),     {}},                 NoVars, IfExistCommand},
    {CmdIfNotExist,           {L"IfNotExist",           1, 1,  Legacy(1),     {}},                 NoVars, IfNotExistCommand},
    {CmdIfMsgBox,             {L"IfMsgBox",             1, 1,  Legacy(1),     {}},                 NoVars, IfMsgBoxCommand},
    {CmdMsgBox,               {L"MsgBox",               0, 4,  Legacy(3),     {4}},                NoVars, MsgBoxCommand},
    {CmdInputBox,             {L"InputBox",             1, 11, LegacyOut(11), {5, 6, 7, 8, 10}},   Vars({1}, {}), InputBoxCommand},
    {CmdSplashTextOn,         {L"SplashTextOn",         0, 4,  Legacy(4),     {1, 2}},             NoVars, SplashTextOnCommand},
    {CmdSplashTextOff,        {L"SplashTextOff",        0, 0,  Legacy(0),     {}},                 NoVars, SplashTextOffCommand},
    {CmdProgress,             {L"Progress",             0, 6,  Legacy(6),     {}},                 NoVars, ProgressCommand},
    {CmdSplashImage,          {L"SplashImage",          0, 7,  Legacy(7),     {}},                 NoVars, SplashImageCommand},
    {CmdToolTip,              {L"ToolTip",              0, 4,  Legacy(4),     {2, 3, 4}},          NoVars, ToolTipCommand},
    {CmdTrayTip,              {L"TrayTip",              0, 4,  Legacy(4),     {3, 4}},             NoVars, TrayTipCommand},
    {CmdInput,                {L"Input",                0, 4,  LegacyOut(4),  {}},                 Vars({1}, {}), InputCommand},
    {CmdTransform,            {L"Transform",            2, 4,  LegacyOut(4),  {}},                 Vars({1}, {}), TransformCommand},
    {CmdStringLeft,           {L"StringLeft",           3, 3,  Legacy(3),     {3}},                Vars({1}, {2}), StringLeftCommand},
    {CmdStringRight,          {L"StringRight",          3, 3,  Legacy(3),     {3}},                Vars({1}, {2}), StringRightCommand},
    {CmdStringMid,            {L"StringMid",            3, 5,  Legacy(5),     {3, 4}},             Vars({1}, {2}), StringMidCommand},
    {CmdStringTrimLeft,       {L"StringTrimLeft",       3, 3,  Legacy(3),     {3}},                Vars({1}, {2}), StringTrimLeftCommand},
    {CmdStringTrimRight,      {L"StringTrimRight",      3, 3,  Legacy(3),     {3}},                Vars({1}, {2}), StringTrimRightCommand},
    {CmdStringLower,          {L"StringLower",          2, 3,  Legacy(3),     {}},                 Vars({1}, {2}), StringLowerCommand},
    {CmdStringUpper,          {L"StringUpper",          2, 3,  Legacy(3),     {}},                 Vars({1}, {2}), StringUpperCommand},
    {CmdStringLen,            {L"StringLen",            2, 2,  Legacy(2),     {}},                 Vars({1}, {2}), StringLenCommand},
    {CmdStringGetPos,         {L"StringGetPos",         3, 5,  Legacy(3),     {5}},                Vars({1}, {2}), StringGetPosCommand},
    {CmdStringReplace,        {L"StringReplace",        3, 5,  Legacy(4),     {}},                 Vars({1}, {2}), StringReplaceCommand},
    {CmdStringSplit,          {L"StringSplit",          2, 5,  Legacy(5),     {}},                 Vars({}, {2}), StringSplitCommand},
    {CmdSplitPath,            {L"SplitPath",            1, 6,  LegacyOut(6),  {}},                 Vars({2, 3, 4, 5, 6}, {1}), SplitPathCommand},
    {CmdSort,                 {L"Sort",                 1, 2,  Legacy(2),     {}},                 Vars({}, {1}), SortCommand},
    {CmdEnvGet,               {L"EnvGet",               2, 2,  LegacyOut(2),  {}},                 Vars({1}, {}), EnvGetCommand},
    {CmdEnvSet,               {L"EnvSet",               1, 2,  Legacy(2),     {}},                 NoVars, EnvSetCommand},
    {CmdEnvUpdate,            {L"EnvUpdate",            0, 0,  Legacy(0),     {}},                 NoVars, EnvUpdateCommand},
    {CmdRunAs,                {L"RunAs",                0, 3,  Legacy(3),     {}},                 NoVars, RunAsCommand},
    {CmdRun,                  {L"Run",                  1, 4,  LegacyOut(4),  {}},                 Vars({4}, {}), RunCommand},
    {CmdRunWait,              {L"RunWait",              1, 4,  LegacyOut(4),  {}},                 Vars({4}, {}), RunWaitCommand},
    {CmdURLDownloadToFile,    {L"URLDownloadToFile",    2, 2,  Legacy(2),     {}},                 NoVars, URLDownloadToFileCommand},
    {CmdGetKeyState,          {L"GetKeyState",          2, 3,  LegacyOut(3),  {}},                 Vars({1}, {}), GetKeyStateCommand},
    {CmdSend,                 {L"Send",                 1, 1,  Legacy(1),     {}},                 NoVars, SendCommand},
    {CmdSendRaw,              {L"SendRaw",              1, 1,  Legacy(1),     {}},                 NoVars, SendRawCommand},
    {CmdSendInput,            {L"SendInput",            1, 1,  Legacy(1),     {}},                 NoVars, SendInputCommand},
    {CmdSendPlay,             {L"SendPlay",             1, 1,  Legacy(1),     {}},                 NoVars, SendPlayCommand},
    {CmdSendEvent,            {L"SendEvent",            1, 1,  Legacy(1),     {}},                 NoVars, SendEventCommand},
    {CmdControlSend,          {L"ControlSend",          0, 6,  Legacy(6),     {}},                 NoVars, ControlSendCommand},
    {CmdControlSendRaw,       {L"ControlSendRaw",       0, 6,  Legacy(6),     {}},                 NoVars, ControlSendRawCommand},
    {CmdControlClick,         {L"ControlClick",         0, 8,  Legacy(8),     {5}},                NoVars, ControlClickCommand},
    {CmdControlMove,          {L"ControlMove",          0, 9,  Legacy(9),     {2, 3, 4, 5}},       NoVars, ControlMoveCommand},
    {CmdControlGetPos,        {L"ControlGetPos",        0, 9,  LegacyOut(9),  {}},                 Vars({1, 2, 3, 4}, {}), ControlGetPosCommand},
    {CmdControlFocus,         {L"ControlFocus",         0, 5,  Legacy(5),     {}},                 NoVars, ControlFocusCommand},
    {CmdControlGetFocus,      {L"ControlGetFocus",      1, 5,  LegacyOut(5),  {}},                 Vars({1}, {}), ControlGetFocusCommand},
    {CmdControlSetText,       {L"ControlSetText",       0, 6,  Legacy(6),     {}},                 NoVars, ControlSetTextCommand},
    {CmdControlGetText,       {L"ControlGetText",       1, 6,  LegacyOut(6),  {}},                 Vars({1}, {}), ControlGetTextCommand},
    {CmdControl,              {L"Control",              1, 7,  Legacy(7),     {}},                 NoVars, ControlCommand},
    {CmdControlGet,           {L"ControlGet",           2, 8,  LegacyOut(8),  {}},                 Vars({1}, {}), ControlGetCommand},
    {CmdSendMode,             {L"SendMode",             1, 1,  Legacy(1),     {}},                 NoVars, SendModeCommand},
    {CmdCoordMode,            {L"CoordMode",            1, 2,  Legacy(2),     {}},                 NoVars, CoordModeCommand},
    {CmdSetDefaultMouseSpeed, {L"SetDefaultMouseSpeed", 1, 1,  Legacy(1),     {1}},                NoVars, SetDefaultMouseSpeedCommand},
    {CmdClick,                {L"Click",                0, 1,  Legacy(1),     {}},                 NoVars, ClickCommand},
    {CmdMouseMove,            {L"MouseMove",            2, 4,  Legacy(4),     {1, 2, 3}},          NoVars, MouseMoveCommand},
    {CmdMouseClick,           {L"MouseClick",           0, 7,  Legacy(7),     {2, 3, 4, 5}},       NoVars, MouseClickCommand},
    {CmdMouseClickDrag,       {L"MouseClickDrag",       1, 7,  Legacy(7),     {2, 3, 4, 5, 6}},    NoVars, MouseClickDragCommand},
    {CmdMouseGetPos,          {L"MouseGetPos",          0, 5,  LegacyOut(5),  {5}},                Vars({1, 2, 3, 4}, {}), MouseGetPosCommand},
    {CmdStatusBarGetText,     {L"StatusBarGetText",     1, 6,  LegacyOut(6),  {2}},                Vars({1}, {}), StatusBarGetTextCommand},
    {CmdStatusBarWait,        {L"StatusBarWait",        0, 8,  Legacy(8),     {2, 3, 6}},          NoVars, StatusBarWaitCommand},
    {CmdClipWait,             {L"ClipWait",             0, 2,  Legacy(2),     {1, 2}},             NoVars, ClipWaitCommand},
    {CmdKeyWait,              {L"KeyWait",              1, 2,  Legacy(2),     {}},                 NoVars, KeyWaitCommand},
    {CmdSleep,                {L"Sleep",                1, 1,  Legacy(1),     {1}},                NoVars, SleepCommand},
    {CmdRandom,               {L"Random",               0, 3,  Legacy(3),     {2, 3}},             Vars({1}, {}), RandomCommand},
    {CmdGoto,                 {L"Goto",                 1, 1,  Legacy(1),     {}},                 NoVars, RunByLineExecutor},
    {CmdGosub,                {L"Gosub",                1, 1,  Legacy(1),     {}},                 NoVars, RunByLineExecutor},
    {CmdOnExit,               {L"OnExit",               0, 2,  Legacy(2),     {}},                 NoVars, OnExitCommand},
    {CmdHotkey,               {L"Hotkey",               1, 3,  Legacy(3),     {}},                 NoVars, HotkeyCommand},
    {CmdSetTimer,             {L"SetTimer",             1, 3,  Legacy(3),     {3}},                NoVars, SetTimerCommand},
    {CmdCritical,             {L"Critical",             0, 1,  Legacy(1),     {}},                 NoVars, CriticalCommand},
    {CmdThread,               {L"Thread",               1, 3,  Legacy(3),     {2, 3}},             NoVars, ThreadCommand},
    {CmdReturn,               {L"Return",               0, 1,  Legacy(1),     {1}},                NoVars, RunByLineExecutor},
    {CmdExit,                 {L"Exit",                 0, 1,  Legacy(1),     {1}},                NoVars, RunByLineExecutor},
    {CmdLoop,                 {L"Loop",                 0, 4,  Legacy(4),     {}},                 NoVars, RunByLineExecutor},
    {CmdWhile,                {L"While",                1, 1,  Legacy(1),     {1}},                NoVars, RunByLineExecutor},
    {CmdBreak,                {L"Break",                0, 0,  Legacy(0),     {}},                 NoVars, RunByLineExecutor},
    {CmdContinue,             {L"Continue",             0, 0,  Legacy(0),     {}},                 NoVars, RunByLineExecutor},
    {CmdBlockBegin,           {L"{",                    0, 0,  Legacy(0),     {}},                 NoVars, RunByLineExecutor},  // block begin
    {CmdBlockEnd,             {L"}",                    0, 0,  Legacy(0),     {}},                 NoVars, RunByLineExecutor},  // block end
    {CmdWinActivate,          {L"WinActivate",          0, 4,  Legacy(2),     {}},                 NoVars, WinActivateCommand},
    {CmdWinActivateBottom,    {L"WinActivateBottom",    0, 4,  Legacy(4),     {}},                 NoVars, WinActivateBottomCommand},
    {CmdWinWait,              {L"WinWait",              0, 5,  Legacy(5),     {3}},                NoVars, WinWaitCommand},
    {CmdWinWaitClose,         {L"WinWaitClose",         0, 5,  Legacy(5),     {3}},                NoVars, WinWaitCloseCommand},
    {CmdWinWaitActive,        {L"WinWaitActive",        0, 5,  Legacy(5),     {3}},                NoVars, WinWaitActiveCommand},
    {CmdWinWaitNotActive,     {L"WinWaitNotActive",     0, 5,  Legacy(5),     {3}},                NoVars, WinWaitNotActiveCommand},
    {CmdWinMinimize,          {L"WinMinimize",          0, 4,  Legacy(2),     {}},                 NoVars, WinMinimizeCommand},
    {CmdWinMaximize,          {L"WinMaximize",          0, 4,  Legacy(2),     {}},                 NoVars, WinMaximizeCommand},
    {CmdWinRestore,           {L"WinRestore",           0, 4,  Legacy(2),     {}},                 NoVars, WinRestoreCommand},
    {CmdWinHide,              {L"WinHide",              0, 4,  Legacy(2),     {}},                 NoVars, WinHideCommand},
    {CmdWinShow,              {L"WinShow",              0, 4,  Legacy(2),     {}},                 NoVars, WinShowCommand},
    {CmdWinMinimizeAll,       {L"WinMinimizeAll",       0, 0,  Legacy(0),     {}},                 NoVars, WinMinimizeAllCommand},
    {CmdWinMinimizeAllUndo,   {L"WinMinimizeAllUndo",   0, 0,  Legacy(0),     {}},                 NoVars, WinMinimizeAllUndoCommand},
    {CmdWinClose,             {L"WinClose",             0, 5,  Legacy(2),     {3}},                NoVars, WinCloseCommand},
    {CmdWinKill,              {L"WinKill",              0, 5,  Legacy(2),     {3}},                NoVars, WinKillCommand},
    {CmdWinMove,              {L"WinMove",              0, 8,  Legacy(8),     {1, 2, 3, 4, 5, 6}}, NoVars, WinMoveCommand},
    {CmdWinMenuSelectItem,    {L"WinMenuSelectItem",    0, 11, Legacy(11),    {}},                 NoVars, WinMenuSelectItemCommand},
    {CmdProcess,              {L"Process",              1, 3,  Legacy(3),     {}},                 NoVars, ProcessCommand},
    {CmdWinSet,               {L"WinSet",               1, 6,  Legacy(6),     {}},                 NoVars, WinSetCommand},
    {CmdWinSetTitle,          {L"WinSetTitle",          0, 5,  Legacy(3),     {}},                 NoVars, WinSetTitleCommand},
    {CmdWinGetTitle,          {L"WinGetTitle",          1, 5,  LegacyOut(3),  {}},                 Vars({1}, {}), WinGetTitleCommand},
    {CmdWinGetClass,          {L"WinGetClass",          1, 5,  LegacyOut(5),  {}},                 Vars({1}, {}), WinGetClassCommand},
    {CmdWinGet,               {L"WinGet",               1, 6,  LegacyOut(6),  {}},                 Vars({1}, {}), WinGetCommand},
    {CmdWinGetPos,            {L"WinGetPos",            0, 8,  LegacyOut(8),  {}},                 Vars({1, 2, 3, 4}, {}), WinGetPosCommand},
    {CmdWinGetText,           {L"WinGetText",           1, 5,  LegacyOut(5),  {}},                 Vars({1}, {}), WinGetTextCommand},
    {CmdSysGet,               {L"SysGet",               2, 4,  LegacyOut(4),  {}},                 Vars({1}, {}), SysGetCommand},
    {CmdPostMessage,          {L"PostMessage",          1, 8,  Legacy(8),     {1, 2, 3}},          NoVars, PostMessageCommand},
    {CmdSendMessage,          {L"SendMessage",          1, 9,  Legacy(9),     {1, 2, 3, 9}},       NoVars, SendMessageCommand},
    {CmdPixelGetColor,        {L"PixelGetColor",        3, 4,  LegacyOut(4),  {2, 3}},             Vars({1}, {}), PixelGetColorCommand},
    {CmdPixelSearch,          {L"PixelSearch",          0, 9,  LegacyOut(9),  {3, 4, 5, 6, 7, 8}}, Vars({1, 2}, {}), PixelSearchCommand},
    {CmdImageSearch,          {L"ImageSearch",          0, 7,  LegacyOut(7),  {3, 4, 5, 6}},       Vars({1, 2}, {}), ImageSearchCommand},
    {CmdGroupAdd,             {L"GroupAdd",             1, 6,  Legacy(6),     {}},                 NoVars, GroupAddCommand},
    {CmdGroupActivate,        {L"GroupActivate",        1, 2,  Legacy(2),     {}},                 NoVars, GroupActivateCommand},
    {CmdGroupDeactivate,      {L"GroupDeactivate",      1, 2,  Legacy(2),     {}},                 NoVars, GroupDeactivateCommand},
    {CmdGroupClose,           {L"GroupClose",           1, 2,  Legacy(2),     {}},                 NoVars, GroupCloseCommand},
    {CmdDriveSpaceFree,       {L"DriveSpaceFree",       2, 2,  LegacyOut(2),  {}},                 Vars({1}, {}), DriveSpaceFreeCommand},
    {CmdDrive,                {L"Drive",                1, 3,  Legacy(3),     {}},                 NoVars, DriveCommand},
    {CmdDriveGet,             {L"DriveGet",             0, 3,  LegacyOut(3),  {}},                 Vars({1}, {}), DriveGetCommand},
    {CmdSoundGet,             {L"SoundGet",             1, 4,  LegacyOut(4),  {4}},                Vars({1}, {}), SoundGetCommand},
    {CmdSoundSet,             {L"SoundSet",             1, 4,  Legacy(4),     {1, 4}},             NoVars, SoundSetCommand},
    {CmdSoundGetWaveVolume,   {L"SoundGetWaveVolume",   1, 2,  LegacyOut(2),  {2}},                Vars({1}, {}), SoundGetWaveVolumeCommand},
    {CmdSoundSetWaveVolume,   {L"SoundSetWaveVolume",   1, 2,  Legacy(2),     {1, 2}},             NoVars, SoundSetWaveVolumeCommand},
    {CmdSoundBeep,            {L"SoundBeep",            0, 2,  Legacy(2),     {1, 2}},             NoVars, SoundBeepCommand},
    {CmdSoundPlay,            {L"SoundPlay",            1, 2,  Legacy(2),     {}},                 NoVars, SoundPlayCommand},
    {CmdFileAppend,           {L"FileAppend",           0, 3,  Legacy(3),     {}},                 NoVars, FileAppendCommand},
    {CmdFileRead,             {L"FileRead",             2, 2,  LegacyOut(2),  {}},                 Vars({1}, {}), FileReadCommand},
    {CmdFileReadLine,         {L"FileReadLine",         3, 3,  LegacyOut(3),  {3}},                Vars({1}, {}), FileReadLineCommand},
    {CmdFileDelete,           {L"FileDelete",           1, 1,  Legacy(1),     {}},                 NoVars, FileDeleteCommand},
    {CmdFileRecycle,          {L"FileRecycle",          1, 1,  Legacy(1),     {}},                 NoVars, FileRecycleCommand},
    {CmdFileRecycleEmpty,     {L"FileRecycleEmpty",     0, 1,  Legacy(1),     {}},                 NoVars, FileRecycleEmptyCommand},
    {CmdFileInstall,          {L"FileInstall",          2, 3,  Legacy(3),     {3}},                NoVars, FileInstallCommand},
    {CmdFileCopy,             {L"FileCopy",             2, 3,  Legacy(3),     {3}},                NoVars, FileCopyCommand},
    {CmdFileMove,             {L"FileMove",             2, 3,  Legacy(3),     {3}},                NoVars, FileMoveCommand},
    {CmdFileCopyDir,          {L"FileCopyDir",          2, 3,  Legacy(3),     {3}},                NoVars, FileCopyDirCommand},
    {CmdFileMoveDir,          {L"FileMoveDir",          2, 3,  Legacy(3),     {}},                 NoVars, FileMoveDirCommand},
    {CmdFileCreateDir,        {L"FileCreateDir",        1, 1,  Legacy(1),     {}},                 NoVars, FileCreateDirCommand},
    {CmdFileRemoveDir,        {L"FileRemoveDir",        1, 2,  Legacy(1),     {2}},                NoVars, FileRemoveDirCommand},
    {CmdFileGetAttrib,        {L"FileGetAttrib",        1, 2,  LegacyOut(2),  {}},                 Vars({1}, {}), FileGetAttribCommand},
    {CmdFileSetAttrib,        {L"FileSetAttrib",        1, 4,  Legacy(4),     {3, 4}},             NoVars, FileSetAttribCommand},
    {CmdFileGetTime,          {L"FileGetTime",          1, 3,  LegacyOut(3),  {}},                 Vars({1}, {}), FileGetTimeCommand},
    {CmdFileSetTime,          {L"FileSetTime",          0, 5,  Legacy(5),     {1, 4, 5}},          NoVars, FileSetTimeCommand},
    {CmdFileGetSize,          {L"FileGetSize",          1, 3,  LegacyOut(3),  {}},                 Vars({1}, {}), FileGetSizeCommand},
    {CmdFileGetVersion,       {L"FileGetVersion",       1, 2,  LegacyOut(2),  {}},                 Vars({1}, {}), FileGetVersionCommand},
    {CmdSetWorkingDir,        {L"SetWorkingDir",        1, 1,  Legacy(1),     {}},                 NoVars, SetWorkingDirCommand},
    {CmdFileSelectFile,       {L"FileSelectFile",       1, 5,  LegacyOut(3),  {}},                 Vars({1}, {}), FileSelectFileCommand},
    {CmdFileSelectFolder,     {L"FileSelectFolder",     1, 4,  LegacyOut(4),  {3}},                Vars({1}, {}), FileSelectFolderCommand},
    {CmdFileGetShortcut,      {L"FileGetShortcut",      1, 8,  LegacyOut(8),  {}},                 Vars({2, 3, 4, 5, 6, 7, 8}, {}), FileGetShortcutCommand},
    {CmdFileCreateShortcut,   {L"FileCreateShortcut",   2, 9,  Legacy(9),     {8, 9}},             NoVars, FileCreateShortcutCommand},
    {CmdIniRead,              {L"IniRead",              2, 5,  LegacyOut(4),  {}},                 Vars({1}, {}), IniReadCommand},
    {CmdIniWrite,             {L"IniWrite",             4, 4,  Legacy(4),     {}},                 NoVars, IniWriteCommand},
    {CmdIniDelete,            {L"IniDelete",            2, 3,  Legacy(3),     {}},                 NoVars, IniDeleteCommand},
    {CmdRegRead,              {L"RegRead",              1, 5,  LegacyOut(5),  {}},                 Vars({1}, {}), RegReadCommand},
    {CmdRegWrite,             {L"RegWrite",             0, 5,  Legacy(5),     {}},                 NoVars, RegWriteCommand},
    {CmdRegDelete,            {L"RegDelete",            0, 3,  Legacy(3),     {}},                 NoVars, RegDeleteCommand},
    {CmdOutputDebug,          {L"OutputDebug",          1, 1,  Legacy(1),     {}},                 NoVars, OutputDebugCommand},
    {CmdSetKeyDelay,          {L"SetKeyDelay",          0, 3,  Legacy(3),     {1, 2}},             NoVars, SetKeyDelayCommand},
    {CmdSetMouseDelay,        {L"SetMouseDelay",        1, 2,  Legacy(2),     {1}},                NoVars, SetMouseDelayCommand},
    {CmdSetWinDelay,          {L"SetWinDelay",          1, 1,  Legacy(1),     {1}},                NoVars, SetWinDelayCommand},
    {CmdSetControlDelay,      {L"SetControlDelay",      1, 1,  Legacy(1),     {1}},                NoVars, SetControlDelayCommand},
    {CmdSetBatchLines,        {L"SetBatchLines",        1, 1,  Legacy(1),     {}},                 NoVars, SetBatchLinesCommand},
    {CmdSetTitleMatchMode,    {L"SetTitleMatchMode",    1, 1,  Legacy(1),     {}},                 NoVars, SetTitleMatchModeCommand},
    {CmdSetFormat,            {L"SetFormat",            2, 2,  Legacy(2),     {}},                 NoVars, SetFormatCommand},
    {CmdFormatTime,           {L"FormatTime",           1, 3,  LegacyOut(3),  {}},                 Vars({1}, {}), FormatTimeCommand},
    {CmdSuspend,              {L"Suspend",              0, 1,  Legacy(1),     {}},                 NoVars, SuspendCommand},
    {CmdPause,                {L"Pause",                0, 2,  Legacy(2),     {}},                 NoVars, PauseCommand},
    {CmdAutoTrim,             {L"AutoTrim",             1, 1,  Legacy(1),     {}},                 NoVars, AutoTrimCommand},
    {CmdStringCaseSense,      {L"StringCaseSense",      1, 1,  Legacy(1),     {}},                 NoVars, StringCaseSenseCommand},
    {CmdDetectHiddenWindows,  {L"DetectHiddenWindows",  1, 1,  Legacy(1),     {}},                 NoVars, DetectHiddenWindowsCommand},
    {CmdDetectHiddenText,     {L"DetectHiddenText",     1, 1,  Legacy(1),     {}},                 NoVars, DetectHiddenTextCommand},
    {CmdBlockInput,           {L"BlockInput",           1, 1,  Legacy(1),     {}},                 NoVars, BlockInputCommand},
    {CmdSetNumlockState,      {L"SetNumlockState",      0, 1,  Legacy(1),     {}},                 NoVars, SetNumlockStateCommand},
    {CmdSetScrollLockState,   {L"SetScrollLockState",   0, 1,  Legacy(1),     {}},                 NoVars, SetScrollLockStateCommand},
    {CmdSetCapslockState,     {L"SetCapslockState",     0, 1,  Legacy(1),     {}},                 NoVars, SetCapslockStateCommand},
    {CmdSetStoreCapslockMode, {L"SetStoreCapslockMode", 1, 1,  Legacy(1),     {}},                 NoVars, SetStoreCapslockModeCommand},
    {CmdKeyHistory,           {L"KeyHistory",           0, 2,  Legacy(2),     {}},                 NoVars, KeyHistoryCommand},
    {CmdListLines,            {L"ListLines",            0, 1,  Legacy(1),     {}},                 NoVars, ListLinesCommand},
    {CmdListVars,             {L"ListVars",             0, 0,  Legacy(0),     {}},                 NoVars, ListVarsCommand},
    {CmdListHotkeys,          {L"ListHotkeys",          0, 0,  Legacy(0),     {}},                 NoVars, ListHotkeysCommand},
    {CmdEdit,                 {L"Edit",                 0, 0,  Legacy(0),     {}},                 NoVars, EditCommand},
    {CmdReload,               {L"Reload",               0, 0,  Legacy(0),     {}},                 NoVars, ReloadCommand},
    {CmdMenu,                 {L"Menu",                 2, 6,  Legacy(6),     {}},                 NoVars, MenuCommand},
    {CmdGui,                  {L"Gui",                  1, 4,  Legacy(4),     {}},                 NoVars, GuiCommand},
    {CmdGuiControl,           {L"GuiControl",           0, 3,  Legacy(3),     {}},                 NoVars, GuiControlCommand},
    {CmdGuiControlGet,        {L"GuiControlGet",        1, 4,  LegacyOut(4),  {}},                 Vars({1}, {}), GuiControlGetCommand},
    {CmdExitApp,              {L"ExitApp",              0, 1,  Legacy(1),     {1}},                NoVars, RunByLineExecutor},
    {CmdShutdown,             {L"Shutdown",             1, 1,  Legacy(1),     {1}},                NoVars, ShutdownCommand},
    {CmdFileEncoding,         {L"FileEncoding",         0, 1,  Legacy(1),     {}},                 NoVars, FileEncodingCommand},
};


// Compares the first `length` characters of `text` with the terminated `name`,
// ignoring ASCII case (all command words are ASCII).
constexpr int CompareName(const wchar_t* text, size_t length, const wchar_t* name) {
    // The text is counted and need not be terminated, so a word can be compared in place inside a
    // longer script line. The result is negative, zero or positive like wcscmp. Both the
    // compile-time sort and the run-time search use this function, and they must go on sharing it:
    // a search with a different order would miss rows that exist.
    for (size_t i = 0; i < length; ++i) {
        // The name ran out first, so the longer text sorts after it: "SendRaw" against "Send"
        // returns 1 at index 4. Testing for the terminator before comparing also keeps the loop
        // from reading past the end of the name.
        if (name[i] == L'\0')
            return 1;
        // Both sides are folded before comparing, so the order is that of the lowercase letters.
        // Comparing unfolded characters for the less-than test would give an order that changes
        // with the case the script uses.
        wchar_t a = AsciiLower(text[i]), b = AsciiLower(name[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // All of the text matched, which is equality only if the name ends here too. "Send" against
    // "SendRaw" finds R at index 4 and returns -1, so a prefix is never taken for the whole word.
    return name[length] == L'\0' ? 0 : -1;
}

constexpr size_t NameLength(const wchar_t* name) {
    size_t n = 0;
    while (name[n])
        ++n;
    return n;
}

// Both ends are included, hence the + 1. The ids in this range must be consecutive, and
// LookupCommand can return only these: a row outside the range keeps its name in the table but is
// not found by it. The range cannot take in both CmdAssign and CmdIfEqual, since both are named
// "=" and NamedRowsAreUnique would fail.
constexpr int NamedCount = LastNamedCommand - FirstNamedCommand + 1;

// The named rows ordered by folded name, built at compile time: every script line
// is looked up here while loading.
constexpr std::array<CommandId, NamedCount> SortedNamed = [] {
    // An insertion sort over ids, not over rows, so Rows keeps its id order and can still be
    // indexed directly. The quadratic cost is paid by the compiler alone. The array is
    // value-initialized, and its slots are overwritten as the sort advances.
    std::array<CommandId, NamedCount> ids{};
    // On entry to each round the slots 0 to i - 1 hold the first i named ids in sorted order; the
    // round places one more.
    for (int i = 0; i < NamedCount; ++i) {
        // Sorting starts from consecutive ids, so each named command enters the array exactly
        // once.
        CommandId id = static_cast<CommandId>(FirstNamedCommand + i);
        const wchar_t* name = Rows[id].Columns.Name;
        // Marks the free slot. It starts just past the sorted part and moves down while larger
        // names are shifted up.
        int j = i;
        for (; j > 0; --j) {
            // CompareName takes a counted text on its left side, so the length of the stored name
            // is measured here.
            const wchar_t* before = Rows[ids[j - 1]].Columns.Name;
            // Stops at the first name that is not greater. Of RunAs and Run, RunAs compares as 1
            // against Run, so it would be moved up and Run placed before it. Stopping on equality
            // as well leaves equal names next to each other, which is what NamedRowsAreUnique
            // needs to find them.
            if (CompareName(before, NameLength(before), name) <= 0)
                break;
            // Copies the larger entry into the free slot, which frees its own. Nothing is lost,
            // because the id being placed is held in a local.
            ids[j] = ids[j - 1];
        }
        // Reached either by the break or with j at 0, when the new name sorts before all those
        // placed so far.
        ids[j] = id;
    }
    return ids;
}();

// Shifts out the bits for positions 1 to limit; whatever remains is a position beyond the limit.
// SplitPath's 0x3E shifted by its limit of 6 leaves 0, while a limit of 5 would leave 1 and be
// refused. With a limit of 0 the mask itself must be empty.
constexpr bool PositionsWithin(uint16_t mask, int limit) {
    return (mask >> limit) == 0;
}

// Walks every row and returns at the first rule that does not hold. It runs only inside the
// static_assert below, so it costs nothing at run time, and one message covers all its rules:
// after a failure, look at the row just edited.
constexpr bool RowsAreWellFormed() {
    // Compared before the loop, which counts to CommandCount and would otherwise index past a
    // table that is too short. A constant added to the enumeration without a row, or the reverse,
    // fails here.
    if (sizeof(Rows) / sizeof(Rows[0]) != CommandCount)
        return false;
    for (int i = 0; i < CommandCount; ++i) {
        const Row& row = Rows[i];
        const CommandSpec& columns = row.Columns;
        // Everything that uses Rows[id] depends on this equality: RowOf, the sort and both routine
        // columns. If two rows were swapped without it, each command would take the other's limits
        // and routine.
        if (row.Id != i || columns.Name == nullptr)
            return false;
        // These three ids have no word a script could spell, so their names are empty. A new
        // nameless row has to be added to this list.
        bool unnamed = i == CmdNoCommand || i == CmdExpressionLine || i == CmdIfExpression;
        // Checks both directions: a listed row must have an empty name, and an unlisted one must
        // have some text.
        if ((columns.Name[0] == L'\0') != unnamed)
            return false;
        // Gives required <= limit <= MaxArgLimit. It also has to come before the mask checks,
        // which shift by ArgLimit, and it matches HasBit, which answers false for positions above
        // MaxArgLimit.
        if (columns.RequiredArgs > columns.ArgLimit || columns.ArgLimit > MaxArgLimit)
            return false;
        // Numeric positions: ascending, within the limit, terminated within 7 slots.
        int previous = 0, count = 0;
        // Counts the entries before the first 0, or all seven if there is no 0. For WinMove, {1,
        // 2, 3, 4, 5, 6} with a limit of 8, the count ends at 6 on the zero in the last slot.
        for (; count < 7 && columns.NumericArgs[count] != 0; ++count) {
            // Since previous starts at 0, a strict comparison demands a first position of at least
            // 1 and refuses repeats: {2, 2} fails on its second entry.
            if (columns.NumericArgs[count] <= previous || columns.NumericArgs[count] > columns.ArgLimit)
                return false;
            previous = columns.NumericArgs[count];
        }
        // The scan alone would accept seven entries, so the permitted number is tested separately.
        // The fullest rows, WinMove and PixelSearch, use six.
        if (count > MaxNumericArgs)
            return false;
        // Slots after the first 0 must be 0 as well. IsNumericParam stops at the first 0, so in a
        // list such as {2, 0, 3} the 3 would be silently ignored.
        for (int k = count; k < 7; ++k)
            if (columns.NumericArgs[k] != 0)
                return false;
        // Rebuilds the numeric list in the same bit layout as the variable masks, so that overlap
        // can be tested with a single AND. StatusBarWait's {2, 3, 6} becomes 2 + 4 + 32 = 0x26.
        uint16_t numeric = 0;
        for (int k = 0; k < count; ++k)
            numeric = static_cast<uint16_t>(numeric | (1u << (columns.NumericArgs[k] - 1)));
        const VarParams& vars = row.Vars;
        // The numeric positions were held to the limit in the scan above; this does the same for
        // the two masks.
        if (!PositionsWithin(vars.Output, columns.ArgLimit) || !PositionsWithin(vars.Input, columns.ArgLimit))
            return false;
        // A parameter has at most one role: variable written, variable read, or number. StringMid
        // passes with 0x01, 0x02 and 0x0C, which share no bit. Marking its parameter 2 as numeric
        // too would give 0x0E, collide with Input and stop the build.
        if ((vars.Output & vars.Input) || (vars.Output & numeric) || (vars.Input & numeric))
            return false;
    }
    return true;
}
// Keep this when changing the table: the run-time functions index Rows by id and do not compare
// the Id column again.
static_assert(RowsAreWellFormed(), "command table row out of order or malformed");

// Relies on SortedNamed being in order, where equal names are neighbours, so one pass over
// adjacent pairs is enough.
constexpr bool NamedRowsAreUnique() {
    for (int i = 1; i < NamedCount; ++i) {
        const wchar_t* a = Rows[SortedNamed[i - 1]].Columns.Name;
        // Each name must be strictly less than the next. Zero means two rows share a word, and a
        // positive result would mean the sort itself went wrong, so both are refused.
        if (CompareName(a, NameLength(a), Rows[SortedNamed[i]].Columns.Name) >= 0)
            return false;
    }
    return true;
}
// With a repeated word the binary search would return whichever of the two rows it hit first, and
// the other command could not be reached by name.
static_assert(NamedRowsAreUnique(), "two command words are the same ignoring case");

// Builds a row for an older command word that is expressed through another command. A null
// firstParam, the default, differs from an empty string: LeftClick passes L"" because an empty
// argument really is to be inserted before its two coordinates, while rows that insert nothing
// leave it null.
constexpr LegacyCommand LegacyRow(const wchar_t* name, int required, int limit,
                                  std::initializer_list<int> numeric, LegacyConversion conversion,
                                  CommandId target, const wchar_t* firstParam = nullptr) {
    // The same limit goes into both limit columns, so these words accept the same number of
    // arguments in either dialect, and the flag bit stays clear. The empty braces zero the numeric
    // slots, which supplies the terminator for the list copied in next.
    LegacyCommand row{{name, static_cast<uint8_t>(required), static_cast<uint8_t>(limit),
                       Legacy(limit), {}},
                      conversion, target, firstParam};
    // The positions are copied in the order given. RowsAreWellFormed reads only Rows, so for these
    // rows ascending order and positions within the limit are up to whoever edits them. A list
    // with more entries than the array has slots does not compile, because LegacyRows is evaluated
    // as a constant.
    int k = 0;
    for (int pos : numeric)
        row.Columns.NumericArgs[k++] = static_cast<uint8_t>(pos);
    return row;
}

using enum LegacyConversion;

// name, required, limit, numeric parameters, conversion, target, inserted first parameter.
constexpr LegacyCommand LegacyRows[] = {
    LegacyRow(L"SetEnv",            1, 2, {},           SameArgs,     CmdAssign),
    LegacyRow(L"EnvAdd",            2, 3, {2},          SameArgs,     CmdAddAssign),
    LegacyRow(L"EnvSub",            1, 3, {2},          SameArgs,     CmdSubAssign),
    LegacyRow(L"EnvMult",           2, 2, {2},          SameArgs,     CmdMultAssign),
    LegacyRow(L"EnvDiv",            2, 2, {2},          SameArgs,     CmdDivAssign),
    LegacyRow(L"IfEqual",           1, 2, {},           SameArgs,     CmdIfEqual),
    LegacyRow(L"IfNotEqual",        1, 2, {},           SameArgs,     CmdIfNotEqual),
    LegacyRow(L"IfGreater",         1, 2, {},           SameArgs,     CmdIfGreater),
    LegacyRow(L"IfGreaterOrEqual",  1, 2, {},           SameArgs,     CmdIfGreaterOrEqual),
    LegacyRow(L"IfLess",            1, 2, {},           SameArgs,     CmdIfLess),
    LegacyRow(L"IfLessOrEqual",     1, 2, {},           SameArgs,     CmdIfLessOrEqual),
    LegacyRow(L"LeftClick",         2, 2, {1, 2},       PrependParam, CmdMouseClick, L""),  // "" is the left button
    LegacyRow(L"RightClick",        2, 2, {1, 2},       PrependParam, CmdMouseClick, L"Right"),
    LegacyRow(L"LeftClickDrag",     4, 4, {1, 2, 3, 4}, PrependParam, CmdMouseClickDrag, L"Left"),
    LegacyRow(L"RightClickDrag",    4, 4, {1, 2, 3, 4}, PrependParam, CmdMouseClickDrag, L"Right"),
    LegacyRow(L"HidePelornWin",     1, 1, {},           TrayIconMenu, CmdMenu),
    LegacyRow(L"Repeat",            0, 1, {1},          RepeatBlock,  CmdRepeat),
    LegacyRow(L"EndRepeat",         0, 0, {},           BlockEnd,     CmdBlockEnd),
    LegacyRow(L"WinGetActiveTitle", 1, 1, {},           ActiveTitle,  CmdWinGetTitle),
    LegacyRow(L"WinGetActiveStats", 5, 5, {},           ActiveStats,  CmdWinGetTitle),
};
// LegacyCommandRow uses LegacyCommandCount as its bound, so a mismatch would either hide the last
// rows or let an index run past the array. Adding a row means raising the constant too.
static_assert(sizeof(LegacyRows) / sizeof(LegacyRows[0]) == LegacyCommandCount);

// Extracts one member of each row's Routines into a flat array indexed by id. Inside this template
// the name Routine is the function type of the column and hides the struct of the same name; the
// pick callback is what receives the struct.
template <typename Routine, typename Pick>
constexpr std::array<Routine, 256> RoutineColumn(Routine otherwise, Pick pick) {
    std::array<Routine, 256> column{};
    // The array has 256 entries so that every index from 0 to 255 gives a callable function
    // without a range test. Rows[i] is evaluated only when i is below CommandCount; the remaining
    // slots receive the fallback.
    for (int i = 0; i < 256; ++i) column[i] = i < CommandCount ? pick(Rows[i].Routines) : otherwise;
    return column;
}

// Sends an id past the end to row 0, the placeholder, so callers always get a valid reference.
// Such an id then has a limit of 0, no variable parameters and no numeric ones. The braces around
// CmdNoCommand give both arms of the conditional the type CommandId.
const Row& RowOf(CommandId id) {
    return Rows[id < CommandCount ? id : CommandId{CmdNoCommand}];
}

// The range test has to stand before the shift: position 0 would shift by -1, which is undefined,
// as is a shift by the width of the type or more. A position above the row's own limit but within
// MaxArgLimit is simply a clear bit, since PositionsWithin was enforced for every row.
bool HasBit(uint16_t mask, int pos) {
    return pos >= 1 && pos <= MaxArgLimit && (mask & (1u << (pos - 1))) != 0;
}

}  // namespace

// Derived from Rows, so a command's routine is changed in its row and not here. constinit
// guarantees the array is filled before any dynamic initialization, so code running in another
// unit's static initializers can already use it. For an IF row the entry is RunByLineExecutor.
constinit const std::array<CommandRoutine, 256> CommandRoutineColumn =
    RoutineColumn<CommandRoutine>(CommandNotAvailable, [](const Routine& r) { return r.Run; });
// The counterpart for conditions, with the same index. IfExist has its own routine here and
// RunByLineExecutor in the other column; MsgBox has its routine in the other column and
// TestedByLineExecutor here. Ids without a row get TestedByLineExecutor.
constinit const std::array<ConditionRoutine, 256> ConditionRoutineColumn =
    RoutineColumn<ConditionRoutine>(TestedByLineExecutor, [](const Routine& r) { return r.Test; });

// The reference points into the constant table and stays valid for the life of the program. An
// unknown id is not reported: the caller receives the placeholder row, whose name is empty and
// whose limits are 0.
const CommandSpec& CommandRow(CommandId id) {
    return RowOf(id).Columns;
}

// A binary search over SortedNamed. The name is counted, so it may point into the middle of a
// line, but it must contain exactly the word: a trailing blank counts as a character and prevents
// the match.
CommandId LookupCommand(const wchar_t* name, size_t length) {
    // Null has to be caught before CompareName reads the text. Empty text names no command, so it
    // gets the same answer as an unknown word.
    if (name == nullptr || length == 0)
        return CmdNoCommand;
    // If the word is in the table, its slot lies between low and high inclusive. Each round keeps
    // that true while dropping the middle slot and one side, so the loop must end.
    int low = 0, high = NamedCount - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        // The word is on the left, so a negative result means it sorts before the middle row.
        // Looking for "Send" with SendRaw in the middle gives -1 and continues in the lower half.
        int order = CompareName(name, length, Rows[SortedNamed[mid]].Columns.Name);
        if (order == 0)
            return SortedNamed[mid];
        if (order < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    // CmdNoCommand doubles as the answer for "not found"; it is id 0, so a caller can tell it from
    // every real command. LookupLegacyCommand is the next place to try.
    return CmdNoCommand;
}

// For SplitPath this is true for positions 2 to 6 and false for 1, which is read. Positions count
// from 1, and one out of range, or an id without a row, yields false and no error.
bool IsOutputVarParam(CommandId id, int pos) {
    return HasBit(RowOf(id).Vars.Output, pos);
}

// Answers from the table alone. For Loop it is false at every position, so a caller that has the
// first argument at hand should use the overload below.
bool IsInputVarParam(CommandId id, int pos) {
    return HasBit(RowOf(id).Vars.Input, pos);
}

// Covers the one case the masks cannot express. In "Loop, Parse, Text" the second parameter names
// a variable, while in other forms of Loop it does not, so the first argument has to be examined.
bool IsInputVarParam(CommandId id, int pos, const wchar_t* firstArg, size_t firstArgLength) {
    // The whole first argument must be the word Parse in any ASCII case; "ParseX" or a trailing
    // blank makes the answer false. A null first argument skips this branch and falls through to
    // the table, which answers false for Loop.
    if (id == CmdLoop && pos == 2 && firstArg != nullptr)
        return CompareName(firstArg, firstArgLength, L"Parse") == 0;
    return IsInputVarParam(id, pos);
}

// Searches the short zero-terminated list in the row. For PixelGetColor, listed as {2, 3},
// positions 2 and 3 give true and 1 and 4 give false.
bool IsNumericParam(CommandId id, int pos) {
    // Positions start at 1; in the list a 0 is the terminator and not a parameter.
    if (pos < 1)
        return false;
    const uint8_t* numeric = RowOf(id).Columns.NumericArgs;
    // The bound of seven keeps the scan inside the array even if no slot were 0, and the
    // terminator ends it sooner for the rows here. The bound repeats the one in RowsAreWellFormed,
    // so the two have to change together.
    for (int k = 0; k < 7 && numeric[k] != 0; ++k)
        if (numeric[k] == pos)
            return true;
    return false;
}

// Several commands take fewer arguments in the legacy dialect: MsgBox has 3 instead of 4, WinClose
// 2 instead of 5. An id without a row gives 0 in both dialects.
int ArgLimitFor(CommandId id, bool legacyDialect) {
    const CommandSpec& columns = RowOf(id).Columns;
    // The legacy limit is read through its accessor because that byte may also carry the flag set
    // by LegacyOut, as in the WinGetTitle row, LegacyOut(3).
    return legacyDialect ? columns.LegacyArgLimit() : columns.ArgLimit;
}

// Twenty rows, reached only when the main table has no match: a linear scan is enough.
const LegacyCommand* LookupLegacyCommand(const wchar_t* name, size_t length) {
    // The same input rules as LookupCommand, but failure is a null pointer here, so the caller
    // must test the result before using it.
    if (name == nullptr || length == 0)
        return nullptr;
    // Iterates by reference, which matters because the address of the matching row is returned; a
    // copy would leave a dangling pointer. The first match wins.
    for (const LegacyCommand& row : LegacyRows)
        if (CompareName(name, length, row.Columns.Name) == 0)
            return &row;
    return nullptr;
}

// Gives access by index with the bounds built in: counting up from 0 until the result is null
// visits every legacy row. A negative index also yields null. The pointer refers to constant data
// and must not be freed.
const LegacyCommand* LegacyCommandRow(int index) {
    return index >= 0 && index < LegacyCommandCount ? &LegacyRows[index] : nullptr;
}
