#pragma once
// One executable line and its arguments; created in the permanent arena and never freed.
#include <cstdint>

using CommandId = uint8_t;

enum ArgKind : uint8_t { PlainTextArg = 0, ReadVarArg = 1, WriteVarArg = 2 };

struct ScriptVar;

struct LineArg {
    uint8_t Kind = PlainTextArg;
    uint8_t HoldsExpression = 0;
    uint16_t Length = 0;
    wchar_t* Text = nullptr;   // after escape translation; empty for a variable argument
    void* Refs = nullptr;      // reference list for plain text; the ScriptVar for a variable argument
    void* Compiled = nullptr;  // postfix array of an expression, or a numeric literal's 64-bit cell
};

struct ScriptLine {
    CommandId Command = 0;
    uint8_t ArgCount = 0;
    uint16_t SourceIndex = 0;
    LineArg* Args = nullptr;
    uint32_t PhysicalLine = 0;
    uint32_t LoadValue = 0;
    ScriptLine* Predecessor = nullptr;
    ScriptLine* Successor = nullptr;
    ScriptLine* JumpLine = nullptr;
    ScriptLine* EnclosingBlock = nullptr;
};

// The variable an argument names (ReadVarArg / WriteVarArg), else nullptr. A variable
// argument whose name is built at run time keeps its text, and its Refs are references.
inline ScriptVar* ArgVar(const LineArg& arg) {
    return arg.Kind == PlainTextArg || arg.Length != 0 ? nullptr : static_cast<ScriptVar*>(arg.Refs);
}
