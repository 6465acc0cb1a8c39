// URLDownloadToFile through the system's internet library. The transfer runs on a worker
// thread of its own while the script's thread waits in the message pump, so that hotkeys
// and timers keep running however long the server takes to answer (a read of the library
// blocks until data comes). The data goes into a temporary file beside the target, which
// replaces the target only when the whole resource has arrived: a failed download neither
// leaves half a file under the target's name nor destroys the file that was there.
#include "commands/command_routines.h"

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/exit.h"
#include "events/wait_condition.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"

namespace {

using InternetOpenFn = HINTERNET(WINAPI*)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD);
using InternetOpenUrlFn = HINTERNET(WINAPI*)(HINTERNET, LPCWSTR, LPCWSTR, DWORD, DWORD, DWORD_PTR);
using InternetReadFileFn = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD);
using InternetCloseHandleFn = BOOL(WINAPI*)(HINTERNET);
using HttpQueryInfoFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD);

// The library is loaded for each download and freed after it; a missing function is an
// ordinary failure. The HTTP query is optional: without it the status is not checked.
struct InternetLibrary {
    HMODULE Module = nullptr;
    InternetOpenFn Open = nullptr;
    InternetOpenUrlFn OpenUrl = nullptr;
    InternetReadFileFn Read = nullptr;
    InternetCloseHandleFn Close = nullptr;
    HttpQueryInfoFn QueryInfo = nullptr;

    InternetLibrary() {
        Module = LoadLibraryW(L"wininet");
        if (!Module) return;
        Open = Function<InternetOpenFn>("InternetOpenW");
        OpenUrl = Function<InternetOpenUrlFn>("InternetOpenUrlW");
        Read = Function<InternetReadFileFn>("InternetReadFile");
        Close = Function<InternetCloseHandleFn>("InternetCloseHandle");
        QueryInfo = Function<HttpQueryInfoFn>("HttpQueryInfoW");
    }
    ~InternetLibrary() {
        if (Module) FreeLibrary(Module);
    }
    bool Complete() const { return Open && OpenUrl && Read && Close; }

    template <typename Fn>
    Fn Function(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(Module, name)));
    }
};

struct InternetHandle {
    const InternetLibrary& Library;
    HINTERNET Handle = nullptr;
    ~InternetHandle() {
        if (Handle) Library.Close(Handle);
    }
};

// What the worker needs, copied out of the argument slots (a thread that runs during the
// wait expands lines of its own), and what it reports back.
struct DownloadJob {
    std::wstring Url;
    std::wstring Target;
    DWORD OpenFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    bool Succeeded = false;
    std::atomic<bool> Done{false};
};

// The leading "*flags " option, then the address.
void ParseUrlOptions(std::wstring_view text, DownloadJob& job) {
    auto skipBlanks = [&text] {
        while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
    };
    skipBlanks();
    if (!text.empty() && text.front() == L'*') {
        text.remove_prefix(1);
        job.OpenFlags = DWORD(TextToInteger(text));
        while (!text.empty() && text.front() != L' ' && text.front() != L'\t') text.remove_prefix(1);
        skipBlanks();
    }
    job.Url.assign(text);
}

bool IsHttp(const std::wstring& url) { return !url.empty() && (url[0] | 0x20) == L'h'; }

// An HTTP error status (a missing page, a server error) is a failed download, not a file
// holding the server's error page. Also gives the announced length, or -1.
bool HttpAnswerUsable(const InternetLibrary& library, HINTERNET request, int64_t& announcedLength) {
    announcedLength = -1;
    if (!library.QueryInfo) return true;
    DWORD status = 0, size = sizeof(status);
    if (library.QueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
        status >= 400)
        return false;
    wchar_t length[32];
    size = sizeof(length);
    if (library.QueryInfo(request, HTTP_QUERY_CONTENT_LENGTH, length, &size, nullptr))
        announcedLength = TextToInteger(length);
    return true;
}

// The temporary files being written. When the program ends during a download (a thread
// that ran meanwhile called ExitApp), the end of the process deletes them: they are open
// with delete sharing, so each goes when the worker's handle is closed with the process.
struct Temporaries {
    CRITICAL_SECTION Lock;
    std::vector<std::wstring> Names;
    bool Ending = false;
    Temporaries() { InitializeCriticalSection(&Lock); }
};

Temporaries& PendingTemporaries() {
    static Temporaries pending;
    return pending;
}

