#include "native/invoke_native.h"

#include <windows.h>

#include <malloc.h>

#include <cstddef>

#include "events/thread_state.h"

// The call itself is a small routine in assembly: it must control the stack exactly (push
// the words, call, see where the stack pointer ended up) and it installs an exception
// registration record of its own on the thread's handler chain around the call, because
// the compiler offers no structured exception handling on this target.
//
// GuardedCallFrame is shared with the assembly: the offsets below are part of its code.
#pragma pack(push, 4)
struct GuardedCallFrame {
    void* Function;             // 0
    const uint32_t* Words;      // 4
    uint32_t WordCount;         // 8
    uint32_t ReturnKind;        // 12: NativeReturn
    uint32_t ResultLow;         // 16
    uint32_t ResultHigh;        // 20
    union {                     // 24
        double DoubleResult;
        float FloatResult;
    };
    int32_t StackDelta;         // 32: stack pointer before the words were pushed minus after the call
    uint32_t ExceptionCode;     // 36
    uint32_t Faulted;           // 40
    uint16_t FpuControl;        // 44: the x87 control word before the call
    uint16_t Unused;            // 46
    uint32_t Mxcsr;             // 48: the SSE control word before the call
    uint32_t ReferenceEsp;      // 52
};

// The registration record on the stack: the system's two fields, then what the handler needs
// to resume at the recovery point. Its own address is where the stack pointer goes back to.
struct GuardRecord {
    GuardRecord* Next;          // 0
    void* Handler;              // 4
    GuardedCallFrame* Frame;    // 8
    uint32_t SavedEbp;          // 12
};
#pragma pack(pop)

static_assert(offsetof(GuardedCallFrame, ReturnKind) == 12 && offsetof(GuardedCallFrame, DoubleResult) == 24 &&
                  offsetof(GuardedCallFrame, StackDelta) == 32 && offsetof(GuardedCallFrame, FpuControl) == 44 &&
                  offsetof(GuardedCallFrame, Mxcsr) == 48 && offsetof(GuardedCallFrame, ReferenceEsp) == 52,
              "the assembly below uses these offsets");
static_assert(sizeof(GuardRecord) == 16 && offsetof(GuardRecord, SavedEbp) == 12, "the assembly below uses these offsets");

extern "C" {
void ZrbGuardedCall(GuardedCallFrame* frame);
void ZrbGuardedCallRecovery();

// Any exception raised while the guarded call runs (and not handled further in) ends up here.
// The call is abandoned: the thread resumes at the recovery point with the stack and frame
// pointer of the guarded routine, so the registration records of the abandoned frames are
// dropped with them. Unwinding passes are not ours to act on. Only the assembly below names
// it, which link-time optimisation does not see: it is kept by `used`.
__attribute__((used)) EXCEPTION_DISPOSITION ZrbCallGuardHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context, void*) {
    constexpr DWORD Unwinding = 0x2 | 0x4;  // EH_UNWINDING, EH_EXIT_UNWIND
    if (record->ExceptionFlags & Unwinding) return ExceptionContinueSearch;
    auto* guard = static_cast<GuardRecord*>(establisher);
    guard->Frame->ExceptionCode = record->ExceptionCode;
    guard->Frame->Faulted = 1;
    context->Esp = DWORD(reinterpret_cast<uintptr_t>(guard));
    context->Ebp = guard->SavedEbp;
    context->Eip = DWORD(reinterpret_cast<uintptr_t>(&ZrbGuardedCallRecovery));
    return ExceptionContinueExecution;
}
}

// Layout while the callee runs (addresses falling):
//   saved ebp, ebx, esi, edi
//   GuardRecord (16 bytes, at ebp-28), the head of the thread's handler chain
//   64 zero bytes, so that a callee taking more arguments than were passed reads zeros and
//     writes nothing of ours
//   the argument words, the first one lowest
asm(R"(
    .text
    .p2align 4
    .globl _ZrbGuardedCall
    .def _ZrbGuardedCall; .scl 2; .type 32; .endef
_ZrbGuardedCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %ebx
    subl $16, %esp
    movl %ebx, 8(%esp)
    movl %ebp, 12(%esp)
    movl $_ZrbCallGuardHandler, 4(%esp)
    movl %fs:0, %eax
    movl %eax, (%esp)
    movl %esp, %fs:0
    fnstcw 44(%ebx)
    stmxcsr 48(%ebx)
    subl $64, %esp
    movl %esp, %edi
    xorl %eax, %eax
    movl $16, %ecx
    cld
    rep stosl
    movl %esp, 52(%ebx)
    movl 8(%ebx), %ecx
    leal (,%ecx,4), %eax
    subl %eax, %esp
    movl %esp, %edi
    movl 4(%ebx), %esi
    rep movsl
    movl (%ebx), %eax
    call *%eax
    movl 8(%ebp), %ecx
    movl %eax, 16(%ecx)
    movl %edx, 20(%ecx)
    movl 52(%ecx), %eax
    subl %esp, %eax
    movl %eax, 32(%ecx)
    movl 12(%ecx), %eax
    cmpl $1, %eax
    jb .Lzrb_guard_leave
    je .Lzrb_guard_float
    fstpl 24(%ecx)
    jmp .Lzrb_guard_fpu_check
.Lzrb_guard_float:
    fstps 24(%ecx)
.Lzrb_guard_fpu_check:
    fnstsw %ax
    testb $0x40, %al
    jz .Lzrb_guard_leave
    fninit
    fldcw 44(%ecx)
.Lzrb_guard_leave:
    leal -28(%ebp), %esp
.Lzrb_guard_unregister:
    movl (%esp), %eax
    movl %eax, %fs:0
    addl $16, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .p2align 4
    .globl _ZrbGuardedCallRecovery
    .def _ZrbGuardedCallRecovery; .scl 2; .type 32; .endef
_ZrbGuardedCallRecovery:
    movl %esp, %fs:0
    cld
    movl 8(%esp), %ecx
    fninit
    fldcw 44(%ecx)
    ldmxcsr 48(%ecx)
    jmp .Lzrb_guard_unregister
)");

namespace {
int g_nativeCallDepth = 0;
}

int NativeCallDepth() { return g_nativeCallDepth; }

NativeOutcome InvokeNative(const NativeCall& call) {
    GuardedCallFrame frame{};
    frame.Function = call.Function;
    frame.Words = call.Words;
    frame.WordCount = call.WordCount;
    frame.ReturnKind = uint32_t(call.Return);
    SetLastError(DWORD(CurrentThread().LastError));
    ++g_nativeCallDepth;
    ZrbGuardedCall(&frame);
    const DWORD lastError = GetLastError();
    --g_nativeCallDepth;
    // A callback may have changed the current thread record and restored it: look it up again.
    CurrentThread().LastError = int32_t(lastError);

    NativeOutcome outcome;
    outcome.Faulted = frame.Faulted != 0;
    outcome.ExceptionCode = frame.ExceptionCode;
    if (outcome.Faulted) {
        // The overflow used up the stack's guard page: without a new one the next overflow
        // could no longer be caught.
        if (outcome.ExceptionCode == STATUS_STACK_OVERFLOW) _resetstkoflw();
        return outcome;
    }
    outcome.Integer = uint64_t(frame.ResultHigh) << 32 | frame.ResultLow;
    if (call.Return == NativeReturn::Float) outcome.Float = double(frame.FloatResult);
    else if (call.Return == NativeReturn::Double) outcome.Float = frame.DoubleResult;
    if (!call.CallerCleans) outcome.StackMismatch = frame.StackDelta;
    return outcome;
}
