#pragma once
// The token of compiled expressions: one 16-byte record serves as an element of the
// postfix array made at load time, as an entry of the compiler's operator stack and as a
// slot of the evaluator's value stack. Also the operator table that drives the
// infix-to-postfix conversion, the calling contract of built-in functions, and the token
// helpers that built-in routines use to read their parameters.
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"
#include "values/number_text.h"

struct ArgRef;
struct ScriptVar;
struct ScriptFunc;
class IObject;

// Operand kinds first (below TokStackBase), then the operators. The numbers are part of
// the contract: "after an operand" is a symbol below OpOpenParen, the assignment
// operators are one contiguous run, and compiled arrays store these values.
enum ExprSymbol : uint32_t {
    TokString = 0,       // text never taken as a number: quoted literals
    TokInteger = 1,
    TokFloat = 2,
    TokVar = 3,          // a variable, read when an operator uses it
    TokRawOperand = 4,   // text that may be numeric: unquoted literals, member names
    TokObject = 5,       // run time only; the slot holds a counted reference
    TokDoubleDeref = 6,  // a variable read through GetText, or a name built at run time
    TokStackBase = 7,    // bottom of the compiler's operator stack
    OpPostIncrement = 8,
    OpPostDecrement = 9,
    OpCloseParen = 10,
    OpCloseBracket = 11,
    OpMemberGet = 12,
    OpOpenParen = 13,
    OpOpenBracket = 14,
    OpComma = 15,
    OpAssign = 16,
    OpAssignAdd = 17,
    OpAssignSubtract = 18,
    OpAssignMultiply = 19,
    OpAssignDivide = 20,
    OpAssignFloorDivide = 21,
    OpAssignBitOr = 22,
    OpAssignBitXor = 23,
    OpAssignBitAnd = 24,
    OpAssignShiftLeft = 25,
    OpAssignShiftRight = 26,
    OpAssignConcat = 27,
    OpTernaryElse = 28,
    OpTernaryIf = 29,
    OpOr = 30,
    OpAnd = 31,
    OpNotWord = 32,
    OpEqual = 33,
    OpEqualCase = 34,
    OpNotEqual = 35,
    OpGreater = 36,
    OpLess = 37,
    OpGreaterEqual = 38,
    OpLessEqual = 39,
    OpConcat = 40,
    OpBitOr = 41,
    OpBitXor = 42,
    OpBitAnd = 43,
    OpShiftLeft = 44,
    OpShiftRight = 45,
    OpAdd = 46,
    OpSubtract = 47,
    OpMultiply = 48,
    OpDivide = 49,
    OpFloorDivide = 50,
    OpNegate = 51,
    OpBang = 52,
    OpBitNot = 53,
    OpAddress = 54,
    OpDeref = 55,
    OpPower = 56,
    OpPreIncrement = 57,
    OpPreDecrement = 58,
    OpCall = 59,
    OpMemberSet = 60,
    OpRegexMatch = 61,
    OpEnd = 62,
    SymbolCount = 63,
};

constexpr bool IsOperandSymbol(uint32_t symbol) { return symbol < TokStackBase; }

// A TokDoubleDeref of a plain variable whose Aux holds one of these is a built-in variable
// read as an integer straight from the thread, without its getter and formatting.
enum FastVarTag : uintptr_t { FastVarNone = 0, FastVarLoopIndex = 1, FastVarEventInfo = 2, FastVarTagLimit = 16 };
constexpr bool IsAssignmentSymbol(uint32_t symbol) { return symbol >= OpAssign && symbol <= OpAssignConcat; }
// The binary operator a compound assignment applies (+= gives +).
constexpr uint32_t CompoundBaseOperator(uint32_t symbol) {
    constexpr uint32_t bases[] = {OpAdd, OpSubtract, OpMultiply, OpDivide, OpFloorDivide, OpBitOr,
                                  OpBitXor, OpBitAnd, OpShiftLeft, OpShiftRight, OpConcat};
    return bases[symbol - OpAssignAdd];
}

#pragma pack(push, 4)
struct ExprToken {
    union {
        int64_t Integer;  // TokInteger
        double Float;     // TokFloat
        ScriptVar* Var;   // TokVar; TokDoubleDeref of a plain variable
        IObject* Object;  // TokObject
        ArgRef* Call;     // OpCall and the other call-carrying operators: the call record
        ScriptFunc* Func; // run time: the function a dynamic call was bound to
        struct {          // text operands
            const wchar_t* Text;
            union {
                const int64_t* PreParsed;  // TokRawOperand: the text's integer, when it is one
                ArgRef* DerefList;         // TokDoubleDeref: the parts of a built name
                wchar_t* Scratch;          // built-in result on entry: the 256-character buffer
                size_t Length;             // built-in result handed over in HeapText: characters
                uintptr_t Aux;
            };
        };
    };
    uint32_t Symbol;
    union {
        ExprToken* Link;      // compiled array: where evaluation may jump (short-circuit, ternary)
        ArgRef* OuterCall;    // compiler's operator stack: the call record current before ( or [
        wchar_t* HeapText;    // built-in result: a malloc'd buffer the evaluator frees or adopts
    };
};
#pragma pack(pop)
static_assert(sizeof(void*) != 4 || sizeof(ExprToken) == 16, "ExprToken is 16 bytes on the target");

// ---- The operator table ----

struct OperatorInfo {
    uint8_t Precedence;    // higher binds tighter; odd means right-associative
    uint8_t Operands;      // 0 for brackets and calls (a call's count is in its record)
    const wchar_t* Written;
};

