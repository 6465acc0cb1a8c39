#include "input/key_history.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "base/text_builder.h"
#include "gui/main_window.h"
#include "input/hook.h"
#include "input/key_names.h"

namespace {

// The ring and its bookkeeping in one block, so that a resize publishes all of it with one
// pointer write: the hook thread reads the pointer once per event and works on that block.
struct HistoryRing {
    int Size;
    volatile LONG Next;  // the next slot to fill; the hook thread and the main thread both write
    DWORD LastTick;
    HWND LastWindow;
    KeyHistoryEntry Entries[1];
};

HistoryRing* volatile g_ring = nullptr;
// The ring a resize replaced: kept until the next resize, so that an event being recorded
// into it, or a window title on its way to it, never lands in freed memory.
HistoryRing* g_retired = nullptr;

HistoryRing* NewRing(int size) {
    const size_t bytes = sizeof(HistoryRing) + sizeof(KeyHistoryEntry) * size_t(size - 1);
    auto* ring = static_cast<HistoryRing*>(calloc(1, bytes));
    if (ring) ring->Size = size;
    return ring;
}

bool RingHoldsTitle(const HistoryRing* ring, const wchar_t* buffer) {
    if (!ring) return false;
    const char* at = reinterpret_cast<const char*>(buffer);
    const char* first = reinterpret_cast<const char*>(&ring->Entries[0]);
    const char* end = reinterpret_cast<const char*>(&ring->Entries[ring->Size]);
    if (at < first || at >= end) return false;
    const size_t offset = size_t(at - first) % sizeof(KeyHistoryEntry);
    return offset == offsetof(KeyHistoryEntry, WindowTitle);
}

// The main window's answer to MsgHistoryTitle: the title goes into the entry only while
// that entry still exists.
void StoreTitle(wchar_t* buffer, HWND window) {
    if (!RingHoldsTitle(g_ring, buffer) && !RingHoldsTitle(g_retired, buffer)) return;
    if (IsWindow(window)) GetWindowTextW(window, buffer, int(HistoryTitleBufferChars + 1));
}

}  // namespace

void AllocateKeyHistory(int size) {
    if (size <= 0 || g_ring) return;
    g_ring = NewRing(size);
    SetHistoryTitleStore(StoreTitle);
}

void ResizeKeyHistory(int size) {
    if (size < 0) size = 0;
    if (size > KeyHistoryMaxSize) size = KeyHistoryMaxSize;
    HistoryRing* old = g_ring;
    if (old && old->Size == size) return;
    HistoryRing* fresh = size ? NewRing(size) : nullptr;
    if (size && !fresh) return;  // out of memory: the history stays as it was
    if (fresh && old) {
        // The newest entries move over, oldest first.
        const int keep = old->Size < size ? old->Size : size;
        const int next = int(old->Next % old->Size);
        for (int n = 0; n < keep; ++n) {
            const int from = (next - keep + n + old->Size) % old->Size;
            fresh->Entries[n] = old->Entries[from];
        }
        fresh->Next = keep % size;
        fresh->LastTick = old->LastTick;
        fresh->LastWindow = old->LastWindow;
    }
    free(g_retired);
    g_retired = old;
    g_ring = fresh;
    SetHistoryTitleStore(StoreTitle);
}

bool KeyHistoryExists() { return g_ring != nullptr; }

KeyHistoryEntry* NextKeyHistoryEntry(DWORD now) {
    HistoryRing* ring = g_ring;
    if (!ring) return nullptr;
    const LONG slot = InterlockedIncrement(&ring->Next) - 1;
    KeyHistoryEntry* entry = &ring->Entries[unsigned(slot) % unsigned(ring->Size)];
    // Keep the counter small so it never wraps into a negative slot.
    if (slot >= ring->Size * 1024) InterlockedExchangeAdd(&ring->Next, -LONG(ring->Size * 1024));
    entry->Elapsed = ring->LastTick ? float(now - ring->LastTick) / 1000.0f : 0.0f;
    ring->LastTick = now;
    return entry;
}

