// Benchmark-only runtime: runs the packed script like the real one and, when it ends,
// prints the keyboard and mouse hooks' decision times (the hook records each event's time
// inside the hook procedure): "hook_us: MEDIAN P99 MAX (EVENTS events)".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/exit.h"
#include "app/startup.h"
#include "base/std_streams.h"
#include "input/hook_control.h"

namespace {

void PrintHookTimes(int) {
    const int64_t* ticks = nullptr;
    int count = 0;
    int64_t frequency = 1;
    HookDecisionTimes(&ticks, &count, &frequency);
    std::vector<double> us;
    for (int i = 0; i < count; ++i) us.push_back(double(ticks[i]) * 1e6 / double(frequency));
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) { return us.empty() ? 0.0 : us[size_t(q * double(us.size() - 1))]; };
    wchar_t text[160];
    const int length = _snwprintf(text, 159, L"hook_us: %.2f %.2f %.2f (%d events)\n", at(0.5), at(0.99),
                                  us.empty() ? 0.0 : us.back(), count);
    WriteStdOut(text, length);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    AddEndProcessStep(PrintHookTimes);
    return ProgramMain(instance);
}
