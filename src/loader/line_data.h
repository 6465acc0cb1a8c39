#pragma once
// The per-line data whose meaning depends on the command (a line's LoadValue, and the
// JumpLine of Goto, Gosub and GroupAdd): a loop's kind, a function body's braces, a label
// found at load time, a window group, a variable. Every read and write goes through these
// accessors, which check the line's command in the build with assertions, so that no code
// takes one command's value for another's.
#include <cstdint>

#include "base/assert.h"
#include "loader/command_table.h"
#include "loader/script_line.h"

struct ScriptLabel;
struct ScriptVar;
struct WindowGroup;

// LoadValue is 32 bits and holds a pointer on the 32-bit target.
static_assert(sizeof(void*) <= sizeof(uint32_t), "LoadValue must be able to hold a pointer");

namespace line_data {
template <typename T>
T* Pointer(uint32_t value) { return reinterpret_cast<T*>(static_cast<uintptr_t>(value)); }
inline uint32_t Value(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }
}  // namespace line_data

// ---- Loops ----

constexpr bool IsLoopCommand(CommandId id) { return id == CmdLoop || id == CmdWhile || id == CmdRepeat; }

// What kind of loop a Loop, While or Repeat line is. A Loop whose first argument is built at
// run time stays Unresolved until its arguments are expanded.
enum class LoopKind : uint8_t {
    Unresolved = 1,  // a LoadValue of 0 means the same
    Count = 2,       // a count, or infinite
    FilePattern = 3,
    Registry = 4,
    ReadFile = 5,
    Parse = 6,
    While = 7,
};

inline LoopKind LoopKindOf(const ScriptLine& line) {
    ZRB_ASSERT(IsLoopCommand(line.Command));
    if (line.Command == CmdWhile) return LoopKind::While;
    if (line.Command == CmdRepeat) return LoopKind::Count;
    const uint32_t value = line.LoadValue;
    return value <= uint32_t(LoopKind::Unresolved) || value > uint32_t(LoopKind::While) ? LoopKind::Unresolved
                                                                                          : LoopKind(value);
}

inline void SetLoopKind(ScriptLine& line, LoopKind kind) {
    ZRB_ASSERT(IsLoopCommand(line.Command));
    line.LoadValue = uint32_t(kind);
}

// ---- Function bodies ----

// The "{" that opens a function body and the "}" that closes it (marked at load time).
inline bool OpensFunctionBody(const ScriptLine* line) {
    return line && line->Command == CmdBlockBegin && line->LoadValue == 1;
}
inline void MarkFunctionBodyBrace(ScriptLine& line) {
    ZRB_ASSERT(line.Command == CmdBlockBegin || line.Command == CmdBlockEnd);
    line.LoadValue = 1;
}

// ---- Labels found at load time ----

// Goto, Gosub and GroupAdd with a literal label keep the label in JumpLine; none when the
// label is named at run time.
inline ScriptLabel* JumpLabel(const ScriptLine& line) {
    ZRB_ASSERT(line.Command == CmdGoto || line.Command == CmdGosub || line.Command == CmdGroupAdd);
    return reinterpret_cast<ScriptLabel*>(line.JumpLine);
}
inline void SetJumpLabel(ScriptLine& line, ScriptLabel* label) {
    ZRB_ASSERT(line.Command == CmdGoto || line.Command == CmdGosub || line.Command == CmdGroupAdd);
    line.JumpLine = reinterpret_cast<ScriptLine*>(label);
}

// A Gosub inside a function body to a label outside every function: the subroutine sees
// global variables, not the function's locals.
inline bool GosubLeavesFunction(const ScriptLine& line) {
    ZRB_ASSERT(line.Command == CmdGosub);
    return line.LoadValue == 1;
}
inline void MarkGosubLeavesFunction(ScriptLine& line) {
    ZRB_ASSERT(line.Command == CmdGosub);
    line.LoadValue = 1;
}

// OnExit, Hotkey and SetTimer with a literal label keep it in LoadValue; none otherwise.
inline ScriptLabel* LoadValueLabel(const ScriptLine& line) {
    ZRB_ASSERT(line.Command == CmdOnExit || line.Command == CmdHotkey || line.Command == CmdSetTimer);
    return line_data::Pointer<ScriptLabel>(line.LoadValue);
}
inline void SetLoadValueLabel(ScriptLine& line, ScriptLabel* label) {
    ZRB_ASSERT(line.Command == CmdOnExit || line.Command == CmdHotkey || line.Command == CmdSetTimer);
    line.LoadValue = line_data::Value(label);
}

// ---- Window groups, StringSplit ----

constexpr bool IsGroupCommand(CommandId id) { return id >= CmdGroupAdd && id <= CmdGroupClose; }

// The group a Group command with a literal group name names; none otherwise.
inline WindowGroup* LineWindowGroup(const ScriptLine& line) {
    ZRB_ASSERT(IsGroupCommand(line.Command));
    return line_data::Pointer<WindowGroup>(line.LoadValue);
}
inline void SetLineWindowGroup(ScriptLine& line, WindowGroup* group) {
    ZRB_ASSERT(IsGroupCommand(line.Command));
    line.LoadValue = line_data::Value(group);
}

// StringSplit with a literal array name: its element 0 ("%s0"), which receives the count.
inline ScriptVar* StringSplitCountVar(const ScriptLine& line) {
    ZRB_ASSERT(line.Command == CmdStringSplit);
    return line_data::Pointer<ScriptVar>(line.LoadValue);
}
inline void SetStringSplitCountVar(ScriptLine& line, ScriptVar* var) {
    ZRB_ASSERT(line.Command == CmdStringSplit);
    line.LoadValue = line_data::Value(var);
}
