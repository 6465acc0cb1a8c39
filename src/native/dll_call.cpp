#include "native/dll_call.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/messages.h"
#include "core/arena.h"
#include "core/error_report.h"
#include "core/exit.h"
#include "expr/builtin_functions.h"
#include "expr/token_helpers.h"
#include "native/dll_lookup.h"
#include "native/dll_types.h"
#include "native/invoke_native.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

// One prepared argument: its 8-byte value slot (a by-address argument passes the slot's
// address, and the callee's change is read back from it) and, for "AStr", the ANSI copy.
struct DllArg {
    union {
        int64_t Integer;
        double Double;
        float Single;
        const void* Pointer;
    } Slot;
    DllArgType Type;
    char* Ansi;        // malloc'd, "AStr" only
    int AnsiBytes;     // its size, terminator included
};

// Calls with few arguments (nearly all of them) keep their arrays on the stack.
constexpr int InlineArgs = 16;

struct ArgArrays {
    DllArg inlineArgs[InlineArgs];
    uint32_t inlineWords[InlineArgs * 2];
    DllArg* Args = inlineArgs;
    uint32_t* Words = inlineWords;
    int Count = 0;

    bool Reserve(int count) {
        if (count <= InlineArgs) return true;
        Args = static_cast<DllArg*>(std::malloc(sizeof(DllArg) * size_t(count)));
        Words = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * 2 * size_t(count)));
        return Args && Words;
    }
    ~ArgArrays() {
        for (int i = 0; i < Count; ++i) std::free(Args[i].Ansi);
        if (Args != inlineArgs) std::free(Args);
        if (Words != inlineWords) std::free(Words);
    }
};

bool IsNumberToken(const ExprToken& token) { return token.Symbol == TokInteger || token.Symbol == TokFloat; }

ScriptVar* VarOf(const ExprToken& token) { return token.Symbol == TokVar ? token.Var->Resolved() : nullptr; }

// The text of a parameter that is not a number: a variable's contents in place, a literal's
// text, and the empty text for an object.
const wchar_t* TextOf(ExprToken& token, wchar_t* numberBuffer) {
    if (token.Symbol == TokObject) return L"";
    return TokenText(token, numberBuffer);
}

// A type parameter: its text, and for a variable its name (a bare type word is an empty
// variable named after the word).
DllArgType ParseTypeParam(ExprToken& token) {
    if (IsNumberToken(token) || token.Symbol == TokObject) return DllArgType{};
    wchar_t number[NumberTextChars];
    const ScriptVar* var = VarOf(token);
    return ParseDllType(TextOf(token, number), var ? var->Name : nullptr);
}

// The return type parameter, with its optional "CDecl" in front (in the text, or in the
// name of a bare word such as CDecl or CdeclDouble).
bool ParseReturnParam(ExprToken& token, DllArgType& type, bool& callerCleans) {
    if (IsNumberToken(token) || token.Symbol == TokObject) return false;
    wchar_t number[NumberTextChars];
    const ScriptVar* var = VarOf(token);
    const wchar_t* text = TextOf(token, number);
    const wchar_t* name = var ? var->Name : nullptr;
    const wchar_t* rest;
    if (StartsWithCdecl(text, &rest)) {
        callerCleans = true;
        text = *rest ? rest : L"Int";
    } else if (name && StartsWithCdecl(name, &rest)) {
        callerCleans = true;
        name = *rest ? rest : L"Int";
    }
    type = ParseDllType(text, name);
    return type.Type != DllTypeInvalid;
}

// Fills the argument's slot from its value parameter; false for a number given as text.
bool PrepareArg(DllArg& arg, ExprToken& value) {
    wchar_t number[NumberTextChars];
    switch (arg.Type.Type) {
    case DllTypeStr: {
        if (IsNumberToken(value)) return false;
        // A variable passes its own buffer, so the function can write into it.
        ScriptVar* var = VarOf(value);
        arg.Slot.Pointer = var ? var->ContentsPointer(true) : TextOf(value, number);
        return true;
    }
    case DllTypeAStr: {
        if (IsNumberToken(value)) return false;
        const wchar_t* text = TextOf(value, number);
        const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
        arg.AnsiBytes = bytes > 0 ? bytes : 1;
        arg.Ansi = static_cast<char*>(std::malloc(size_t(arg.AnsiBytes)));
        if (arg.Ansi && (bytes <= 0 || !WideCharToMultiByte(CP_ACP, 0, text, -1, arg.Ansi, bytes, nullptr, nullptr)))
            arg.Ansi[0] = '\0';
        arg.Slot.Pointer = arg.Ansi ? arg.Ansi : "";
        return true;
    }
    case DllTypeFloat:
        arg.Slot.Integer = 0;
        arg.Slot.Single = float(TokenToFloat(value));
        return true;
    case DllTypeDouble:
        arg.Slot.Double = TokenToFloat(value);
        return true;
    case DllTypeInt64:
        // Unsigned 64-bit values above the signed range arrive as text.
        if (arg.Type.IsUnsigned && !IsNumberToken(value) && value.Symbol != TokObject)
            arg.Slot.Integer = int64_t(TextToUnsigned64(TextOf(value, number)));
        else
            arg.Slot.Integer = TokenToInteger(value);
        return true;
    default:
        arg.Slot.Integer = TokenToInteger(value);
        return true;
    }
}

