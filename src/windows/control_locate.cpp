/*
 * Walks a window's descendants to pick a control, and manages memory inside another process.
 * LocateControl settles an empty name from the window itself, tries a name ending in a digit as
 * class plus ordinal, then compares control texts; the first step to succeed decides. ChildAtPoint
 * makes one pass, keeping the best rectangle so far. RemoteBuffer allocates in the process that
 * owns the control; if a step of its constructor fails, the address stays null and Write and Read
 * return false.
 */
#include "windows/control_locate.h"
#include "base/chars.h"

#include <cwchar>
#include <string>

#include "windows/command_support.h"
#include "windows/window_search.h"

namespace {


bool SameNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Numbers each class separately in the order DescendantsOf gives: children Edit, Button, Edit
// become Edit1, Button1, Edit2. A child that is not the one sought must still be counted, or later
// ordinals would shift.
HWND ByClassAndNumber(HWND window, std::wstring_view name) {
    std::vector<std::pair<std::wstring, int>> counts;
    for (HWND child : DescendantsOf(window)) {
        wchar_t cls[ClassNameChars + 1];
        const int length = GetClassNameW(child, cls, int(ClassNameChars + 1));
        const std::wstring className(cls, length > 0 ? size_t(length) : 0);
        int ordinal = 0;
        for (auto& count : counts)
            if (count.first == className) ordinal = ++count.second;
        if (!ordinal) counts.emplace_back(className, ordinal = 1);
        if (SameNoCase(className + std::to_wstring(ordinal), name)) return child;
    }
    return nullptr;
}

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

double DistanceToCentre(const RECT& rect, POINT point) {
    const double dx = (rect.left + rect.right) / 2.0 - point.x, dy = (rect.top + rect.bottom) / 2.0 - point.y;
    return dx * dx + dy * dy;
}

using AllocEx = LPVOID(WINAPI*)(HANDLE, LPVOID, SIZE_T, DWORD, DWORD);
using FreeEx = BOOL(WINAPI*)(HANDLE, LPVOID, SIZE_T, DWORD);

struct RemoteCalls {
    AllocEx Alloc = nullptr;
    FreeEx Free = nullptr;
};

const RemoteCalls& Remote() {
    static const RemoteCalls calls = [] {
        RemoteCalls found;
        if (HMODULE kernel = GetModuleHandleW(L"kernel32")) {
            found.Alloc = reinterpret_cast<AllocEx>(reinterpret_cast<void*>(GetProcAddress(kernel, "VirtualAllocEx")));
            found.Free = reinterpret_cast<FreeEx>(reinterpret_cast<void*>(GetProcAddress(kernel, "VirtualFreeEx")));
        }
        return found;
    }();
    return calls;
}

}  // namespace

HWND LocateControl(HWND window, std::wstring_view name, const ThreadState& settings) {
    if (!window) return nullptr;
    if (name.empty()) {
        if (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) return window;
        HWND deepest = window;
        while (HWND child = GetWindow(deepest, GW_CHILD)) deepest = child;
        return deepest;
    }
    // A control's text may end in a digit too, so a name such as Page2 that fits no class and
    // ordinal still goes on to the text search.
    if (name.back() >= L'0' && name.back() <= L'9')
        if (HWND found = ByClassAndNumber(window, name)) return found;
    std::wstring text;
    for (HWND child : DescendantsOf(window)) {
        const int length = GetWindowTextLengthW(child);
        text.assign(size_t(length > 0 ? (length < 32767 ? length : 32767) : 0) + 1, L'\0');
        text.resize(size_t(GetWindowTextW(child, text.data(), int(text.size()))));
        if (TitleMatches(text, name, settings)) return child;
    }
    return nullptr;
}

HWND ChildAtPoint(HWND window, POINT point) {
    HWND best = nullptr;
    RECT bestRect{};
    for (HWND child : DescendantsOf(window)) {
        if (!IsWindowVisible(child)) continue;
        RECT rect;
        if (!GetWindowRect(child, &rect) || !PtInRect(&rect, point)) continue;
        // A rectangle around the current best never replaces it, even with a nearer centre: at x
        // 90, a best of 0 to 100 is 40 from its centre and an outer one of 0 to 200 only 10, yet
        // the inner one stays. Of equal rectangles the later one wins.
        if (!best || Contains(bestRect, rect) ||
            (DistanceToCentre(rect, point) < DistanceToCentre(bestRect, point) && !Contains(rect, bestRect))) {
            best = child;
            bestRect = rect;
        }
    }
    return best;
}

RemoteBuffer::RemoteBuffer(HWND control, size_t bytes) {
    const RemoteCalls& calls = Remote();
    // Without the release function nothing is allocated, as it could not be given back.
    if (!calls.Alloc || !calls.Free) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(control, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION, FALSE,
                           pid);
    if (!process_) return;
    address_ = calls.Alloc(process_, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
}

RemoteBuffer::~RemoteBuffer() {
    // MEM_RELEASE requires a size of 0, and the release needs the process handle, so the handle is
    // closed last.
    if (address_) Remote().Free(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
}

bool RemoteBuffer::Write(size_t offset, const void* data, size_t bytes) {
    SIZE_T done = 0;
    // A partial transfer counts as failure.
    return address_ && WriteProcessMemory(process_, static_cast<char*>(address_) + offset, data, bytes, &done) &&
           done == bytes;
}

bool RemoteBuffer::Read(size_t offset, void* data, size_t bytes) {
    SIZE_T done = 0;
    return address_ && ReadProcessMemory(process_, static_cast<char*>(address_) + offset, data, bytes, &done) &&
           done == bytes;
}
