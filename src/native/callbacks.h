#pragma once
// Callbacks: native addresses that run a script function when native code calls them. Each
// is a 32-byte record in executable memory whose first bytes are a small machine-code
// stub; the stub hands the caller's arguments and the record to the dispatcher, which runs
// the function (as a new pseudo-thread, or in the current one with the Fast option) and
// returns its value to the caller as a 32-bit integer. Records live until the process ends.
#include <cstdint>

struct ScriptFunc;

constexpr int MaxCallbackArgs = 31;

#pragma pack(push, 1)
struct CallbackRecord {
    uint8_t Thunk[22];
    uint8_t ArgumentCount;   // 32-bit arguments the native caller passes
    uint8_t RunAsNewThread;  // 0: the Fast option, run in the current thread
    uint32_t EventInfo;      // A_EventInfo while the function runs
    ScriptFunc* Function;
};
#pragma pack(pop)
static_assert(sizeof(void*) != 4 || sizeof(CallbackRecord) == 32, "CallbackRecord is 32 bytes on the target");

// A new record for `func`; none when executable memory cannot be had. `eventInfo` 0 with
// `eventInfoGiven` false means the record's own address.
CallbackRecord* CreateCallback(ScriptFunc* func, int argumentCount, bool fast, bool callerCleans,
                               uint32_t eventInfo, bool eventInfoGiven);
