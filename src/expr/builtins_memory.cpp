// The memory built-ins: NumGet, NumPut, VarSetCapacity, StrGet and StrPut.
//
// A target given as a variable is bounded by the variable's buffer. A target given as a
// plain address is the script's business, but an address that is not mapped would take
// the whole program down, so accesses through plain addresses are checked against the
// process's committed pages first and fail (empty result) instead.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "expr/builtin_functions.h"
#include "expr/token_helpers.h"
#include "values/script_var.h"

namespace {

// Addresses this low are never valid: a script that passes a small number by mistake
// (a length instead of an address) gets an empty result.
constexpr uint64_t LowestAddress = 1024;

constexpr DWORD ReadableProtection = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                     PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD WritableProtection = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// Bytes from `address` to the end of its region when the region is committed and
// accessible that way, else 0.
uint64_t AccessibleRegionBytes(uint64_t address, bool write) {
    if (address > UINTPTR_MAX) return 0;
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(reinterpret_cast<const void*>(uintptr_t(address)), &info, sizeof info)) return 0;
    if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return 0;
    if (!(info.Protect & (write ? WritableProtection : ReadableProtection))) return 0;
    return uint64_t(reinterpret_cast<uintptr_t>(info.BaseAddress)) + info.RegionSize - address;
}


}  // namespace

int64_t TerminatedLength(uint64_t address, size_t unitBytes) {
    uint64_t scanned = 0;  // bytes known readable and free of a terminator
    for (;;) {
        const uint64_t region = AccessibleRegionBytes(address + scanned, false);
        if (region == 0) return -1;
        const uint64_t end = scanned + region;
        const uint64_t units = (end - scanned) / unitBytes;
        if (unitBytes == 2) {
            auto* text = reinterpret_cast<const wchar_t*>(uintptr_t(address + scanned));
            const size_t n = wcsnlen(text, size_t(units));
            if (n < units) return int64_t(scanned / 2 + n);
        } else {
            auto* text = reinterpret_cast<const char*>(uintptr_t(address + scanned));
            const size_t n = strnlen(text, size_t(units));
            if (n < units) return int64_t(scanned + n);
        }
        // A UTF-16 unit split across two regions is rare enough to simply stop there.
        if (unitBytes == 2 && (region & 1)) return -1;
        scanned = end;
    }
}

namespace {

struct NumberType {
    uint32_t Size = 4;
    bool Unsigned = true;
    bool IsFloat = false;
};

NumberType ParseNumberType(ExprToken* params[], int paramCount, int index) {
    NumberType type;
    if (index >= paramCount) return type;  // omitted: UInt
    wchar_t number[NumberTextChars];
    const wchar_t* text = TokenText(*params[index], number);
    type.Unsigned = false;
    if (*text == L'U' || *text == L'u') {
        type.Unsigned = true;
        ++text;
    }
    switch (*text) {
    case L'C': case L'c': type.Size = 1; break;
    case L'S': case L's': type.Size = 2; break;
    case L'I': case L'i': type.Size = std::wcschr(text, L'6') ? 8 : 4; break;
    case L'F': case L'f': type.Size = 4; type.IsFloat = true; break;
    case L'D': case L'd': type.Size = 8; type.IsFloat = true; break;
    default: type.Size = 4; break;  // Ptr and anything unknown: a 32-bit pointer's size
    }
    return type;
}

// Where NumGet/NumPut access memory: a variable's buffer (bounded by its capacity) or a
// plain address.
struct Target {
    uint64_t Address = 0;
    ScriptVar* Var = nullptr;
    uint64_t Limit = 0;  // a variable's buffer end
    bool Valid = false;
};

Target ResolveTarget(ExprToken& token, ExprToken* offset, uint32_t size) {
    Target target;
    int64_t address;
    if (token.Symbol == TokVar) {
        ScriptVar* var = token.Var->Resolved();
        // The clipboard's write buffer is the clipboard module's; until it offers its size
        // the clipboard variable is no valid target.
        if (var->Kind != KindNormal) return target;
        const wchar_t* contents = var->ContentsPointer(true);
        if (var->Capacity == 0) return target;
        target.Var = var;
        address = int64_t(reinterpret_cast<uintptr_t>(contents));
        target.Limit = uint64_t(address) + var->Capacity;
    } else {
        address = TokenToInteger(token);
    }
    if (offset) address += TokenToInteger(*offset);
    if (address < int64_t(LowestAddress) || uint64_t(address) > UINTPTR_MAX) return target;
    target.Address = uint64_t(address);
    if (target.Var) {
        const uint64_t base = reinterpret_cast<uintptr_t>(target.Var->Contents);
        if (target.Address < base || target.Address + size > target.Limit) return target;
    }
    target.Valid = true;
    return target;
}

bool TargetAccessible(const Target& target, uint32_t size, bool write) {
    return target.Valid && (target.Var || MemoryAccessible(target.Address, size, write));
}

}  // namespace

