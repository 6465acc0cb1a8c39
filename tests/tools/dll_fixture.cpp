// A DLL of known functions for the DllCall tests: every argument and return type, both
// calling conventions, output parameters, texts, pointers, callbacks and faults, with
// results a test can predict exactly. Exported without decoration (--kill-at), so a script
// names each function as written here.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>

#define FIXTURE extern "C" __declspec(dllexport)

// The raw 32-bit return register: a return type word decides how much of it counts.
FIXTURE uint32_t __stdcall FixEcho(uint32_t value) { return value; }
FIXTURE int __stdcall FixAdd(int a, int b) { return a + b; }
FIXTURE int64_t __stdcall FixAdd64(int64_t a, int64_t b) { return a + b; }
FIXTURE uint32_t __stdcall FixHigh32(uint64_t value) { return uint32_t(value >> 32); }
FIXTURE uint32_t __stdcall FixLow32(uint64_t value) { return uint32_t(value); }
FIXTURE double __stdcall FixScale(double x, int k) { return x * k; }
FIXTURE float __stdcall FixHalf(float x) { return x / 2; }
// Each argument of its own size, pushed in order: the weights show any one out of place.
FIXTURE double __stdcall FixMix(char c, short s, int i, int64_t l, float f, double d) {
    return c + s * 10.0 + i * 100.0 + double(l) * 1000.0 + f * 10000.0 + d * 100000.0;
}
FIXTURE int __cdecl FixSum(int count, ...) {
    va_list list;
    va_start(list, count);
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += va_arg(list, int);
    va_end(list);
    return sum;
}
FIXTURE double __cdecl FixAverage(int count, ...) {
    va_list list;
    va_start(list, count);
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += va_arg(list, double);
    va_end(list);
    return count ? sum / count : 0;
}

// Output parameters: each value is changed in a way that shows it was read and written.
FIXTURE void __stdcall FixOutputs(int* i, short* s, char* c, int64_t* l, float* f, double* d) {
    *i = *i * 2;
    *s = short(*s - 1);
    *c = char(*c - 1);
    *l = *l * 3;
    *f = *f + 0.5f;
    *d = *d * 4;
}
FIXTURE void __stdcall FixSetUnsigned(uint32_t* u, uint16_t* us, uint8_t* uc) {
    *u = 0xFFFFFFFFu;
    *us = 0xFFFF;
    *uc = 0xFF;
}

// Texts.
FIXTURE int __stdcall FixWideLength(const wchar_t* text) { return int(wcslen(text)); }
FIXTURE int __stdcall FixAnsiLength(const char* text) { return int(strlen(text)); }
FIXTURE void __stdcall FixAnsiUpper(char* text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
}
// Fills `count` characters with no terminator after them.
FIXTURE void __stdcall FixFill(wchar_t* buffer, int count) {
    for (int i = 0; i < count; ++i) buffer[i] = L'a' + (i % 26);
}
// Writes a text into the buffer it is given, or into the one its argument points at.
FIXTURE void __stdcall FixWrite(wchar_t* buffer) { wcscpy(buffer, L"written"); }
FIXTURE void __stdcall FixWriteThrough(wchar_t** buffer) { wcscpy(*buffer, L"written through"); }
FIXTURE const wchar_t* __stdcall FixWideText() { return L"wide text"; }
FIXTURE const char* __stdcall FixAnsiText() { return "ansi text"; }
FIXTURE const wchar_t* __stdcall FixNullText() { return nullptr; }
// Found by DllCall under "FixSuffix" too: a name not found is tried with "W" appended.
FIXTURE int __stdcall FixSuffixW() { return 87; }

// Pointers to values, for return types with "*".
FIXTURE int* __stdcall FixPointerToInt() {
    static int value = -77;
    return &value;
}
FIXTURE double* __stdcall FixPointerToDouble() {
    static double value = 2.25;
    return &value;
}
FIXTURE int64_t* __stdcall FixPointerToInt64() {
    static int64_t value = 0x123456789LL;
    return &value;
}
FIXTURE int* __stdcall FixNullPointer() { return nullptr; }

// Calls a callback with two arguments, in either convention.
FIXTURE int __stdcall FixCallStdcall(int(__stdcall* callback)(int, int), int a, int b) { return callback(a, b); }
FIXTURE int __stdcall FixCallCdecl(int(__cdecl* callback)(int, int), int a, int b) { return callback(a, b); }
FIXTURE uint32_t __stdcall FixCallMany(uint32_t(__stdcall* callback)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)) {
    return callback(1, 2, 3, 4, 0xFFFFFFFFu);
}

// Faults.
FIXTURE int __stdcall FixFault() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
FIXTURE void __stdcall FixRaise(DWORD code) { RaiseException(code, 0, 0, nullptr); }
// Recurses until the stack overflows.
FIXTURE int __stdcall FixRecurse(int depth) {
    volatile char frame[256];
    frame[0] = char(depth);
    if (depth >= 0) return FixRecurse(depth + 1) + frame[0];
    return frame[0];
}
FIXTURE int __stdcall FixSetLastError(DWORD code) {
    SetLastError(code);
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
