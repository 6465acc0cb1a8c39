#pragma once
// Paths of #Include files, shared by the packer and the runtime.
//
// The packer takes in every file a script includes, at pack time, and stores each one in
// the archive under the path it resolved, in the packer's own path space (a POSIX path
// when it ran on Linux, a Windows path when it ran on Windows). The runtime resolves each
// #Include line it reads with the same routines, so both sides arrive at the same name
// without the runtime ever touching the packer's file system. Everything here is plain
// text work on UTF-8; nothing looks at a disk.
#include <string>
#include <string_view>

// "/" or "\": the separator of the path space `absolutePath` belongs to. A path that
// starts with "/" is POSIX; anything else (a drive, a UNC share) is Windows.
char PathSeparatorOf(std::string_view absolutePath);

// `path` taken relative to the folder `base` unless it is absolute itself, then tidied:
// "/" and "\" both separate components, "." and empty components are dropped, ".."
// removes the component before it (never the root), and the result uses `base`'s
// separator without a trailing one. In POSIX space a path on drive Z: ("Z:\dir\file",
// how Windows programs under Wine see the root) is taken as the POSIX path "/dir/file".
// An empty `base` leaves a relative `path` relative.
std::string ResolveIncludePath(std::string_view base, std::string_view path);

// The folder part of a resolved path ("/a/b" for "/a/b/c"; the root stays the root).
std::string ParentOfPath(std::string_view path);

// Two resolved paths name the same file when their keys are equal: file names compare
// without regard to ASCII letter case, as on Windows, whose programs the scripts are.
std::string IncludePathKey(std::string_view path);

// The parameter of an #Include or #IncludeAgain line: "*i" followed by a blank, in any
// case, makes a missing file no error; the rest, without surrounding blanks, is the path.
struct IncludeParam {
    bool IgnoreMissing = false;
    std::string_view Path;
};
IncludeParam ParseIncludeParam(std::string_view param);

// Names of the archive entries that carry included files and folders: the prefix
// followed by the resolved path, in UTF-8.
inline constexpr std::string_view IncludedFileEntryPrefix = ">ZRB INCLUDE<";
inline constexpr std::string_view IncludedFolderEntryPrefix = ">ZRB INCLUDE DIR<";
// Files that FileInstall lines name: the prefix followed by the Source argument as the
// line writes it (UTF-8).
inline constexpr std::string_view InstalledFileEntryPrefix = ">ZRB FILE<";
// The script file's own resolved path: the folder #Include starts from, and a file that
// counts as included already.
inline constexpr std::string_view SourcePathEntryName = ">ZRB SOURCE<";
// The path the program presents as its own instead of the executable's (see the packer's
// --identity option).
inline constexpr std::string_view IdentityEntryName = ">ZRB IDENTITY<";

// Included files may nest this deep; one more is a load error, which is what a file that
// takes itself in again with #IncludeAgain comes to.
inline constexpr int MaxIncludeDepth = 100;
