#pragma once
// Where the reader gets the files that #Include lines name. The running program gets
// them from its own archive (loader/script_source); tests give them from memory.
//
// Paths are resolved by the reader (loader/include_paths) in the path form of the
// system that packed the script, UTF-8; the source only looks them up.
#include <string>
#include <string_view>

class IncludeSource {
public:
    virtual ~IncludeSource() = default;

    // The script's own resolved path; empty when unknown (nothing can be included then).
    virtual std::string_view ScriptPath() = 0;

    enum class Kind { Missing, File, Folder };
    // What the resolved `path` names (compared as IncludePathKey does); for a file,
    // `bytes` receives its contents, valid for as long as the source lives.
    virtual Kind Find(std::string_view path, std::string_view& bytes) = 0;

    // How a resolved path is shown in error messages and A_LineFile.
    virtual std::wstring DisplayName(std::string_view path) = 0;
};
