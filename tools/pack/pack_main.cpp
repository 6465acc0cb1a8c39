// zorbin-pack: joins a script with the runtime into one executable, and lists what a
// packed executable carries. The same source builds on Linux (for the build scripts)
// and on Windows (for users), where paths are UTF-16 so that any file name works.
//
//   zorbin-pack SCRIPT -o OUT [--runtime RUNTIME.exe] [--entry NAME] [--identity PATH]
//   zorbin-pack --list FILE
#include "loader/archive.h"
#include "loader/include_paths.h"
#include "pack_includes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>

namespace {

#ifdef _WIN32
using Path = std::wstring;
using ArgChar = wchar_t;
// Gives a literal the character type of Path, so the code below the platform section compiles
// unchanged for both systems.
#define PATH_TEXT(s) L##s

// Used for messages and for the names and paths that go into the archive. Text that cannot be
// converted comes back empty.
std::string PathToUtf8(const Path& path) {
    if (path.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, path.data(), int(path.size()), out.data(), n, nullptr, nullptr);
    return out;
}

FILE* OpenStream(const Path& path, const wchar_t* mode) { return _wfopen(path.c_str(), mode); }

// A console shows UTF-16 correctly only through WriteConsoleW; a redirected stream gets UTF-8.
void Print(FILE* stream, const std::string& utf8) {
    // Any stream other than stderr is treated as standard output.
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which is how a redirected stream is told from a
    // console. If the conversion to UTF-16 yields nothing, control also falls through to the plain
    // write below.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
        if (n > 0) {
            std::wstring wide(size_t(n), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
            // WriteConsoleW bypasses the C stream, so text still buffered there has to go out
            // first to keep the order.
            fflush(stream);
            DWORD written = 0;
            WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
            return;
        }
    }
    fwrite(utf8.data(), 1, utf8.size(), stream);
}

// Has to be called straight after the failing call, since another system call may replace the
// error code.
std::string LastErrorText() {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // The system allocated this buffer; it is copied so that LocalFree can release it at once.
    std::wstring wide = text ? text : L"";
    if (text) LocalFree(text);
    // System messages end in a full stop and a line break, which would look wrong inside a longer
    // message: "Access is denied.\r\n" becomes "Access is denied". When no text is left, the
    // number is given instead, as in "error 5".
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.'))
        wide.pop_back();
    return wide.empty() ? "error " + std::to_string(code) : PathToUtf8(wide);
}

// The result keeps its trailing separator, so a file name can be appended directly. An empty
// result means the folder could not be found.
Path ExecutableDirectory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        // A path that does not fit fills the whole buffer, so a count equal to the size means it
        // was cut. With MAX_PATH at 260, a return of 260 leads to a second try with 520.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);  // the path was cut off: try a larger buffer
    }
    const size_t slash = buffer.find_last_of(L"\\/");
    return slash == Path::npos ? Path() : buffer.substr(0, slash + 1);
}

// Replaces an existing target, as rename does on the other system, and returns after the move has
// been flushed to disk. The error text is set on failure alone.
bool MoveOver(const Path& from, const Path& to, std::string& error) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    error = LastErrorText();
    return false;
}

void RemoveFile(const Path& path) { DeleteFileW(path.c_str()); }

unsigned long ProcessId() { return GetCurrentProcessId(); }

#else
using Path = std::string;
using ArgChar = char;
#define PATH_TEXT(s) s

std::string PathToUtf8(const Path& path) { return path; }

FILE* OpenStream(const Path& path, const char* mode) { return fopen(path.c_str(), mode); }

void Print(FILE* stream, const std::string& utf8) { fwrite(utf8.data(), 1, utf8.size(), stream); }

Path ExecutableDirectory() {
    std::string buffer(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer is
    // treated as a failure and not as a path.
    if (n <= 0 || size_t(n) >= buffer.size()) return {};
    buffer.resize(size_t(n));
    const size_t slash = buffer.rfind('/');
    return slash == Path::npos ? Path() : buffer.substr(0, slash + 1);
}

bool MoveOver(const Path& from, const Path& to, std::string& error) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    error = strerror(errno);
    return false;
}