// The stack words of all arguments, in call order.
uint32_t LayOutWords(const DllArg* args, int count, uint32_t* words) {
    uint32_t n = 0;
    for (int i = 0; i < count; ++i) {
        const DllArg& arg = args[i];
        if (arg.Type.ByAddress) {
            words[n++] = uint32_t(reinterpret_cast<uintptr_t>(&arg.Slot));
            continue;
        }
        uint64_t bits;
        std::memcpy(&bits, &arg.Slot, sizeof bits);
        words[n++] = uint32_t(bits);
        if (DllStackBytes(arg.Type) == 8) words[n++] = uint32_t(bits >> 32);
    }
    return n;
}

int64_t Extend(uint64_t raw, int bits, bool isUnsigned) {
    if (bits == 64) return int64_t(raw);
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    const uint64_t value = raw & mask;
    if (isUnsigned) return int64_t(value);
    const uint64_t sign = uint64_t(1) << (bits - 1);
    return int64_t((value ^ sign) - sign);
}

int IntegerBits(DllType type) {
    switch (type) {
    case DllTypeShort: return 16;
    case DllTypeChar: return 8;
    case DllTypeInt64: return 64;
    default: return 32;
    }
}

void ConvertReturn(ExprToken& result, wchar_t* scratch, const DllArgType& type, const NativeOutcome& outcome) {
    uint64_t raw = outcome.Integer;
    double number = outcome.Float;
    if (type.ByAddress) {
        // The function returned the address of its value. A null or unreadable one gives
        // the empty string rather than taking the program down.
        const uintptr_t address = uintptr_t(uint32_t(raw));
        const bool wide = type.Type == DllTypeInt64 || type.Type == DllTypeDouble;
        const size_t bytes = wide ? 8 : 4;
        if (!address || !MemoryAccessible(address, bytes, false)) return ResultEmpty(result);
        raw = 0;
        std::memcpy(&raw, reinterpret_cast<const void*>(address), bytes);
        if (type.Type == DllTypeDouble) std::memcpy(&number, &raw, 8);
        if (type.Type == DllTypeFloat) {
            float single;
            std::memcpy(&single, &raw, 4);
            number = single;
        }
    }
    switch (type.Type) {
    case DllTypeFloat:
    case DllTypeDouble:
        return ResultFloat(result, number);
    case DllTypeStr: {
        const uintptr_t address = uintptr_t(uint32_t(raw));
        const int64_t length = address ? TerminatedLength(address, 2) : -1;
        if (length <= 0) return ResultEmpty(result);
        return ResultCopy(result, scratch, reinterpret_cast<const wchar_t*>(address), size_t(length));
    }
    case DllTypeAStr: {
        const uintptr_t address = uintptr_t(uint32_t(raw));
        const int64_t length = address ? TerminatedLength(address, 1) : -1;
        if (length <= 0 || length > 0x7FFFFFF0) return ResultEmpty(result);
        const char* bytes = reinterpret_cast<const char*>(address);
        const int chars = MultiByteToWideChar(CP_ACP, 0, bytes, int(length), nullptr, 0);
        if (chars <= 0) return ResultEmpty(result);
        auto* text = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (size_t(chars) + 1)));
        if (!text) return ResultEmpty(result);
        MultiByteToWideChar(CP_ACP, 0, bytes, int(length), text, chars);
        text[chars] = L'\0';
        return ResultHeapText(result, text, size_t(chars));
    }
    default:
        return ResultInteger(result, Extend(raw, IntegerBits(type.Type), type.IsUnsigned));
    }
}

// What the function left in the arguments, put back into the variables passed.
void WriteBack(const DllArg& arg, ExprToken& value) {
    ScriptVar* var = VarOf(value);
    if (!var) return;
    switch (arg.Type.Type) {
    case DllTypeStr: {
        if (var->Kind != KindNormal) {
            (void)var->CloseDirectWrite();
            return;
        }
        const size_t capacityChars = var->Capacity / sizeof(wchar_t);
        if (capacityChars == 0) return;
        // The function may have filled the buffer to the end without a terminator.
        var->Contents[capacityChars - 1] = L'\0';
        var->SetTextLength(std::wcslen(var->Contents));
        (void)var->CloseDirectWrite();
        return;
    }
    case DllTypeAStr:
        if (!arg.Ansi) return;
        arg.Ansi[arg.AnsiBytes - 1] = '\0';
        (void)var->AssignFromCodePage(arg.Ansi, -1, CP_ACP);
        return;
    default:
        break;
    }
    if (!arg.Type.ByAddress) return;
    switch (arg.Type.Type) {
    case DllTypeFloat: (void)var->AssignFloat(arg.Slot.Single); return;
    case DllTypeDouble: (void)var->AssignFloat(arg.Slot.Double); return;
    default:
        (void)var->AssignInteger(Extend(uint64_t(arg.Slot.Integer), IntegerBits(arg.Type.Type), arg.Type.IsUnsigned));
        return;
    }
}

