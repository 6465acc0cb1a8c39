#include "input/hotstring_holdback.h"

#include "input/event_markers.h"

namespace {

// Longest wait for a replacement: long enough for a slow SendEvent replacement, short
// enough that typing into a busy script is not held for good.
constexpr DWORD HoldLimitMs = 2000;
// A given-back key that has not come back through the hook by then went past it (the
// system skips a hook that answers late): the keys behind it go on.
constexpr DWORD ReturnLimitMs = 500;
constexpr unsigned QueueSize = 256;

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

INPUT g_inputs[2 * QueueSize];
bool g_givingBack = false;

void GiveBack(DWORD now) {
    // The system may run the hook for the keys given back before SendInput returns: a give-
    // back the last of them asks for then waits until this one has finished with the buffer.
    if (g_givingBack) return;
    if (g_pending || g_inFlight || !(g_kept.Count + g_queue.Count)) return;
    g_givingBack = true;
    INPUT* inputs = g_inputs;
    unsigned n = 0;
    const KeyList* lists[] = {&g_kept, &g_queue};
    for (const KeyList* list : lists) {
        for (unsigned i = 0; i < list->Count; ++i) {
            const HeldKey& key = list->Keys[i];
            INPUT& input = inputs[n++];
            input = INPUT{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key.Vk;
            input.ki.wScan = key.Sc;
            input.ki.dwFlags = (key.Up ? KEYEVENTF_KEYUP : 0) | ((key.Flags & LLKHF_EXTENDED) ? KEYEVENTF_EXTENDEDKEY : 0);
            input.ki.dwExtraInfo = HeldKeyMarker;
        }
    }
    g_kept.Count = g_queue.Count = 0;
    // Counted before sending: the system may call the hook for each key before SendInput
    // returns.
    g_inFlight = n;
    g_lastGiveBack = now;
    const UINT sent = SendInput(n, inputs, sizeof(INPUT));
    if (sent < n) g_inFlight = g_inFlight > n - sent ? g_inFlight - (n - sent) : 0;
    g_givingBack = false;
    if (!g_inFlight) GiveBack(GetTickCount());  // all came back meanwhile: the next ones go
}

}  // namespace

void HoldKeysForReplacement(DWORD now) {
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