void RemoveFile(const Path& path) { remove(path.c_str()); }

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

// The command line was understood but the work could not be done.
constexpr int ExitFailure = 1;
// The command line itself cannot be acted on, which includes naming the script as the output.
constexpr int ExitUsage = 2;

void Fail(const std::string& message) { Print(stderr, "zorbin-pack: " + message + "\n"); }

std::string Quoted(const Path& path) { return "\"" + PathToUtf8(path) + "\""; }

// On failure `error` holds the reason and `bytes` may hold the part read so far, so callers must
// check the result before using it.
bool ReadWholeFile(const Path& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    FILE* file = OpenStream(path, PATH_TEXT("rb"));
    if (!file) {
        error = strerror(errno);
        return false;
    }
    uint8_t chunk[65536];
    size_t n;
    // Cleared so that a value left by an earlier call is not reported as the reason for a read
    // error.
    errno = 0;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = ferror(file) != 0;
    // Saved before fclose, which may change errno. If the read left it at 0, the message falls
    // back to "read error".
    const int readErrno = errno;
    fclose(file);
    if (failed) {
        error = readErrno ? strerror(readErrno) : "read error";
        return false;
    }
    return true;
}

// Writes beside the target and renames over it, so a failed pack leaves either the old
// file or none, never half an executable.
bool WriteFileAtomically(const Path& path, const std::vector<uint8_t>& bytes, std::string& error) {
    // Named per process: packers writing one output at once must not share a temporary.
    const std::string suffix = ".tmp" + std::to_string(ProcessId());
    // The suffix is plain ASCII, so copying it character by character also works for UTF-16 paths.
    // Process 1234 writing "out.exe" uses "out.exe.tmp1234"; staying in the same folder keeps the
    // rename on one volume.
    const Path temporary = path + Path(suffix.begin(), suffix.end());
    FILE* file = OpenStream(temporary, PATH_TEXT("wb"));
    if (!file) {
        error = "cannot create " + Quoted(temporary) + ": " + strerror(errno);
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The call stands before "&& ok" so that it runs even after a failed write; the same order
    // below makes sure the file is closed on every path. Buffered data can fail to reach the disk
    // this late, so both results count.
    ok = fflush(file) == 0 && ok;
    // Taken before fclose can overwrite it. If it is 0, the message uses the errno left after
    // closing.
    const int savedErrno = errno;
    ok = fclose(file) == 0 && ok;
    if (!ok) {
        error = "cannot write " + Quoted(temporary) + ": " + strerror(savedErrno ? savedErrno : errno);
        RemoveFile(temporary);
        return false;
    }
    std::string why;
    if (!MoveOver(temporary, path, why)) {
        error = "cannot replace " + Quoted(path) + ": " + why;
        // The old output is still in place at this point; the temporary is removed so that failed
        // runs do not pile up beside it.
        RemoveFile(temporary);
        return false;
    }
    return true;
}

void PrintUsage(FILE* stream) {
    Print(stream,
          "usage: zorbin-pack SCRIPT -o OUT [--runtime RUNTIME.exe] [--entry NAME] [--identity PATH]\n"
          "       zorbin-pack --list FILE\n"
          "Packs SCRIPT, and every file it takes in with #Include or #IncludeAgain, into a copy\n"
          "of the runtime (default: zorbin.exe beside zorbin-pack), replacing any script the\n"
          "runtime already carries. An OUT that already holds exactly the result is left alone.\n"
          "--entry stores the script under another name (the runtime looks for\n"
          "\">ZORBIN SCRIPT<\", then \">ZRB WITH ICON<\").\n"
          "--identity makes the program present itself as PATH instead of as the executable:\n"
          "its script folder, name and full path, and the title other copies find it by. Under\n"
          "Wine a Linux path is taken as the Windows path Wine gives it.\n"
          "--list prints the name and size of every entry of a packed file.\n");
}

// Writes the entries to standard output, with a tab between name and size in bytes, and problems
// to standard error, so the list can be piped. An archive without entries prints nothing and still
// counts as success.
int ListEntries(const Path& path) {
    std::vector<uint8_t> file;
    std::string error;
    if (!ReadWholeFile(path, file, error)) {
        Fail("cannot read " + Quoted(path) + ": " + error);
        return ExitFailure;
    }
    ArchiveView archive;
    switch (ArchiveOpen(file.data(), file.size(), archive)) {
        case ArchiveStatus::Ok: break;
        case ArchiveStatus::NoArchive:
            Fail(Quoted(path) + " carries no archive");
            return ExitFailure;
        case ArchiveStatus::Corrupted:
            Fail(Quoted(path) + " is not a Windows executable or its archive is damaged");
            return ExitFailure;
    }
    for (const ArchiveEntryRef& entry : archive.Entries)
        Print(stdout, std::string(entry.Name) + "\t" + std::to_string(entry.Bytes.size()) + "\n");
    return 0;
}

// Whether the program's name ends in ".pel": such a program reads its script in the
// ancestor dialect, which changes what a comment is.
bool NamesLegacyProgram(const std::string& name) {
    // Without this check size() - 4 would wrap around for a short name and substr would throw.
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // Lowers ASCII letters alone, independent of the locale, so "TOOL.PEL" gives the tail ".pel"
    // and matches.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return tail == ".pel";
}

// A file that is missing or cannot be read counts as different, which sends the caller on to write
// it.
bool SameAsFile(const Path& path, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> existing;
    std::string error;
    return ReadWholeFile(path, existing, error) && existing == bytes;
}

// Reads all inputs and builds the whole result in memory before the output is touched, so an error
// in the earlier steps leaves an existing output as it was. Returns the process exit code.
int Pack(const Path& scriptPath, const Path& outPath, Path runtimePath, const std::string& entryName,
         const std::string& identity) {
    if (runtimePath.empty()) {
        const Path directory = ExecutableDirectory();
        if (directory.empty()) {
            Fail("cannot find the packer's own directory; name the runtime with --runtime");
            return ExitFailure;
        }
        runtimePath = directory + PATH_TEXT("zorbin.exe");
    }
    // Renaming the output over the script would destroy the script.
    if (outPath == scriptPath) {
        Fail("the output " + Quoted(outPath) + " is the script itself");
        return ExitUsage;
    }

    std::vector<uint8_t> script, runtime;
    std::string error;
    if (!ReadWholeFile(scriptPath, script, error)) {
        Fail("cannot read the script " + Quoted(scriptPath) + ": " + error);
        return ExitFailure;
    }
    if (!ReadWholeFile(runtimePath, runtime, error)) {
        Fail("cannot read the runtime " + Quoted(runtimePath) + ": " + error);
        return ExitFailure;
    }
    // The call serves here as a check of the runtime; the offset it fills in is not used
    // afterwards.
    size_t imageEnd = 0;
    if (!FindPeImageEnd(runtime.data(), runtime.size(), imageEnd)) {
        Fail("the runtime " + Quoted(runtimePath) + " is not a Windows executable (or is truncated)");
        return ExitFailure;
    }

    // GatherIncludes needs an absolute path, because relative includes are resolved from the
    // script's folder.
    const std::string source = AbsolutePath(PathToUtf8(scriptPath));
    const std::string identityPath = identity.empty() ? std::string() : AbsolutePath(identity);
    // The identity decides the dialect when there is one, otherwise the output name does. With "-o
    // tool.exe --identity /x/tool.pel" the script is scanned as legacy; with "-o tool.pel
    // --identity /x/tool.exe" it is not.
    const bool legacy = NamesLegacyProgram(identity.empty() ? PathToUtf8(outPath) : identityPath);
    // Must come before the script's bytes are moved into their entry below, or there would be
    // nothing left to scan.
    IncludeGathering includes = GatherIncludes(source, script, legacy);

    std::vector<ArchiveEntry> entries;
    entries.push_back({entryName, std::move(script)});
    // Where the script lives is only stored when the runtime needs it to resolve #Include.
    if (includes.HasIncludeLines)
        entries.push_back({std::string(SourcePathEntryName), std::vector<uint8_t>(source.begin(), source.end())});
    for (ArchiveEntry& entry : includes.Entries) entries.push_back(std::move(entry));
    if (!identityPath.empty())
        entries.push_back({std::string(IdentityEntryName), std::vector<uint8_t>(identityPath.begin(), identityPath.end())});

    const std::vector<uint8_t> packed = ArchiveBuild(runtime.data(), runtime.size(), entries);
    // Included files are stored under a prefix plus their full path, so a deeply nested include
    // can exceed the limit as well as a long --entry name.
    if (packed.empty()) {
        Fail("cannot pack: an entry name is longer than " + std::to_string(ArchiveMaxNameBytes) + " bytes");
        return ExitFailure;
    }
    // Leaving an unchanged output alone keeps it valid for a copy that is running it.
    if (SameAsFile(outPath, packed)) return 0;
    if (!WriteFileAtomically(outPath, packed, error)) {
        Fail(error);
        return ExitFailure;
    }
    return 0;
}

// Options and the script may come in any order, and a repeated option keeps its last value.
// Nothing is read or written until the whole command line has been accepted.
int Run(int argc, ArgChar** argv) {
    Path script, out, runtime, list;
    std::string entryName(ScriptEntryName), identity;
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        const Path arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == PATH_TEXT("-h") || arg == PATH_TEXT("--help")) {
            // Acted on at once: arguments after it are not looked at, but a mistake before it has
            // already ended the run.
            PrintUsage(stdout);
            return 0;
        } else if (arg == PATH_TEXT("-o") || arg == PATH_TEXT("--runtime") || arg == PATH_TEXT("--entry") ||
                   arg == PATH_TEXT("--list") || arg == PATH_TEXT("--identity")) {
            if (!hasValue) {
                Fail(PathToUtf8(arg) + " needs a value");
                return ExitUsage;
            }
            // Takes the next argument whatever it looks like, so "-o -x" names an output called
            // "-x". Advancing i keeps the loop from reading the value as an argument of its own.
            const Path value = argv[++i];
            if (arg == PATH_TEXT("-o")) out = value;
            else if (arg == PATH_TEXT("--runtime")) runtime = value;
            else if (arg == PATH_TEXT("--entry")) entryName = PathToUtf8(value);
            else if (arg == PATH_TEXT("--identity")) identity = PathToUtf8(value);
            else {
                list = value;
                // Kept apart from the path so that an empty value still selects listing and does
                // not fall through to packing.
                listing = true;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not get here, being one character long; it is taken as the script's
            // name.
            Fail("unknown option " + PathToUtf8(arg));
            PrintUsage(stderr);
            return ExitUsage;
        } else if (script.empty()) {
            script = arg;
        } else {
            Fail("more than one script given: " + Quoted(script) + " and " + Quoted(arg));
            return ExitUsage;
        }
    }
    if (listing) {
        // --runtime, --entry and --identity are accepted beside --list but have no effect on it.
        if (!script.empty() || !out.empty()) {
            Fail("--list takes no script or -o");
            return ExitUsage;
        }
        return ListEntries(list);
    }
    if (script.empty() || out.empty()) {
        PrintUsage(stderr);
        return ExitUsage;
    }
    // An empty runtime path makes Pack look beside the packer's own executable.
    return Pack(script, out, runtime, entryName, identity);
}

}  // namespace

#ifdef _WIN32
// wmain receives the arguments as UTF-16, matching ArgChar, so file names outside the current code
// page arrive intact.
int wmain(int argc, wchar_t** argv) { return Run(argc, argv); }
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