uint64_t TextToUnsigned64(const wchar_t* text) {
    while (*text == L' ' || *text == L'\t') ++text;
    if (*text == L'-') return uint64_t(TextToInteger(text));
    if (*text == L'+') ++text;
    uint64_t value = 0;
    if (text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        for (text += 2;; ++text) {
            unsigned digit;
            if (*text >= L'0' && *text <= L'9') digit = unsigned(*text - L'0');
            else if (*text >= L'a' && *text <= L'f') digit = unsigned(*text - L'a' + 10);
            else if (*text >= L'A' && *text <= L'F') digit = unsigned(*text - L'A' + 10);
            else break;
            if (value >> 60) return UINT64_MAX;
            value = value * 16 + digit;
        }
        return value;
    }
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        const unsigned digit = unsigned(*text - L'0');
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

bool IsTextToken(const ExprToken& token) {
    if (token.Symbol == TokString || token.Symbol == TokRawOperand) return true;
    if (token.Symbol != TokVar) return false;
    const ScriptVar* var = token.Var->Resolved();
    return !(var->Attributes & (FlagIntCached | FlagFloatCached));
}

// ---- StrGet and StrPut ----

constexpr uint32_t Utf16CodePage = 1200;

// A code page from an encoding parameter: a number, "UTF-8", "UTF-16" or "CP" and digits.
bool ParseEncoding(ExprToken& token, uint32_t& codePage) {
    if (TokenNumericKind(token) != NotNumeric) {
        const int64_t value = TokenToInteger(token);
        if (value < 0 || value > 0xFFFFFFFFll) return false;
        codePage = uint32_t(value);
        return true;
    }
    wchar_t number[NumberTextChars];
    const wchar_t* text = TokenText(token, number);
    if (!_wcsicmp(text, L"UTF-8")) {
        codePage = CP_UTF8;
        return true;
    }
    if (!_wcsicmp(text, L"UTF-16")) {
        codePage = Utf16CodePage;
        return true;
    }
    if ((text[0] == L'C' || text[0] == L'c') && (text[1] == L'P' || text[1] == L'p') && text[2]) {
        uint64_t value = 0;
        for (const wchar_t* p = text + 2; *p; ++p) {
            if (*p < L'0' || *p > L'9') return false;
            value = value * 10 + unsigned(*p - L'0');
            if (value > 0xFFFFFFFFull) return false;
        }
        codePage = uint32_t(value);
        return true;
    }
    return false;
}

struct StringArgs {
    bool HasAddress = false;
    uint64_t Address = 0;
    int64_t Length = -1;  // -1: none given (or -1 given)
    bool LengthGiven = false;
    uint32_t CodePage = Utf16CodePage;
};

// Parameters from `first` on: [address] [length] [encoding], the address and the length
// recognised by being numeric. False: the call gives the empty result.
bool ParseStringArgs(ExprToken* params[], int paramCount, int first, StringArgs& args) {
    int i = first;
    if (i < paramCount && TokenNumericKind(*params[i]) != NotNumeric) {
        const int64_t address = TokenToInteger(*params[i]);
        if (address < int64_t(LowestAddress) || uint64_t(address) > UINTPTR_MAX) return false;
        args.HasAddress = true;
        args.Address = uint64_t(address);
        ++i;
    }
    if (i < paramCount && TokenNumericKind(*params[i]) != NotNumeric) {
        args.Length = TokenToInteger(*params[i]);
        if (args.Length == 0 || args.Length < -1) return false;
        args.LengthGiven = args.Length != -1;
        ++i;
    }
    // The encoding is the last parameter; anything left between is not understood.
    if (i < paramCount - 1) return false;
    if (i == paramCount - 1 && !ParseEncoding(*params[i], args.CodePage)) return false;
    return true;
}

// Text to bytes of a code page; flags as the variable model converts (best-fit characters
// only for UTF-8 and the code pages that refuse the flag). 0 on failure.
int ToCodePage(uint32_t codePage, const wchar_t* text, int chars, char* out, int outBytes) {
    DWORD flags = codePage == CP_UTF8 || codePage == CP_UTF7 ? 0 : WC_NO_BEST_FIT_CHARS;
    int bytes = WideCharToMultiByte(codePage, flags, text, chars, out, outBytes, nullptr, nullptr);
    if (bytes == 0 && flags && GetLastError() == ERROR_INVALID_FLAGS)
        bytes = WideCharToMultiByte(codePage, 0, text, chars, out, outBytes, nullptr, nullptr);
    return bytes;
}

// How many of `bytes` converted bytes fit in `room` without splitting a character.
size_t CutAtCharacter(uint32_t codePage, const char* converted, size_t bytes, size_t room) {
    if (bytes <= room) return bytes;
    size_t keep = 0;
    while (keep < bytes) {
        const auto lead = uint8_t(converted[keep]);
        size_t width = 1;
        if (codePage == CP_UTF8) width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        else if (IsDBCSLeadByteEx(codePage, lead)) width = 2;
        if (keep + width > room) break;
        keep += width;
    }
    return keep;
}

void StrPut(ExprToken& result, ExprToken* params[], int paramCount) {
    StringArgs args;
    if (!ParseStringArgs(params, paramCount, 1, args)) return ResultEmpty(result);
    wchar_t number[NumberTextChars];
    size_t length = 0;
    const wchar_t* text = TokenText(*params[0], number, &length);
    if (!text) text = L"";
    const int chars = length > 0x7FFFFFF0u ? 0x7FFFFFF0 : int(length);

    if (args.CodePage == Utf16CodePage) {
        if (!args.HasAddress) return ResultInteger(result, int64_t(chars) + 1);
        size_t written = size_t(chars) + 1;  // with the terminator
        if (args.LengthGiven && chars > 0) {
            if (args.Length < chars) return ResultInteger(result, 0);
            if (args.Length == chars) written = size_t(chars);
        }
        const uint64_t bytes = uint64_t(written) * sizeof(wchar_t);
        const uint64_t source = reinterpret_cast<uintptr_t>(text);
        const uint64_t sourceEnd = source + (uint64_t(chars) + 1) * sizeof(wchar_t);
        if (args.Address < sourceEnd && source < args.Address + bytes) return ResultEmpty(result);
        if (!MemoryAccessible(args.Address, bytes, true)) return ResultEmpty(result);
        auto* out = reinterpret_cast<wchar_t*>(uintptr_t(args.Address));
        std::memcpy(out, text, size_t(chars) * sizeof(wchar_t));
        if (written > size_t(chars)) out[chars] = L'\0';
        return ResultInteger(result, int64_t(written));
    }

    // The size with the terminator, which the conversion of chars + 1 includes.
    const int needed = ToCodePage(args.CodePage, text, chars + 1, nullptr, 0);
    if (needed <= 0) return ResultEmpty(result);
    if (!args.HasAddress) return ResultInteger(result, needed);
    const size_t room = args.LengthGiven ? size_t(args.Length) : size_t(needed);
    const uint64_t source = reinterpret_cast<uintptr_t>(text);
    const uint64_t sourceEnd = source + (uint64_t(chars) + 1) * sizeof(wchar_t);
    if (args.Address < sourceEnd && source < args.Address + room) return ResultEmpty(result);

    auto* converted = static_cast<char*>(std::malloc(size_t(needed)));
    if (!converted) return ResultEmpty(result);
    const int bytes = chars ? ToCodePage(args.CodePage, text, chars, converted, needed) : 0;
    if (chars && bytes <= 0) {
        std::free(converted);
        return ResultEmpty(result);
    }
    size_t written = CutAtCharacter(args.CodePage, converted, size_t(bytes), room);
    const bool terminate = written < room;
    if (!MemoryAccessible(args.Address, written + (terminate ? 1 : 0), true)) {
        std::free(converted);
        return ResultEmpty(result);
    }
    auto* out = reinterpret_cast<char*>(uintptr_t(args.Address));
    std::memcpy(out, converted, written);
    std::free(converted);
    if (terminate) out[written++] = '\0';
    ResultInteger(result, int64_t(written));
}

void StrGet(ExprToken& result, ExprToken* params[], int paramCount) {
    wchar_t* scratch = ScratchOf(result);
    StringArgs args;
    if (!ParseStringArgs(params, paramCount, 0, args) || !args.HasAddress) return ResultEmpty(result);

    if (args.CodePage == Utf16CodePage) {
        auto* text = reinterpret_cast<const wchar_t*>(uintptr_t(args.Address));
        if (!args.LengthGiven) {
            if (TerminatedLength(args.Address, 2) < 0) return ResultEmpty(result);
            return ResultText(result, text);  // in place; the evaluator copies it
        }
        const uint64_t bytes = uint64_t(args.Length) * sizeof(wchar_t);
        if (bytes > 0x7FFFFFF0u || !MemoryAccessible(args.Address, bytes, false)) return ResultEmpty(result);
        // A terminator inside the span ends the text there: results are terminated texts.
        return ResultCopy(result, scratch, text, wcsnlen(text, size_t(args.Length)));
    }

    int64_t bytes = args.Length;
    if (!args.LengthGiven) {
        bytes = TerminatedLength(args.Address, 1);
        if (bytes < 0) return ResultEmpty(result);
    } else if (bytes > 0x7FFFFFF0 || !MemoryAccessible(args.Address, uint64_t(bytes), false)) {
        return ResultEmpty(result);
    }
    if (bytes == 0) return ResultEmpty(result);
    auto* source = reinterpret_cast<const char*>(uintptr_t(args.Address));
    const int chars = MultiByteToWideChar(args.CodePage, 0, source, int(bytes), nullptr, 0);
    if (chars <= 0) return ResultEmpty(result);
    wchar_t* out = size_t(chars) < ScratchBufferChars
                       ? scratch
                       : static_cast<wchar_t*>(std::malloc((size_t(chars) + 1) * sizeof(wchar_t)));
    if (!out) return ResultEmpty(result);
    const int converted = MultiByteToWideChar(args.CodePage, 0, source, int(bytes), out, chars);
    out[converted > 0 ? converted : 0] = L'\0';
    const size_t length = std::wcslen(out);
    if (out == scratch) return ResultText(result, scratch);
    ResultHeapText(result, out, length);
}

}  // namespace