void DeletePendingTemporaries(int) {
    Temporaries& pending = PendingTemporaries();
    EnterCriticalSection(&pending.Lock);
    pending.Ending = true;
    for (const std::wstring& name : pending.Names) DeleteFileW(name.c_str());
    LeaveCriticalSection(&pending.Lock);
}

// Made on the script's thread before the first download starts.
void PrepareTemporaries() {
    static const bool registered = [] {
        (void)PendingTemporaries();
        AddEndProcessStep(DeletePendingTemporaries);
        return true;
    }();
    (void)registered;
}

// A file of a unique name in the target's folder, so that the final rename stays on one
// volume, opened for writing and listed as pending.
HANDLE CreateTemporaryBeside(const std::wstring& target, std::wstring& temporary) {
    wchar_t full[MAX_PATH + 1];
    wchar_t* namePart = nullptr;
    const DWORD length = GetFullPathNameW(target.c_str(), MAX_PATH + 1, full, &namePart);
    if (!length || length > MAX_PATH || !namePart) return INVALID_HANDLE_VALUE;
    const std::wstring folder(full, size_t(namePart - full));
    Temporaries& pending = PendingTemporaries();
    EnterCriticalSection(&pending.Lock);
    wchar_t made[MAX_PATH + 1];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!pending.Ending && GetTempFileNameW(folder.c_str(), L"zrb", 0, made)) {
        temporary = made;
        file = CreateFileW(made, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) DeleteFileW(made);
        else pending.Names.push_back(temporary);
    }
    LeaveCriticalSection(&pending.Lock);
    return file;
}

// The temporary file is gone (renamed over the target, or deleted): no longer pending.
void ForgetTemporary(const std::wstring& temporary) {
    Temporaries& pending = PendingTemporaries();
    EnterCriticalSection(&pending.Lock);
    for (size_t i = 0; i < pending.Names.size(); ++i)
        if (pending.Names[i] == temporary) {
            pending.Names.erase(pending.Names.begin() + ptrdiff_t(i));
            break;
        }
    LeaveCriticalSection(&pending.Lock);
}

bool Transfer(DownloadJob& job) {
    const InternetLibrary library;
    if (!library.Complete()) return false;
    InternetHandle root{library, library.Open(L"Zorbin", INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY, nullptr, nullptr, 0)};
    if (!root.Handle) return false;
    InternetHandle request{library, library.OpenUrl(root.Handle, job.Url.c_str(), nullptr, 0, job.OpenFlags, 0)};
    if (!request.Handle) return false;
    int64_t announced = -1;
    if (IsHttp(job.Url) && !HttpAnswerUsable(library, request.Handle, announced)) return false;
    std::wstring temporary;
    HANDLE file = CreateTemporaryBeside(job.Target, temporary);
    if (file == INVALID_HANDLE_VALUE) return false;
    char chunk[1024];
    DWORD got = 0;
    int64_t total = 0;
    bool readOk = false, written = true;
    while ((readOk = library.Read(request.Handle, chunk, sizeof(chunk), &got) != FALSE) && got > 0) {
        DWORD wrote = 0;
        if (!WriteFile(file, chunk, got, &wrote, nullptr) || wrote != got) {
            written = false;
            break;
        }
        total += got;
    }
    // A connection that ends before the announced length is a broken transfer, not the end.
    const bool complete = readOk && written && (announced < 0 || total >= announced);
    const bool closed = CloseHandle(file) != FALSE;
    const bool moved = complete && closed &&
                       MoveFileExW(temporary.c_str(), job.Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!moved) DeleteFileW(temporary.c_str());
    ForgetTemporary(temporary);
    return moved;
}

DWORD WINAPI DownloadWorker(LPVOID parameter) {
    DownloadJob& job = *static_cast<DownloadJob*>(parameter);
    job.Succeeded = Transfer(job);
    job.Done.store(true, std::memory_order_release);
    return 0;
}

}  // namespace

ExecResult URLDownloadToFileCommand(ScriptLine* line) {
    DownloadJob job;
    ParseUrlOptions({ArgText(0), ArgLength(line, 0)}, job);
    job.Target.assign(ArgText(1), ArgLength(line, 1));
    SetErrorLevel(true);
    PrepareTemporaries();
    HANDLE worker = CreateThread(nullptr, 0, DownloadWorker, &job, 0, nullptr);
    if (!worker) return ExecResult::Ok;
    (void)WaitForCondition([&job] { return job.Done.load(std::memory_order_acquire); }, -1, line);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    SetErrorLevel(!job.Succeeded);
    return ExecResult::Ok;
}
