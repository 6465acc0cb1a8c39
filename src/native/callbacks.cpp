#include "native/callbacks.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "core/script_context.h"
#include "events/scheduler.h"
#include "events/thread_limits.h"
#include "events/thread_state.h"
#include "expr/native_call.h"
#include "expr/token_helpers.h"
#include "expr/token_call.h"
#include "loader/script_line.h"
#include "names/functions.h"
#include "native/dll_call.h"
#include "native/invoke_native.h"

namespace {

// Records are carved from pages of executable memory: heap blocks are not executable where
// the system enforces data execution prevention.
constexpr size_t PoolBytes = 65536;
uint8_t* g_poolNext = nullptr;
size_t g_poolLeft = 0;

CallbackRecord* AllocateRecord() {
    if (g_poolLeft < sizeof(CallbackRecord)) {
        void* pool = VirtualAlloc(nullptr, PoolBytes, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
        if (!pool) return nullptr;
        g_poolNext = static_cast<uint8_t*>(pool);
        g_poolLeft = PoolBytes;
    }
    auto* record = reinterpret_cast<CallbackRecord*>(g_poolNext);
    g_poolNext += sizeof(CallbackRecord);
    g_poolLeft -= sizeof(CallbackRecord);
    return record;
}

// The idle state's settings that a Fast callback's function may have changed there, put
// back once the callback is over (nothing else would ever reset them).
void ResetIdleState(ThreadState& idle) {
    idle.Interruptible = 1;
    idle.UninterruptibleMs = 0;
    idle.TimersEnabled = 1;
    idle.IsCritical = 0;
    idle.Priority = INT32_MIN;
}

}  // namespace

// Called only from the stubs: stdcall, so that the stub need not remove the two arguments,
// and with the stack realigned, since native callers guarantee only 4-byte alignment.
extern "C" __attribute__((stdcall, force_align_arg_pointer)) uint32_t CallbackDispatch(const uint32_t* args,
                                                                                        CallbackRecord* record) {
    ScriptFunc* func = record->Function;
    const ScriptLine* firstLine = func->FirstLine();
    const CommandId firstCommand = firstLine ? firstLine->Command : CommandId(CmdNoCommand);
    const bool newThread = record->RunAsNewThread != 0;
    ThreadLaunchFrame frame;
    int32_t savedEventInfo = 0;
    bool wasPaused = false;
    if (newThread) {
        if (ThreadCount() >= MaxThreadsSetting()) return 0;
        if (!BeginThread(frame, 0, firstCommand, false)) return 0;
    } else {
        ThreadState& thread = CurrentThread();
        savedEventInfo = thread.EventInfo;
        if (thread.IsPaused) {
            wasPaused = true;
            thread.IsPaused = 0;
            --PausedThreadCount();
        }
    }
    CurrentThread().EventInfo = int32_t(record->EventInfo);

    NativeArg values[MaxCallbackArgs];
    const int count = record->ArgumentCount;
    for (int i = 0; i < count; ++i) values[i].Integer = int64_t(args[i]);
    const NativeCallResult call = CallFunctionWithArgs(func, values, count);
    const uint32_t answer = uint32_t(call.Value);

    if (newThread) {
        EndThread(frame);
    } else {
        ThreadState& thread = CurrentThread();
        thread.EventInfo = savedEventInfo;
        if (wasPaused) {
            thread.IsPaused = 1;
            ++PausedThreadCount();
        }
        if (ThreadDepth() == 0 && !Script().AutoExecRunning) ResetIdleState(thread);
        // An error or Exit in the function ends the thread it ran in: the one whose DllCall
        // led here, once that call has returned.
        const bool ended = call.Outcome == ExecResult::Fail || call.Outcome == ExecResult::Fatal ||
                           call.Outcome == ExecResult::Exited;
        if (ended && NativeCallDepth() > 0) NoteRoutineFailure(call.Outcome);
    }
    return answer;
}

CallbackRecord* CreateCallback(ScriptFunc* func, int argumentCount, bool fast, bool callerCleans,
                               uint32_t eventInfo, bool eventInfoGiven) {
    CallbackRecord* record = AllocateRecord();
    if (!record) return nullptr;
    const uint32_t self = uint32_t(reinterpret_cast<uintptr_t>(record));
    const uint32_t dispatch = uint32_t(reinterpret_cast<uintptr_t>(&CallbackDispatch));
    const uint16_t cleanup = callerCleans ? 0 : uint16_t(4 * argumentCount);
    uint8_t* code = record->Thunk;
    std::memset(code, 0xCC, sizeof record->Thunk);  // int3 after the stub
    int n = 0;
    // lea eax, [esp+4]: the caller's first argument, above the return address
    code[n++] = 0x8D; code[n++] = 0x44; code[n++] = 0x24; code[n++] = 0x04;
    // push record; push eax
    code[n++] = 0x68;
    std::memcpy(code + n, &self, 4);
    n += 4;
    code[n++] = 0x50;
    // mov eax, CallbackDispatch; call eax (it removes its own two arguments)
    code[n++] = 0xB8;
    std::memcpy(code + n, &dispatch, 4);
    n += 4;
    code[n++] = 0xFF; code[n++] = 0xD0;
    // ret N (callee-cleans) or ret
    if (cleanup) {
        code[n++] = 0xC2;
        std::memcpy(code + n, &cleanup, 2);
        n += 2;
    } else {
        code[n++] = 0xC3;
    }
    record->ArgumentCount = uint8_t(argumentCount);
    record->RunAsNewThread = fast ? 0 : 1;
    record->EventInfo = eventInfoGiven ? eventInfo : self;
    record->Function = func;
    FlushInstructionCache(GetCurrentProcess(), record, sizeof *record);
    return record;
}

void BuiltInRegisterCallback(ExprToken& result, ExprToken* params[], int paramCount) {
    ResultEmpty(result);
    wchar_t number[NumberTextChars];
    size_t length = 0;
    const wchar_t* name = ParamText(params, paramCount, 0, number, &length);
    if (!length) return;
    ScriptFunc* func = LookupFunction(name, length);
    if (!func || func->BuiltIn) return;
    const wchar_t* options = ParamText(params, paramCount, 1, number);
    const bool fast = std::wcspbrk(options, L"Ff") != nullptr;
    const bool callerCleans = std::wcspbrk(options, L"Cc") != nullptr;
    const int64_t count = paramCount > 2 ? TokenToInteger(*params[2]) : int64_t(func->RequiredParams);
    if (count < int64_t(func->RequiredParams) || count > int64_t(func->DeclaredParams) || count > MaxCallbackArgs)
        return;
    // The native caller passes plain numbers: there is no variable to alias.
    for (uint32_t i = 0; i < func->DeclaredParams; ++i)
        if (func->Params && func->Params[i].PassByRef) return;
    const bool eventInfoGiven = paramCount > 3;
    const uint32_t eventInfo = eventInfoGiven ? uint32_t(TokenToInteger(*params[3])) : 0;
    CallbackRecord* record = CreateCallback(func, int(count), fast, callerCleans, eventInfo, eventInfoGiven);
    if (record) ResultInteger(result, int64_t(reinterpret_cast<uintptr_t>(record)));
}