bool MemoryAccessible(uint64_t address, uint64_t bytes, bool write) {
    uint64_t covered = 0;
    while (covered < bytes) {
        const uint64_t region = AccessibleRegionBytes(address + covered, write);
        if (region == 0) return false;
        covered += region;
    }
    return true;
}

void BuiltInNumGet(ExprToken& result, ExprToken* params[], int paramCount) {
    const NumberType type = ParseNumberType(params, paramCount, 2);
    const Target target = ResolveTarget(*params[0], paramCount > 1 ? params[1] : nullptr, type.Size);
    if (!TargetAccessible(target, type.Size, false)) return ResultEmpty(result);
    const void* at = reinterpret_cast<const void*>(uintptr_t(target.Address));
    if (type.IsFloat) {
        if (type.Size == 4) {
            float value;
            std::memcpy(&value, at, 4);
            return ResultFloat(result, double(value));
        }
        double value;
        std::memcpy(&value, at, 8);
        return ResultFloat(result, value);
    }
    switch (type.Size) {
    case 1: {
        uint8_t value;
        std::memcpy(&value, at, 1);
        return ResultInteger(result, type.Unsigned ? int64_t(value) : int64_t(int8_t(value)));
    }
    case 2: {
        uint16_t value;
        std::memcpy(&value, at, 2);
        return ResultInteger(result, type.Unsigned ? int64_t(value) : int64_t(int16_t(value)));
    }
    case 8: {
        int64_t value;  // read as signed either way: a script integer is signed 64-bit
        std::memcpy(&value, at, 8);
        return ResultInteger(result, value);
    }
    default: {
        uint32_t value;
        std::memcpy(&value, at, 4);
        return ResultInteger(result, type.Unsigned ? int64_t(value) : int64_t(int32_t(value)));
    }
    }
}