inline constexpr OperatorInfo OperatorTable[SymbolCount] = {
    {0, 0, L"string"}, {0, 0, L"integer"}, {0, 0, L"float"}, {0, 0, L"var"},
    {0, 0, L"raw"}, {0, 0, L"object"}, {0, 0, L"deref"},
    {0, 0, L"base"},         // TokStackBase: lower than everything
    {82, 1, L"x++"},         // OpPostIncrement
    {82, 1, L"x--"},         // OpPostDecrement
    {4, 0, L")"}, {4, 0, L"]"},
    {86, 2, L".get"},        // OpMemberGet, emitted as a call
    {4, 0, L"("}, {4, 0, L"["},
    {6, 2, L","},
    {7, 2, L":="}, {7, 2, L"+="}, {7, 2, L"-="}, {7, 2, L"*="}, {7, 2, L"/="}, {7, 2, L"//="},
    {7, 2, L"|="}, {7, 2, L"^="}, {7, 2, L"&="}, {7, 2, L"<<="}, {7, 2, L">>="}, {7, 2, L".="},
    {11, 1, L":"}, {11, 1, L"?"},
    {16, 1, L"||"}, {20, 1, L"&&"},  // the left operand was consumed by the short-circuit test
    {25, 1, L"not"},
    {30, 2, L"="}, {30, 2, L"=="}, {30, 2, L"<>"},
    {34, 2, L">"}, {34, 2, L"<"}, {34, 2, L">="}, {34, 2, L"<="},
    {38, 2, L"."},
    {42, 2, L"|"}, {46, 2, L"^"}, {50, 2, L"&"},
    {54, 2, L"<<"}, {54, 2, L">>"},
    {58, 2, L"+"}, {58, 2, L"-"},
    {62, 2, L"*"}, {62, 2, L"/"}, {62, 2, L"//"},
    {67, 1, L"neg"}, {67, 1, L"!"}, {67, 1, L"~"}, {67, 1, L"addr"}, {67, 1, L"deref*"},
    {72, 2, L"**"},          // even: left-associative, so 2**3**2 is (2**3)**2
    {77, 1, L"++x"}, {77, 1, L"--x"},
    {86, 0, L"call"},
    {7, 0, L".set"},         // OpMemberSet, emitted as a call
    {30, 0, L"~="},          // OpRegexMatch, emitted as a call
    {0, 0, L"end"},
};

constexpr uint8_t Precedence(uint32_t symbol) { return OperatorTable[symbol].Precedence; }

// ---- Built-in functions ----

// A built-in routine. On entry `result` is TokInteger with Text holding the function's name
// (for the member routines: the invoke type, see InvokeTypeOf), Scratch pointing at a
// 256-character buffer and no HeapText. The routine leaves TokInteger or TokFloat with its
// value; TokObject with a counted reference; or TokString/TokRawOperand with a text that
// stays valid until the evaluation ends (the scratch buffer, a constant, or a malloc'd
// buffer handed over by putting it in HeapText, Text equal to it and Length its characters).
// `params` are in call order; a TokVar parameter is a reference to the variable (that is
// how output parameters are passed). Built-ins never report errors.
using BuiltInFunction = void (*)(ExprToken& result, ExprToken* params[], int paramCount);

constexpr size_t ScratchBufferChars = 256;

enum InvokeType : int { InvokeGet = 0, InvokeSet = 1, InvokeCall = 2 };
inline int InvokeTypeOf(const ExprToken& result) { return int(reinterpret_cast<uintptr_t>(result.Text)); }

// The records of object access: x.y and x[k] (get), x.y := v and x[k] := v (set), x.y()
// (call). The first parameter is the object, then the keys or the member name, then the
// value (set) or the arguments (call). Until the object model installs its routine, every
// access yields the empty string.
ScriptFunc* MemberGetRoutine();
ScriptFunc* MemberSetRoutine();
ScriptFunc* MemberCallRoutine();
void SetObjectInvokeRoutine(BuiltInFunction routine);


// ---- Token helpers (for the evaluator and built-in routines) ----

// Room for any number's text under any SetFormat.
constexpr size_t NumberTextChars = 256;

// Integer, float or neither. Quoted strings and objects are never numeric; a variable by
// its contents (the answer is cached); other text by ClassifyNumber.
NumberClass TokenNumericKind(ExprToken& token);
// Floats truncate toward zero, text is parsed as far as it goes, objects give 0.
int64_t TokenToInteger(ExprToken& token);
double TokenToFloat(ExprToken& token);
// The token as text: numbers formatted under the thread's SetFormat into `numberBuffer`
// (NumberTextChars), a variable's contents in place, an object as empty text.
const wchar_t* TokenText(ExprToken& token, wchar_t* numberBuffer, size_t* length = nullptr);
// The truth of && || ! not ?: numbers when non-zero, other text when not empty (so the
// quoted "0" is true), objects always.
bool TokenIsTrue(ExprToken& token);
// The truth of an IF or While condition's final value (the text "0" is false).
bool TextIsTrue(ExprToken& token);
// The object a token is or holds, else none.
IObject* TokenObject(const ExprToken& token);

// Stores a token into a variable the way := does. Fail has been reported.
ExecResult AssignToken(ScriptVar& var, ExprToken& token);
// A variable's value as a token of its own form: a cached number, an object (a reference
// is added), else its text in place.
void VarToToken(ScriptVar& var, ExprToken& token);

// Counted references of object tokens.
void AddTokenRef(IObject* object);
void DropTokenRef(IObject* object);