// The function parameter: an address (a number, or a variable holding an integer), or
// the name to look up. False (ErrorLevel -1) for a float.
bool ReadFunctionParam(ExprToken& token, wchar_t* numberBuffer, void*& address, const wchar_t*& name) {
    address = nullptr;
    name = nullptr;
    switch (token.Symbol) {
    case TokInteger:
        address = reinterpret_cast<void*>(uintptr_t(uint32_t(token.Integer)));
        return true;
    case TokFloat:
        return false;
    case TokObject:
        name = L"";  // never found
        return true;
    case TokVar:
    case TokRawOperand:
        if (TokenNumericKind(token) == NumberInteger) {
            address = reinterpret_cast<void*>(uintptr_t(uint32_t(TokenToInteger(token))));
            return true;
        }
        break;
    default:
        break;
    }
    name = TokenText(token, numberBuffer);
    return true;
}

// A function that wrote into a variable without a buffer wrote into the one empty string
// every such variable shares: memory is no longer what the program believes.
void CheckSharedEmptyText() {
    if (SharedEmptyText[0] == L'\0') return;
    SharedEmptyText[0] = L'\0';
    // Shown with the line that made the call (a load-time report would name whatever line
    // the loader read last), and without the thread-exit sentence: the program ends.
    (void)ReportLineError(ErrorLine(), Msg::DllCallNeedsCapacity);
    RequestExit(ExitReason::InternalFailure, false, 0);
}

void SetCallErrorLevel(const NativeOutcome& outcome) {
    wchar_t text[32];
    if (outcome.StackMismatch) swprintf(text, 32, L"A%d", int(outcome.StackMismatch));
    else if (outcome.Faulted) swprintf(text, 32, L"0x%x", unsigned(outcome.ExceptionCode));
    else return AssignErrorLevelText(L"0");
    AssignErrorLevelText(text);
}

}  // namespace

void BuiltInDllCall(ExprToken& result, ExprToken* params[], int paramCount) {
    wchar_t* scratch = ScratchOf(result);
    ResultEmpty(result);
    if (paramCount < 1) return;

    wchar_t functionNumber[NumberTextChars];
    void* address;
    const wchar_t* name;
    if (!ReadFunctionParam(*params[0], functionNumber, address, name)) return AssignErrorLevelText(L"-1");

    DllArgType returnType{DllTypeInt, false, false};
    bool callerCleans = false;
    if (paramCount % 2 == 0) {
        if (!ParseReturnParam(*params[paramCount - 1], returnType, callerCleans)) return AssignErrorLevelText(L"-2");
        --paramCount;
    }

    // Every type is checked before anything is looked up: a call with a bad type never
    // loads a DLL.
    ArgArrays arrays;
    const int pairs = (paramCount - 1) / 2;
    if (!arrays.Reserve(pairs)) return AssignErrorLevelText(L"-2");
    for (int i = 0; i < pairs; ++i) {
        ExprToken& typeParam = *params[1 + 2 * i];
        ExprToken& valueParam = *params[2 + 2 * i];
        DllArg& arg = arrays.Args[i];
        arg.Type = ParseTypeParam(typeParam);
        arg.Ansi = nullptr;
        arg.AnsiBytes = 0;
        arg.Slot.Integer = 0;
        arrays.Count = i + 1;
        if (arg.Type.Type == DllTypeInvalid || !PrepareArg(arg, valueParam)) return AssignErrorLevelText(L"-2");
    }

    HMODULE loaded = nullptr;
    if (!address) {
        const DllFunction found = FindDllFunction(name, true);
        loaded = found.LoadedModule;
        if (found.Outcome != DllLookup::Found) {
            if (loaded) FreeLibrary(loaded);
            return AssignErrorLevelText(found.Outcome == DllLookup::ModuleMissing ? L"-3" : L"-4");
        }
        address = reinterpret_cast<void*>(found.Address);
    }

    NativeCall call;
    call.Function = address;
    call.Words = arrays.Words;
    call.WordCount = LayOutWords(arrays.Args, pairs, arrays.Words);
    call.CallerCleans = callerCleans;
    if (!returnType.ByAddress && returnType.Type == DllTypeFloat) call.Return = NativeReturn::Float;
    if (!returnType.ByAddress && returnType.Type == DllTypeDouble) call.Return = NativeReturn::Double;
    const NativeOutcome outcome = InvokeNative(call);
    SetCallErrorLevel(outcome);

    CheckSharedEmptyText();
    if (!outcome.Faulted) ConvertReturn(result, scratch, returnType, outcome);
    for (int i = 0; i < pairs; ++i) WriteBack(arrays.Args[i], *params[2 + 2 * i]);
    if (loaded) FreeLibrary(loaded);
}
