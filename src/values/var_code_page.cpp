// Text in other code pages: filling a variable from multi-byte text, and turning its
// text into bytes in place (for native functions that take 8-bit strings).
#include "values/script_var.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

ExecResult ScriptVar::AssignFromCodePage(const char* bytes, int count, unsigned codePage) {
    if (Kind == KindAlias) return AliasTarget->AssignFromCodePage(bytes, count, codePage);
    if (!bytes || count == 0) return AssignText();
    int chars = MultiByteToWideChar(codePage, 0, bytes, count, nullptr, 0);
    if (chars <= 0) return AssignText();

    if (Kind != KindNormal) {
        auto* text = static_cast<wchar_t*>(std::malloc(size_t(chars) * sizeof(wchar_t)));
        if (!text) return AssignText(nullptr, chars);  // reports the shortage
        int converted = MultiByteToWideChar(codePage, 0, bytes, count, text, chars);
        if (converted > 0 && text[converted - 1] == L'\0') --converted;
        ExecResult result = converted > 0 ? AssignText(text, converted) : ExecResult::Fail;
        std::free(text);
        return result;
    }

    ExecResult result = AssignText(nullptr, chars, true, false);
    if (result != ExecResult::Ok) return result;
    int converted = MultiByteToWideChar(codePage, 0, bytes, count, Contents, chars);
    if (converted <= 0) {
        FreeContents(FreeKeepSmall);
        return ExecResult::Fail;
    }
    // A count of -1 converts the terminator too.
    if (Contents[converted - 1] == L'\0') --converted;
    Contents[converted] = L'\0';
    ByteLength = uint32_t(converted) * sizeof(wchar_t);
    return ExecResult::Ok;
}

ExecResult ScriptVar::ConvertToCodePage(unsigned codePage) {
    if (Kind == KindAlias) return AliasTarget->ConvertToCodePage(codePage);
    if (Kind != KindNormal) return ExecResult::Ok;
    const wchar_t* text = ContentsPointer(true);
    const int chars = int(ByteLength / 2);
    if (chars == 0) return ExecResult::Ok;

    // UTF-8 and UTF-7 refuse flags and a default character.
    const bool unicodePage = codePage == CP_UTF8 || codePage == CP_UTF7;
    const DWORD flags = unicodePage ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* defaultChar = unicodePage ? nullptr : "?";
    int bytes = WideCharToMultiByte(codePage, flags, text, chars, nullptr, 0, defaultChar, nullptr);
    if (bytes <= 0) return AssignText();
    auto* converted = static_cast<char*>(std::malloc(size_t(bytes)));
    if (!converted) return AssignText(nullptr, bytes);  // reports the shortage
    bytes = WideCharToMultiByte(codePage, flags, text, chars, converted, bytes, defaultChar, nullptr);
    if (bytes <= 0) {
        std::free(converted);
        return AssignText();
    }
    // The reservation empties the buffer, hence the detour through the copy above.
    const size_t reserveChars = (size_t(bytes) + 1) / 2;
    ExecResult result = AssignText(nullptr, ptrdiff_t(reserveChars), true, false);
    if (result == ExecResult::Ok) {
        auto* out = reinterpret_cast<char*>(Contents);
        std::memcpy(out, converted, size_t(bytes));
        std::memset(out + bytes, 0, (reserveChars + 1) * sizeof(wchar_t) - size_t(bytes));
        ByteLength = uint32_t(bytes);
    }
    std::free(converted);
    return result;
}
