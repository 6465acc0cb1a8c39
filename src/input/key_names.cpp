#include "input/key_names.h"

#include <windows.h>

#include <cwctype>

namespace {

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

uint8_t KeyNameToVirtualKey(const wchar_t* name, size_t length) {
    if (!name || length == 0) return 0;
    if (length > 2 && (name[0] == L'v' || name[0] == L'V') && (name[1] == L'k' || name[1] == L'K')) {
        unsigned value = 0;
        size_t i = 2;
        for (; i < length && HexDigit(name[i]) >= 0 && value <= 0xFF; ++i) value = value * 16 + unsigned(HexDigit(name[i]));
        // "vk" codes may be followed by a scan code ("vk41sc01E"); only the key matters here.
        if (i > 2 && value > 0 && value <= 0xFF && (i == length || name[i] == L's' || name[i] == L'S')) return uint8_t(value);
        return 0;
    }
    if (length == 1) {
        SHORT scan = VkKeyScanW(name[0]);
        if (scan == -1) return 0;
        return uint8_t(scan & 0xFF);
    }
    return 0;
}
