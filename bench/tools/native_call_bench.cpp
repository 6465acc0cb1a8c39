// The native limit for the DllCall benchmark: N calls of GetTickCount through a pointer, as
// a compiled program calls a function of a DLL.
//   native_call_bench.exe N
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const long n = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 1;
    DWORD(WINAPI* volatile call)() = GetTickCount;
    DWORD sum = 0;
    for (long i = 0; i < n; ++i) sum |= call();
    std::printf("%d\n", sum > 0 ? 1 : 0);
    return 0;
}
