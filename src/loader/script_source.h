#pragma once
// Getting the script, the files it includes and the identity it presents out of the
// running executable's appended archive.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loader/archive.h"
#include "loader/include_source.h"

// The executable's archive, read once for loading.
class PackedScript : public IncludeSource {
public:
    // Reads the executable at `exePath` and finds the script entry in it. On failure
    // shows "EXE corrupted" or "Could not extract script from EXE." (titled with the
    // path) and returns false.
    bool Open(const wchar_t* exePath);
    std::string_view Text() const { return text_; }

    std::string_view ScriptPath() override;
    Kind Find(std::string_view path, std::string_view& bytes) override;
    std::wstring DisplayName(std::string_view path) override;

private:
    std::vector<uint8_t> fileBytes_;
    ArchiveView archive_;
    std::string_view text_;
};

// The path the executable at `exePath` presents as its own, in Windows form, when its
// archive carries one (the packer's --identity); empty otherwise. Shows nothing on
// failure: loading reports a damaged executable.
std::wstring PackedIdentityPath(const wchar_t* exePath);

// A path in the form the packer stored it, as Windows sees it: a POSIX path (packed on
// Linux) becomes the name Wine gives that file when running under Wine.
std::wstring PackedPathForWindows(std::string_view path);

// The bytes of the entry `name` of the archive appended to the executable at `exePath`,
// read afresh (FileInstall). NoArchive also stands for an archive without that entry;
// Corrupted for an executable that cannot be read or whose archive is damaged.
ArchiveStatus ReadPackedEntry(const wchar_t* exePath, std::string_view name, std::vector<uint8_t>& bytes);
