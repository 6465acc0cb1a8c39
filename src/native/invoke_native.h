#pragma once
// Calling a native function with arguments laid out as 32-bit stack words, on the 32-bit
// calling conventions: callee-cleans (stdcall, the default) or caller-cleans (cdecl). The
// call runs inside an exception guard: a function that faults (or raises any exception)
// returns here with the exception's code instead of ending the program.
#include <cstdint>

enum class NativeReturn : uint32_t {
    Integer = 0,  // EDX:EAX
    Float = 1,    // the x87 stack top, single precision
    Double = 2,   // the x87 stack top, double precision
};

struct NativeCall {
    void* Function = nullptr;
    const uint32_t* Words = nullptr;  // in call order: the first argument's first word first
    uint32_t WordCount = 0;
    NativeReturn Return = NativeReturn::Integer;
    bool CallerCleans = false;
};

struct NativeOutcome {
    uint64_t Integer = 0;  // EDX:EAX
    double Float = 0.0;    // for the float kinds
    bool Faulted = false;
    uint32_t ExceptionCode = 0;
    // Callee-cleans only: argument bytes the callee left on the stack (positive) or took
    // beyond what was passed (negative). 0 when it removed exactly what was pushed.
    int32_t StackMismatch = 0;
};

// Sets the system's last-error value from the current thread's A_LastError first and stores
// it back there afterwards.
NativeOutcome InvokeNative(const NativeCall& call);

// Native calls in progress on this thread (a callback's function may make more).
int NativeCallDepth();
