/*
 * Turns a script's include lines into archive entries by walking them as they will be read at run
 * time. GatherIncludes hands the script to a Gatherer, whose Start fixes the starting folder and
 * whose Scan handles the lines in order and recurses into included files. Scan asks Look for each
 * target, which probes and reads a path once and stores its entry, while TakeInstalledFiles adds
 * FileInstall sources. The folder in force, dir_, is shared by all levels of the walk, so changing
 * the order of steps changes what later relative paths mean. Probe and OpenForReading hide the
 * differences between the two systems.
 */
#include "pack_includes.h"

#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "loader/include_paths.h"
#include "loader/include_scan.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

enum class Found { Missing, File, Folder };

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call measures and the second converts. The length is passed explicitly, so no
    // terminator is counted; text that cannot be converted gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Windows finds names without regard to case by itself.
Found Probe(const std::string& path, std::string& onDisk) {
    onDisk = path;
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Found::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Found::Folder : Found::File;
}

FILE* OpenForReading(const std::string& path) { return _wfopen(Wide(path).c_str(), L"rb"); }
#else
Found KindOf(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return Found::Missing;
    return S_ISDIR(info.st_mode) ? Found::Folder : Found::File;
}

// A script written for Windows names its files in any letter case; where the exact name
// is not there, each component is looked up without regard to ASCII case.
Found Probe(const std::string& path, std::string& onDisk) {
    // Set before any return, so the caller has a usable path even when the component walk is
    // skipped or fails.
    onDisk = path;
    Found kind = KindOf(path);
    if (kind != Found::Missing || path.empty() || path[0] != '/') return kind;
    std::string built;
    size_t i = 1;
    // For "/Lib/a.txt" the first pass takes "Lib" (1 to 4) and moves i to 5; the second finds no
    // slash, takes "a.txt" up to 10 and sets i to 11, which ends the loop. Doubled or trailing
    // slashes give empty components, which are skipped.
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(i, end - i);
        i = end + 1;
        if (component.empty()) continue;
        const std::string folder = built.empty() ? "/" : built;
        std::string match;
        // An exact match wins over one that differs in case, so "lib" is chosen over "Lib" when
        // both exist and the script says "lib".
        if (KindOf(built + "/" + component) != Found::Missing) {
            match = component;
        } else if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (strcasecmp(entry->d_name, component.c_str()) == 0) {
                    // Copied now because the entry's storage belongs to the directory stream that
                    // closedir releases.
                    match = entry->d_name;
                    break;
                }
            }
            closedir(dir);
        }
        if (match.empty()) return Found::Missing;
        built += "/" + match;
    }
    onDisk = built;
    return KindOf(built);
}

FILE* OpenForReading(const std::string& path) { return fopen(path.c_str(), "rb"); }
#endif

bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = OpenForReading(path);
    if (!file) return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before the stream is closed.
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

struct Probed {
    Found Kind = Found::Missing;
    std::string Text;  // a file's text as UTF-8, for scanning
};

class Gatherer {
public:
    Gatherer(bool legacy, IncludeGathering& out) : legacy_(legacy), out_(out) {}

    void Start(const std::string& scriptPath, const std::vector<uint8_t>& bytes) {
        dir_ = ParentOfPath(scriptPath);
        scriptDir_ = dir_;
        // Marks the script itself as taken, so a plain #Include of it is skipped while
        // #IncludeAgain still goes through.
        taken_.insert(IncludePathKey(scriptPath));
        Scan(IncludeTextAsUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())), 0);
    }

