// One variable's line in the variables view.
#include "values/script_var.h"

#include <cstdint>

#include "base/text_builder.h"

namespace {

constexpr size_t ShownChars = 60;

// Digits are filled from the last place backwards, so leading zeros stay: 0x1F gives 0000001F.
void AppendHex8(TextBuilder& out, uint32_t value) {
    wchar_t digits[9];
    for (int i = 7; i >= 0; --i) {
        digits[i] = L"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    digits[8] = L'\0';
    out.Append(digits);
}

}  // namespace

size_t VarListLine(ScriptVar& var, wchar_t* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return 0;
    TextBuilder out(buffer, capacity);
    // For an alias, the line shows the alias's own name but the contents and sizes of the variable
    // it resolves to.
    ScriptVar& value = *var.Resolved();
    out.Append(VarName(&var));
    if (value.Attributes & FlagHoldsObject) {
        out.Append(L"[Object]: 0x");
        AppendHex8(out, uint32_t(reinterpret_cast<uintptr_t>(value.Object)));
    } else {
        const wchar_t* text = value.ContentsPointer(true);
        const bool own = value.Kind == KindNormal;
        const size_t length = own ? value.ByteLength / 2 : 0;
        // Capacity counts bytes including the terminator: 520 bytes show as 259 characters. The
        // test for at least 2 keeps an unsigned 0 / 2 - 1 from wrapping.
        const size_t capacityChars = own && value.Capacity >= 2 ? value.Capacity / 2 - 1 : 0;
        out.Append(L'[').AppendUnsigned(length).Append(L" of ").AppendUnsigned(capacityChars).Append(L"]: ");
        out.Append(text, ShownChars);
        if (length > ShownChars) out.Append(L"...");
    }
    // The line break goes in whole or not at all.
    if (out.Room() >= 2) out.Append(L"\r\n");
    return out.Length();
}
