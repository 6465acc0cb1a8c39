#pragma once
// Finding a control inside a window: by its ClassAndNumber name (Edit2), by its text, or,
// for clicks, by a point.
#include <windows.h>

#include <string_view>

struct ThreadState;

// The control `name` selects in `window`: empty, the window itself when it is a child
// window, else its deepest first child; a name ending in a digit, the control whose class
// and ordinal it spells (any case); otherwise the first descendant whose text matches the
// name by the thread's title-match mode. None when there is none.
HWND LocateControl(HWND window, std::wstring_view name, const ThreadState& settings);

// The best visible descendant at a screen point: a smaller one inside another wins, and of
// overlapping ones the one whose centre is nearer. None when no descendant is there.
HWND ChildAtPoint(HWND window, POINT screenPoint);

// Memory in another process for the replies of controls that write into a buffer the
// sender gives (list views, status bars). Freed by the destructor.
class RemoteBuffer {
public:
    RemoteBuffer(HWND control, size_t bytes);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    bool Valid() const { return address_ != nullptr; }
    void* Address() const { return address_; }
    bool Write(size_t offset, const void* data, size_t bytes);
    bool Read(size_t offset, void* data, size_t bytes);

private:
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
};
