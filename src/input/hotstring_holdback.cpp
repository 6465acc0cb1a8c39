#include "input/hotstring_holdback.h"

#include "input/event_markers.h"

namespace {

// Longest wait for a replacement: long enough for a slow SendEvent replacement, short
// enough that typing into a busy script is not held for good.
constexpr DWORD HoldLimitMs = 2000;
// A given-back key that has not come back through the hook by then went past it (the
// system skips a hook that answers late): the keys behind it go on.
constexpr DWORD ReturnLimitMs = 500;
constexpr unsigned QueueSize = 1024;

struct HeldKey {
    WORD Vk;
    WORD Sc;
    DWORD Flags;
    bool Up;
};

// Keys in the order they were typed: first those that came back while another replacement
// was pending (`kept`), then those typed while holding (`queue`).
struct KeyList {
    HeldKey Keys[QueueSize];
    unsigned Count = 0;
    bool Add(const HeldKey& key) {
        if (Count >= QueueSize) return false;
        Keys[Count++] = key;
        return true;
    }
};

KeyList g_kept, g_queue;
unsigned g_inFlight = 0;  // given back and not yet returned through the hook
DWORD g_lastGiveBack = 0;
int g_pending = 0;        // replacements posted and not yet sent
DWORD g_pendingSince = 0;

// Keys are given back by a thread of their own: the system does not run a low-level hook for
// input that the hook's own thread sends, and each key has to come back through the hook
// (for hotkeys, hotstrings and its place in line).
INPUT g_batch[2 * QueueSize];
volatile LONG g_batchCount = 0;  // non-zero while the sender has a batch
HANDLE g_batchReady = nullptr;
DWORD g_hookThreadId = 0;
UINT g_batchDoneMessage = 0;

DWORD WINAPI SenderMain(void*) {
    for (;;) {
        WaitForSingleObject(g_batchReady, INFINITE);
        const UINT n = UINT(g_batchCount);
        if (n) SendInput(n, g_batch, sizeof(INPUT));
        InterlockedExchange(&g_batchCount, 0);
        // The hook thread may have more waiting by now.
        PostThreadMessageW(g_hookThreadId, g_batchDoneMessage, 0, 0);
    }
}

void GiveBack(DWORD now) {
    if (g_pending || g_inFlight || !(g_kept.Count + g_queue.Count) || g_batchCount || !g_batchReady) return;
    unsigned n = 0;
    const KeyList* lists[] = {&g_kept, &g_queue};
    for (const KeyList* list : lists) {
        for (unsigned i = 0; i < list->Count; ++i) {
            const HeldKey& key = list->Keys[i];
            INPUT& input = g_batch[n++];
            input = INPUT{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key.Vk;
            input.ki.wScan = key.Sc;
            input.ki.dwFlags = (key.Up ? KEYEVENTF_KEYUP : 0) | ((key.Flags & LLKHF_EXTENDED) ? KEYEVENTF_EXTENDEDKEY : 0);
            input.ki.dwExtraInfo = HeldKeyMarker;
        }
    }
    g_kept.Count = g_queue.Count = 0;
    g_inFlight = n;
    g_lastGiveBack = now;
    InterlockedExchange(&g_batchCount, LONG(n));
    SetEvent(g_batchReady);
}

}  // namespace

void StartKeySender(UINT batchDoneMessage) {
    if (g_batchReady) return;
    g_hookThreadId = GetCurrentThreadId();
    g_batchDoneMessage = batchDoneMessage;
    g_batchReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!g_batchReady) return;
    HANDLE thread = CreateThread(nullptr, 64 * 1024, SenderMain, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        CloseHandle(g_batchReady);
        g_batchReady = nullptr;  // keys are then never held back
        return;
    }
    CloseHandle(thread);
}

void BatchSent() { GiveBack(GetTickCount()); }

void HoldKeysForReplacement(DWORD now) {
    if (!g_batchReady) return;
    if (!g_pending) g_pendingSince = now;
    ++g_pending;
}

void ReplacementSent() {
    if (g_pending > 0) --g_pending;
    GiveBack(GetTickCount());
}

bool HoldingKeys() { return g_pending || g_inFlight || g_kept.Count || g_queue.Count; }

void CheckHeldKeys(DWORD now) {
    if (g_pending && now - g_pendingSince > HoldLimitMs) g_pending = 0;
    if (g_inFlight && now - g_lastGiveBack > ReturnLimitMs) g_inFlight = 0;
    GiveBack(now);
}

bool HoldBackKey(KBDLLHOOKSTRUCT& event, bool up, DWORD now) {
    const HeldKey key = {WORD(event.vkCode), WORD(event.scanCode), event.flags, up};
    if (event.dwExtraInfo == HeldKeyMarker) {
        if (!g_inFlight) return false;  // not ours to count (another instance's)
        --g_inFlight;
        g_lastGiveBack = now;
        event.flags &= ~LLKHF_INJECTED;  // the user's own key
        // Once one key of a give-back had to stay, the rest of it stays behind it.
        const bool stays = (g_pending || g_kept.Count) && g_kept.Add(key);
        if (!g_inFlight) GiveBack(now);
        return stays;
    }
    // The program's own events pass; everything else waits its turn behind what is held.
    if (IsProgramEvent(event.dwExtraInfo)) return false;
    CheckHeldKeys(now);
    if (!HoldingKeys()) return false;
    return g_queue.Add(key);  // full: let it through rather than lose it
}