private:
    // The same walk the runtime's reader makes, so that the folder in force at each line
    // is the one the runtime will resolve it against.
    void Scan(const std::string& text, int depth) {
        TakeInstalledFiles(text);
        for (const IncludeLine& line : FindIncludeLines(text, legacy_)) {
            out_.HasIncludeLines = true;
            const IncludeParam param = ParseIncludeParam(line.Param);
            if (param.Path.empty()) continue;
            const std::string path = ResolveIncludePath(dir_, param.Path);
            const std::string key = IncludePathKey(path);
            // Looked up before the taken and depth checks, so a file beyond the depth limit is
            // still stored, though not scanned.
            const Probed& probed = Look(path, key);
            if (probed.Kind == Found::Folder) {
                dir_ = path;
                continue;
            }
            if (probed.Kind != Found::File) continue;
            // The insert runs for both kinds of line, so a file first reached through
            // #IncludeAgain is also skipped by a later #Include.
            if (!taken_.insert(key).second && !line.Again) continue;
            if (depth + 1 > MaxIncludeDepth) continue;
            // A file read again from the same folder leaves the same folder behind, so
            // its walk is done once; this also ends a file that takes itself in again.
            const std::pair<std::string, std::string> visit(key, dir_);
            if (auto done = walked_.find(visit); done != walked_.end()) {
                dir_ = done->second;
                continue;
            }
            if (!walking_.insert(visit).second) continue;
            // probed.Text stays valid while the recursion adds to probed_, because a std::map does
            // not move its elements.
            Scan(probed.Text, depth + 1);
            walking_.erase(visit);
            // Recorded after the scan, when dir_ is final: a file entered in /a that switches to
            // /b maps (key, /a) to /b. dir_ is not restored, so the including file carries on in
            // /b.
            walked_[visit] = dir_;
        }
    }

    // The files FileInstall lines name, stored under the name as written; a relative one
    // is found from the script's folder. A missing file is not stored: FileInstall then
    // fails when the script runs.
    void TakeInstalledFiles(const std::string& text) {
        for (const std::string& source : FindFileInstallSources(text, legacy_)) {
            const std::string entry = std::string(InstalledFileEntryPrefix) + source;
            // Marked before probing, so a source that turns out to be missing is not tried again
            // either.
            if (!installed_.insert(IncludePathKey(entry)).second) continue;
            std::string onDisk;
            if (Probe(ResolveIncludePath(scriptDir_, source), onDisk) != Found::File) continue;
            std::vector<uint8_t> bytes;
            if (ReadAll(onDisk, bytes)) out_.Entries.push_back({entry, std::move(bytes)});
        }
    }

    // Remembers missing paths too, and adds at most one entry per key, named by the first spelling
    // that reached it.
    const Probed& Look(const std::string& path, const std::string& key) {
        auto known = probed_.find(key);
        if (known != probed_.end()) return known->second;
        Probed& probed = probed_[key];
        std::string onDisk;
        probed.Kind = Probe(path, onDisk);
        if (probed.Kind == Found::Folder) {
            out_.Entries.push_back({std::string(IncludedFolderEntryPrefix) + path, {}});
        } else if (probed.Kind == Found::File) {
            std::vector<uint8_t> bytes;
            if (!ReadAll(onDisk, bytes)) {
                probed.Kind = Found::Missing;  // the runtime reports it as a file it cannot open
            } else {
                // The text must be made before the bytes are moved into the entry, which keeps
                // them unconverted.
                probed.Text = IncludeTextAsUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                out_.Entries.push_back({std::string(IncludedFileEntryPrefix) + path, std::move(bytes)});
            }
        }
        return probed;
    }

    bool legacy_;
    IncludeGathering& out_;
    std::string dir_;
    std::string scriptDir_;
    std::set<std::string> installed_;
    std::set<std::string> taken_;
    std::map<std::string, Probed> probed_;
    // Key and folder in force on entry, mapped to the folder left in force afterwards.
    std::map<std::pair<std::string, std::string>, std::string> walked_;
    // Visits still open on the call stack.
    std::set<std::pair<std::string, std::string>> walking_;
};

}  // namespace

IncludeGathering GatherIncludes(const std::string& scriptPath, const std::vector<uint8_t>& scriptBytes,
                                bool legacyDialect) {
    IncludeGathering out;
    Gatherer(legacyDialect, out).Start(scriptPath, scriptBytes);
    return out;
}

std::string AbsolutePath(const std::string& path) {
#ifdef _WIN32
    const std::wstring wide = Wide(path);
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return ResolveIncludePath("", path);
    // The measuring call counts the terminator and the second does not: for "C:\a" n is 5 and got
    // is 4, so the string is cut to 4.
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    full.resize(got < n ? got : 0);
    return ResolveIncludePath("", Utf8(full));
#else
    if (!path.empty() && path[0] == '/') return ResolveIncludePath("/", path);
    std::string cwd(4096, '\0');
    if (!getcwd(cwd.data(), cwd.size())) return ResolveIncludePath("", path);
    // Cuts the buffer back to the text before the terminator getcwd wrote.
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    return ResolveIncludePath(cwd, path);
#endif
}
