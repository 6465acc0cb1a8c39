/*
 * Keeps pseudo-thread records in one fixed array and the running thread as a pointer into it.
 * Until AllocateThreadStack succeeds, the pointer refers to a static start-up record; afterwards
 * pushes and pops move it along the array. CurrentNumberFormat follows that pointer, so a push or
 * pop also switches how variables format numbers.
 */
#include "values/thread_state.h"

#include <cstdlib>
#include <new>

namespace {

ThreadState g_startupRecord;
ThreadState g_defaults;
ThreadState* g_stack = nullptr;
int g_stackSize = 0;
int g_threadCount = 0;

}  // namespace

namespace thread_state_detail {
ThreadState* g_current = &g_startupRecord;
}

using thread_state_detail::g_current;

// The variable model formats numbers with the running thread's SetFormat settings.
NumberFormatSettings& CurrentNumberFormat() { return g_current->NumberFormat; }

ThreadState& DefaultThreadState() { return g_defaults; }

void ForgetRunState(ThreadState& thread) {
    thread.ActiveFunc = thread.SuspendedFunc = nullptr;
    thread.ActiveLabel = nullptr;
    thread.LoopIndex = 0;
    thread.LoopFile = nullptr;
    thread.LoopRegEntry = nullptr;
    thread.LoopReadLine = nullptr;
    thread.LoopField = nullptr;
    thread.LastMsgBoxAnswer = 0;
    thread.LastMsgBoxTimedOut = 0;
    thread.OwnMsgBoxWindow = nullptr;
    thread.DialogOwnerGuiNumber = 99;
    thread.DefaultGuiNumber = 0;
    thread.LinesRun = 0;
    thread.IsPaused = 0;
    thread.DispatchingMessage = 0;
    thread.Interruptible = 1;
}

void ResetThreadDefaults(bool legacyDialect) {
    ThreadState fresh;
    if (legacyDialect) {
        fresh.DetectHiddenText = 0;
        fresh.KeyDelay = 20;
        fresh.WinDelay = 500;
        fresh.LinesPerBatch = 1;
        fresh.BatchIntervalMs = -1;
        fresh.FastTitleSearch = 1;
        fresh.DefaultMouseSpeed = 2;
    }
    // Once the stack exists, its records keep their values; only the start-up record and the
    // defaults change here.
    g_startupRecord = fresh;
    g_defaults = fresh;
}

bool AllocateThreadStack(int threadLimit) {
    // A repeated call succeeds but ignores the new limit, since records never move.
    if (g_stack) return true;
    if (threadLimit < 1) threadLimit = 1;
    int size = threadLimit + 4;
    void* block = std::calloc(size_t(size), sizeof(ThreadState));
    if (!block) return false;
    g_stack = static_cast<ThreadState*>(block);
    // Zeroed memory is not enough: many fields have non-zero defaults, such as KeyDelay 10.
    for (int i = 0; i < size; ++i) new (&g_stack[i]) ThreadState();
    g_stackSize = size;
    g_stack[0] = *g_current;
    g_current = &g_stack[0];
    return true;
}

bool ThreadStackExists() { return g_stack != nullptr; }

ThreadState& ThreadStackBase() { return g_stack ? g_stack[0] : g_startupRecord; }

bool PushThreadRecord() {
    // With a limit of 10 there are 14 records, so a push from index 13 fails.
    if (!g_stack || g_current - g_stack + 1 >= g_stackSize) return false;
    ++g_current;
    return true;
}

void PopThreadRecord() {
    if (g_stack && g_current > g_stack) --g_current;
}

int ThreadDepth() { return g_stack ? int(g_current - g_stack) : 0; }

ThreadState* UnderlyingThread() {
    // At depth 1 the record below is the idle entry, hence none; depth 2 yields entry 1.
    if (!g_stack || g_current - g_stack < 2) return nullptr;
    return g_current - 1;
}

int& ThreadCount() { return g_threadCount; }