void BuiltInNumPut(ExprToken& result, ExprToken* params[], int paramCount) {
    const NumberType type = ParseNumberType(params, paramCount, 3);
    const Target target = ResolveTarget(*params[1], paramCount > 2 ? params[2] : nullptr, type.Size);
    if (!TargetAccessible(target, type.Size, true)) return ResultEmpty(result);
    ExprToken& number = *params[0];
    void* at = reinterpret_cast<void*>(uintptr_t(target.Address));
    if (type.IsFloat) {
        const double value = TokenToFloat(number);
        if (type.Size == 4) {
            const float narrow = float(value);
            std::memcpy(at, &narrow, 4);
        } else {
            std::memcpy(at, &value, 8);
        }
    } else {
        uint64_t value;
        if (type.Size == 8 && type.Unsigned && IsTextToken(number)) {
            wchar_t buffer[NumberTextChars];
            value = TextToUnsigned64(TokenText(number, buffer));
        } else {
            value = uint64_t(TokenToInteger(number));
        }
        // Little-endian: the low bytes of the value are the number truncated to its size.
        std::memcpy(at, &value, type.Size);
    }
    if (target.Var) (void)target.Var->CloseDirectWrite();
    ResultInteger(result, int64_t(target.Address + type.Size));
}

void BuiltInVarSetCapacity(ExprToken& result, ExprToken* params[], int paramCount) {
    if (params[0]->Symbol != TokVar) return ResultInteger(result, 0);
    ScriptVar* var = params[0]->Var->Resolved();
    if (var->Kind != KindNormal) return ResultInteger(result, 0);
    auto capacityResult = [&] { ResultInteger(result, var->Capacity ? int64_t(var->Capacity) - 2 : 0); };
    if (paramCount < 2) return capacityResult();

    const int64_t requested = TokenToInteger(*params[1]);
    // The last character of the buffer is kept for the terminator.
    const size_t slots = var->Capacity >= 2 ? var->Capacity / 2 - 1 : 0;
    if (requested == -1) {
        // Something wrote into the buffer: its text ends at the first NUL.
        size_t chars = 0;
        if (slots) {
            chars = wcsnlen(var->Contents, slots);
            var->Contents[chars] = L'\0';
        }
        var->SetTextLength(chars);
        (void)var->CloseDirectWrite();
        return ResultInteger(result, int64_t(chars * 2));
    }
    if (requested == -2) {
        // 8-bit text was written: the length runs to the first zero byte, rounded up to
        // whole UTF-16 units.
        size_t chars = 0;
        if (slots) {
            const size_t bytes = strnlen(reinterpret_cast<const char*>(var->Contents), slots * 2);
            chars = (bytes + 1) / 2;
            if (var->Contents[chars] != L'\0') var->Contents[chars] = L'\0';
        }
        var->SetTextLength(chars);
        (void)var->CloseDirectWrite();
        return ResultInteger(result, int64_t(chars * 2));
    }
    if (requested == 0) {
        var->FreeContents(FreeReleaseMemory);
        return capacityResult();
    }
    if (requested < 0) return capacityResult();
    // A request the 32-bit buffer sizes cannot express leaves the variable as it is.
    if (requested > 0x7FFFFFF0) return ResultInteger(result, 0);

    if (var->AssignText(nullptr, ptrdiff_t((requested + 1) / 2), true, false) != ExecResult::Ok) return ResultInteger(result, 0);
    var->SetTextLength(0);
    if (paramCount > 2) {
        const int fill = int(TokenToInteger(*params[2]) & 0xFF);
        const size_t fillSlots = var->Capacity / 2 - 1;
        std::memset(var->Contents, fill, fillSlots * 2);
        var->Contents[fillSlots] = L'\0';
        var->SetTextLength(fill ? fillSlots : 0);
    }
    capacityResult();
}

void BuiltInStrGetPut(ExprToken& result, ExprToken* params[], int paramCount) {
    const wchar_t fourth = CalledName(result)[3];
    if (fourth == L'P' || fourth == L'p') return StrPut(result, params, paramCount);
    StrGet(result, params, paramCount);
}