bool KeyHistoryWindowChanged(HWND window) {
    HistoryRing* ring = g_ring;
    if (!ring) return false;
    const bool changed = ring->LastWindow != window;
    ring->LastWindow = window;
    return changed;
}

void RecordOwnKeyEvent(bool up, uint8_t vk, uint16_t sc) {
    KeyHistoryEntry* entry = NextKeyHistoryEntry(GetTickCount());
    if (!entry) return;
    entry->Vk = vk;
    entry->Sc = sc;
    entry->KeyUp = up;
    entry->EventKind = L'i';
    entry->WindowTitle[0] = L'\0';
    HWND foreground = GetForegroundWindow();
    if (!foreground) wcscpy(entry->WindowTitle, L"N/A");
    else if (KeyHistoryWindowChanged(foreground)) GetWindowTextW(foreground, entry->WindowTitle, int(HistoryTitleBufferChars + 1));
}

size_t KeyHistoryText(wchar_t* buffer, size_t room) {
    TextBuilder text(buffer, room);
    wchar_t logical[64], physical[64];
    DescribeSidedMods(HookLogicalMods(), logical, 64);
    DescribeSidedMods(HookPhysicalMods(), physical, 64);
    text.Append(L"Modifiers (Hook's Logical) = ").Append(logical).Append(L"\r\nModifiers (Hook's Physical) = ")
        .Append(physical).Append(L"\r\nPrefix key is down: ").Append(HookPrefixIsDown() ? L"yes" : L"no").Append(L"\r\n");
    if (!KeyboardHookActive())
        text.Append(L"\r\nNOTE: Only the script's own keyboard events are shown\r\n(not the user's), because the keyboard hook isn't installed.\r\n");
    text.Append(L"\r\nNOTE: To disable the key history shown below, add the line \"#KeyHistory 0\" anywhere in the script.  "
                L"The same method can be used to change the size of the history buffer.  For example: #KeyHistory 100  "
                L"(Default is 40, Max is 500)\r\n\r\nThe oldest are listed first.  VK=Virtual Key, SC=Scan Code, "
                L"Elapsed=Seconds since the previous event.  Types: h=Hook Hotkey, s=Suppressed (blocked), i=Ignored "
                L"because it was generated by an ZRB script, a=Artificial, #=Disabled via #IfWinActive/Exist, U=Unicode "
                L"character (SendInput).\r\n\r\nVK  SC\tType\tUp/Dn\tElapsed\tKey\t\tWindow\r\n");
    for (int i = 0; i < 109; ++i) text.Append(L'-');
    const HistoryRing* ring = g_ring;
    if (!ring) return text.Length();
    const wchar_t* previousTitle = L"";
    const int size = ring->Size;
    const int next = int(unsigned(ring->Next) % unsigned(size));
    for (int n = 0, i = next; n < size; ++n, i = (i + 1) % size) {
        const KeyHistoryEntry& e = ring->Entries[i];
        if (!e.Vk && !e.Sc) continue;
        // The stored title is empty when the window did not change.
        const wchar_t* title = e.WindowTitle;
        const wchar_t* shown = L"";
        if (*title && wcscmp(title, previousTitle) != 0) shown = title;
        if (*title) previousTitle = title;
        wchar_t line[400];
        if (e.Vk == VK_PACKET) {
            _snwprintf(line, 400, L"\r\nE7 %04X\t%c\t%c\t%0.2f\t%c              \t%s", unsigned(e.Sc), e.EventKind,
                       e.KeyUp ? L'u' : L'd', double(e.Elapsed), wchar_t(e.Sc), shown);
        } else {
            wchar_t name[129];
            KeyDisplayName(e.Sc, e.Vk, name, 129);
            _snwprintf(line, 400, L"\r\n%02X  %03X\t%c\t%c\t%0.2f\t%-15s\t%s", unsigned(e.Vk), unsigned(e.Sc), e.EventKind,
                       e.KeyUp ? L'u' : L'd', double(e.Elapsed), name, shown);
        }
        line[399] = L'\0';
        text.Append(line);
    }
    return text.Length();
}
