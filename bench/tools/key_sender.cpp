// Benchmark helper: presses a hotkey with SendInput again and again and measures how long
// the script takes to answer. The hotkey's first line posts message 0x8001 to this tool's
// window ("Zorbin Key Sender"); the time from the key-down to that message is one sample.
//
//   key_sender.exe --presses N --vk HEX [--ctrl] [--alt]
//
// Prints "latency_ms: MEDIAN P90 MAX (COUNT answered of N)".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

constexpr UINT MsgAnswer = 0x8001;

void Key(WORD vk, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

bool WaitForAnswer(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == MsgAnswer) return true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int presses = 200;
    WORD vk = VK_F10;
    bool ctrl = false, alt = false;
    for (int i = 1; i < argc; ++i) {
        if (!wcscmp(argv[i], L"--presses") && i + 1 < argc) presses = _wtoi(argv[++i]);
        else if (!wcscmp(argv[i], L"--vk") && i + 1 < argc) vk = WORD(wcstoul(argv[++i], nullptr, 16));
        else if (!wcscmp(argv[i], L"--ctrl")) ctrl = true;
        else if (!wcscmp(argv[i], L"--alt")) alt = true;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZorbinKeySender";
    RegisterClassW(&wc);
    HWND window = CreateWindowW(L"ZorbinKeySender", L"Zorbin Key Sender", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                300, 100, nullptr, nullptr, wc.hInstance, nullptr);
    (void)window;
    // The bench gives this window the X focus; wait a moment for it.
    for (int i = 0; i < 100 && GetForegroundWindow() != window; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(50);
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> samples;
    for (int i = 0; i < presses; ++i) {
        if (ctrl) Key(VK_CONTROL, false);
        if (alt) Key(VK_MENU, false);
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        Key(vk, false);
        const bool answered = WaitForAnswer(1000);
        QueryPerformanceCounter(&end);
        Key(vk, true);
        if (alt) Key(VK_MENU, true);
        if (ctrl) Key(VK_CONTROL, true);
        if (answered) samples.push_back(double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart));
        Sleep(5);
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples.empty() ? 0.0 : samples[size_t(q * double(samples.size() - 1))]; };
    printf("latency_ms: %.3f %.3f %.3f (%d answered of %d)\n", at(0.5), at(0.9), samples.empty() ? 0.0 : samples.back(),
           int(samples.size()), presses);
    return 0;
}
