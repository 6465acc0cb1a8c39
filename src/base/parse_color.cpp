/*
 * Turns a colour word or hexadecimal digits into a COLORREF. Words are tried before digits,
 * because "Black" would otherwise be read as the single digit B.
 */
#include "base/parse_color.h"
#include "base/chars.h"

namespace {

struct NamedColor {
    const wchar_t* Name;
    uint32_t Rgb;  // as written: 0xRRGGBB
};

constexpr NamedColor NamedColors[] = {
    {L"Black", 0x000000}, {L"Silver", 0xC0C0C0}, {L"Gray", 0x808080},   {L"White", 0xFFFFFF},
    {L"Maroon", 0x800000}, {L"Red", 0xFF0000},   {L"Purple", 0x800080}, {L"Fuchsia", 0xFF00FF},
    {L"Green", 0x008000}, {L"Lime", 0x00FF00},   {L"Olive", 0x808000},  {L"Yellow", 0xFFFF00},
    {L"Navy", 0x000080},  {L"Blue", 0x0000FF},   {L"Teal", 0x008080},   {L"Aqua", 0x00FFFF},
};


// The view may have no terminator, so its length is tested before each read. Both must end
// together: neither "Re" nor "Redd" matches Red.
bool SameWord(std::wstring_view text, const wchar_t* word) {
    size_t i = 0;
    for (; word[i]; ++i)
        if (i >= text.size() || AsciiLower(text[i]) != AsciiLower(word[i])) return false;
    return i == text.size();
}

// Swaps the red and blue bytes: 0xFF8000 becomes 0x0080FF.
uint32_t ToColorRef(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

}  // namespace

uint32_t ParseColor(std::wstring_view text) {
    if (SameWord(text, L"Default")) return DefaultColor;
    for (const NamedColor& color : NamedColors)
        if (SameWord(text, color.Name)) return ToColorRef(color.Rgb);
    size_t i = 0;
    if (text.size() >= 2 && text[0] == L'0' && AsciiLower(text[1]) == L'x') i = 2;
    uint32_t rgb = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = AsciiLower(text[i]);
        const int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
        if (digit < 0) break;
        rgb = (rgb << 4) | uint32_t(digit);
    }
    // Of more than six digits the last six count; no digits at all give black. The mask also keeps
    // the result from equalling DefaultColor.
    return ToColorRef(rgb & 0xFFFFFF);
}
