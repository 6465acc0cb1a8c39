#pragma once
// Pseudo-thread records: the settings and run-time state of one script thread, the stack
// of them (one record per running thread, entry 0 being the idle state), and the defaults
// every new thread is copied from.
//
// "The current thread" is always the top record of the stack. Before the stack exists
// (while the script loads) the current record is the start-up record, which directives
// adjust and which becomes entry 0 when the auto-execute section starts.
//
// The records live here, below the expression evaluator and the line executor, which read
// them on every line; the scheduler (events/) pushes and pops them.
#include <windows.h>

#include <cstdint>

#include "values/script_var.h"

struct ScriptFunc;
struct ScriptLabel;
// The current item of each special loop kind; defined with the loops (exec/loop_items.h).
struct FileLoopItem;
struct RegLoopItem;
struct ReadLoopState;

struct ThreadState {
    int64_t LinesPerBatch = -1;               // SetBatchLines line count; -1 when time-based
    int64_t LoopIndex = 0;                    // A_Index
    FileLoopItem* LoopFile = nullptr;
    RegLoopItem* LoopRegEntry = nullptr;
    ReadLoopState* LoopReadLine = nullptr;
    const wchar_t* LoopField = nullptr;
    int32_t TitleMatchMode = 1;               // 1, 2, 3 or 4 (RegEx)
    int32_t BatchIntervalMs = 10;             // SetBatchLines interval; -1 when line-based
    int32_t LinesRun = 0;                     // lines counted toward the interrupt line limit
    int32_t Priority = 0;
    int32_t LastError = 0;
    int32_t GuiEvent = 0;
    int32_t EventInfo = 0;
    int32_t GuiX = INT32_MIN;                 // for a size event: width and height in 16 bits each
    int32_t GuiY = INT32_MIN;
    int32_t EventGuiNumber = 99;              // 99: none
    int32_t EventControlNumber = 11000;       // 11000: none
    int32_t DefaultGuiNumber = 0;
    int32_t DialogOwnerGuiNumber = 99;        // 99: none
    int32_t WinDelay = 100;
    int32_t ControlDelay = 20;
    int32_t KeyDelay = 10;
    int32_t KeyDelayPlay = -1;
    int32_t KeyHoldMs = -1;
    int32_t KeyHoldMsPlay = -1;
    int32_t MouseDelay = 10;
    int32_t MouseDelayPlay = -1;
    // SetFormat: the float format and the integer format letter, in the form the variable
    // model formats numbers with (CurrentNumberFormat() is this field of the current thread).
    NumberFormatSettings NumberFormat;
    ScriptFunc* ActiveFunc = nullptr;
    ScriptFunc* SuspendedFunc = nullptr;      // set aside by a Gosub to a label outside functions
    ScriptLabel* ActiveLabel = nullptr;       // A_ThisLabel
    HWND LastFoundWindow = nullptr;
    int32_t LastMsgBoxAnswer = 0;
    HWND OwnMsgBoxWindow = nullptr;
    int32_t SendMode = 0;                     // Event
    int32_t PeekIntervalMs = 5;
    uint32_t InterruptStartTime = 0;          // tick count: start of the uninterruptible period
    int32_t UninterruptibleMs = 0;            // -1: until the line limit
    uint32_t DispatchedMsg = 0;
    uint8_t DispatchingMessage = 0;
    uint8_t FastTitleSearch = 1;
    uint8_t DetectHiddenWindows = 0;
    uint8_t DetectHiddenText = 1;
    uint8_t Interruptible = 1;
    uint8_t TimersEnabled = 1;
    uint8_t IsCritical = 0;
    uint8_t DefaultMouseSpeed = 2;
    uint8_t CoordModeBits = 0;                // a set bit: that target is relative to the screen
    uint8_t CaseSenseMode = 0;                // 0 Off, 1 On, 2 Locale
    uint8_t StoreCapslockMode = 1;
    uint8_t AutoTrim = 1;
    uint8_t LastMsgBoxTimedOut = 0;
    uint8_t IsPaused = 0;
    uint8_t ListLinesOn = 1;
    int32_t FileEncoding = 0;                 // code page; top bit: no byte-order mark; 0: system's
};

namespace thread_state_detail {
extern ThreadState* g_current;
}

// The record of the running thread.
inline ThreadState& CurrentThread() { return *thread_state_detail::g_current; }

// Clears what belongs to one run of a thread rather than to its settings: the function,
// label, loop items, MsgBox answer, GUI defaults, line count, pause and dispatch state; the
// record is left interruptible. (The last found window is the caller's to decide.)
void ForgetRunState(ThreadState& thread);

// The record every new thread is copied from.
ThreadState& DefaultThreadState();

// Back to the built-in defaults, in the start-up record (which is current until the stack
// exists). The ancestor dialect has its own: hidden text not detected, key delay 20, window
// delay 500, line-based batching of one line.
void ResetThreadDefaults(bool legacyDialect);

// Allocates the stack with `threadLimit` + 4 records, copies the start-up record into
// entry 0 and makes it current. False when it cannot be allocated.
bool AllocateThreadStack(int threadLimit);
bool ThreadStackExists();
// Entry 0: the idle state, which is also the auto-execute section's record while it runs.
ThreadState& ThreadStackBase();

// Moves to the next record (false when the stack is full or does not exist) or back to the
// previous one. The caller initialises the new record and keeps ThreadCount.
bool PushThreadRecord();
void PopThreadRecord();
// Records above the idle entry 0; 0 while only the idle state (or nothing) exists.
int ThreadDepth();
// The record just below the current one, or none when the current thread is the first
// above the idle state (or the stack does not exist).
ThreadState* UnderlyingThread();

// Running pseudo-threads.
int& ThreadCount();
