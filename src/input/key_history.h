#pragma once
// The key history: a ring of the most recent keyboard and mouse events the hooks saw (or,
// without a keyboard hook, the program's own key events), for the KeyHistory view.
#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr size_t HistoryTitleBufferChars = 100;

struct KeyHistoryEntry {
    uint8_t Vk;
    uint16_t Sc;            // wheel: notches; Unicode packet: the character
    wchar_t EventKind;      // ' ' 'i' 'a' 's' 'h' '#' 'U'
    bool KeyUp;
    float Elapsed;          // seconds since the previous entry
    wchar_t WindowTitle[HistoryTitleBufferChars + 1];
};

constexpr int KeyHistoryMaxSize = 500;

// Allocates the ring (#KeyHistory entries, 0: none). Start-up, before any hook.
void AllocateKeyHistory(int size);
// "KeyHistory N": the ring gets N entries (0 to 500; 0 turns the history off), keeping the
// newest ones. Main thread; the hooks go on recording meanwhile.
void ResizeKeyHistory(int size);
bool KeyHistoryExists();
// The next entry to fill (the ring advances), or none without a ring.
KeyHistoryEntry* NextKeyHistoryEntry(DWORD now);
// Whether `window` differs from the window of the previous entry (then remembered).
bool KeyHistoryWindowChanged(HWND window);
// An entry of type 'i' for a key event the program sent while no keyboard hook could see it.
void RecordOwnKeyEvent(bool up, uint8_t vk, uint16_t sc);

// The key-history section of the KeyHistory view; returns the characters written.
size_t KeyHistoryText(wchar_t* buffer, size_t room);
