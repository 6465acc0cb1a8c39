#pragma once
// The Clipboard and ClipboardAll variables hand their work to the clipboard module, which
// sits above this layer (it needs the main window and the message pump): it registers its
// routines at start-up. Without them the clipboard reads as empty and refuses writes.
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"

class ScriptVar;

struct ClipboardAccess {
    // The two-call read: without a buffer it opens the clipboard and measures; with one it
    // copies at most capacity - 1 characters and terminates them. -1 after a reported failure.
    ptrdiff_t (*ReadText)(wchar_t* buffer, size_t capacity);
    wchar_t* (*TextPointer)();
    ExecResult (*SetText)(const wchar_t* text, ptrdiff_t length);
    // The pending write buffer of `chars` characters (terminator included), or none.
    wchar_t* (*PrepareWrite)(size_t chars, size_t* capacityChars);
    ExecResult (*CommitWrite)();
    // `target` := ClipboardAll.
    ExecResult (*ReadAll)(ScriptVar& target);
    // The clipboard := a clipboard image held in `source`.
    ExecResult (*PutImage)(const ScriptVar& source);
    // Closes a clipboard a read left open.
    void (*CloseRead)();
};

void SetClipboardAccess(const ClipboardAccess* access);
const ClipboardAccess* Clipboard();

// `target` := ClipboardAll (a binary image of every format on the clipboard).
ExecResult AssignClipboardAll(ScriptVar& target);

// Set while a read keeps the clipboard open; the executor and the message pump close it
// before each line and each dispatched message, so no read holds it beyond its line.
extern bool g_clipboardHeldOpen;
inline void ReleaseClipboardRead() {
    if (g_clipboardHeldOpen) Clipboard()->CloseRead();
}
