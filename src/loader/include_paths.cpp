/*
 * Works out which file an include line means, purely by handling text and without asking the file
 * system. Split cuts a path into root and components, dropping "." and resolving "..", and Join
 * writes it back in one normal form; the resolving and parent functions are built on this pair.
 * The separator, taken from the base path, selects POSIX or Windows rules. ParseIncludeParam comes
 * first for an include line, its path then goes through ResolveIncludePath, and IncludePathKey
 * turns the result into the form used to recognise a file seen before.
 */
#include "loader/include_paths.h"
#include "base/chars.h"

#include <vector>

namespace {

// Both characters separate under either set of rules, so a script may write its paths in either
// style.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool HasDrive(std::string_view s) { return s.size() >= 2 && IsAsciiLetter(s[0]) && s[1] == ':'; }

// A path cut into its root and its components.
struct PathParts {
    std::string Root;  // "" (POSIX root, or none when relative), "C:", or "\\server\share"
    bool Absolute = false;
    std::vector<std::string_view> Components;
};

// "a/./b//../c" ends as "a" and "c": the "." and the empty piece are skipped, and ".." removes
// "b". An absolute path has to be marked as such beforehand, since that decides what a leading
// ".." does.
void AddComponents(std::string_view rest, PathParts& parts) {
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsSeparator(rest[i])) ++i;
        size_t end = i;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::string_view part = rest.substr(i, end - i);
        i = end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Above the root there is nothing; a relative path keeps its leading "..".
            if (!parts.Components.empty() && parts.Components.back() != "..") parts.Components.pop_back();
            else if (!parts.Absolute) parts.Components.push_back(part);
            continue;
        }
        parts.Components.push_back(part);
    }
}

// `s` must outlive the result (the components point into it).
PathParts Split(std::string_view s, char separator) {
    PathParts parts;
    if (separator == '/') {
        // Under POSIX rules drive Z: stands for the root, so "Z:\home\a" becomes "/home/a". Other
        // drives keep their letter as the root.
        if (HasDrive(s) && (s[0] == 'Z' || s[0] == 'z')) {
            parts.Absolute = true;
            s.remove_prefix(2);
        } else if (HasDrive(s)) {
            parts.Root = std::string(s.substr(0, 2));
            parts.Absolute = true;
            s.remove_prefix(2);
        } else if (!s.empty() && IsSeparator(s[0])) {
            parts.Absolute = true;
        }
    } else if (s.size() >= 2 && IsSeparator(s[0]) && IsSeparator(s[1])) {
        // "\\server\share" is the root of a UNC path.
        size_t i = 2, shareEnd = 2;
        // Passes over two names, server and share. In "\\srv\pub\a" shareEnd becomes 9, which
        // leaves "\a" for the components.
        for (int field = 0; field < 2; ++field) {
            while (i < s.size() && IsSeparator(s[i])) ++i;
            while (i < s.size() && !IsSeparator(s[i])) ++i;
            shareEnd = i;
        }
        parts.Root = "\\\\";
        PathParts root;
        // Sent through the same cutting, so "//srv/pub" gives the same root as "\\srv\pub".
        // Because these names go into Root and not into Components, ".." cannot climb above the
        // share.
        AddComponents(s.substr(2, shareEnd - 2), root);
        for (size_t k = 0; k < root.Components.size(); ++k) {
            if (k) parts.Root += '\\';
            parts.Root += root.Components[k];
        }
        parts.Absolute = true;
        s.remove_prefix(shareEnd);
    } else if (HasDrive(s)) {
        parts.Root = std::string(s.substr(0, 2));
        parts.Absolute = true;
        s.remove_prefix(2);
    } else if (!s.empty() && IsSeparator(s[0])) {
        parts.Absolute = true;  // on the drive or share of whatever it is resolved against
    }
    AddComponents(s, parts);
    return parts;
}

std::string Join(const PathParts& parts, char separator) {
    std::string out = parts.Root;
    const bool unc = out.size() > 2 && out[0] == '\\' && out[1] == '\\';
    // A bare share stays "\\srv\pub" with no separator at its end, while a bare drive becomes
    // "C:\" and the POSIX root "/".
    if (parts.Absolute && (!unc || !parts.Components.empty())) out += separator;
    for (size_t i = 0; i < parts.Components.size(); ++i) {
        if (i) out += separator;
        out += parts.Components[i];
    }
    return out;
}

}  // namespace

// Only a leading "/" selects POSIX rules; an empty path gets the backslash.
char PathSeparatorOf(std::string_view absolutePath) {
    return !absolutePath.empty() && absolutePath[0] == '/' ? '/' : '\\';
}

std::string ResolveIncludePath(std::string_view base, std::string_view path) {
    // The base decides, whatever style the include line uses; the path itself is asked only when
    // there is no base.
    const char separator = PathSeparatorOf(base.empty() ? path : base);
    PathParts own = Split(path, separator);
    if (own.Absolute) {
        // "\dir\file" on Windows is on the drive (or share) of the base.
        if (separator == '\\' && own.Root.empty() && !base.empty()) own.Root = Split(base, separator).Root;
        return Join(own, separator);
    }
    if (base.empty()) return Join(own, separator);
    // Put together before the split, so that ".." in the path can climb the folders of the base:
    // "/a/b" and "../c" give "/a/c".
    std::string combined(base);
    combined += separator;
    combined += path;
    return Join(Split(combined, separator), separator);
}

std::string ParentOfPath(std::string_view path) {
    const char separator = PathSeparatorOf(path);
    PathParts parts = Split(path, separator);
    // A root has no component to remove and is its own parent.
    if (!parts.Components.empty()) parts.Components.pop_back();
    return Join(parts, separator);
}

// For comparing only. Paths that differ just in ASCII case or in the kind of slash get the same
// key; bytes of other UTF-8 characters are left alone.
std::string IncludePathKey(std::string_view path) {
    std::string key(path);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        else if (c == '\\') c = '/';
    }
    return key;
}

IncludeParam ParseIncludeParam(std::string_view param) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
        while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
        return s;
    };
    IncludeParam out;
    std::string_view s = trim(param);
    // "*i" needs a blank or the end after it, so "*ifoo" is an ordinary path. "*i lib" sets the
    // flag and leaves "lib".
    if (s.size() >= 2 && s[0] == '*' && (s[1] == 'i' || s[1] == 'I') && (s.size() == 2 || IsBlank(s[2]))) {
        out.IgnoreMissing = true;
        s = trim(s.substr(2));
    }
    // May be empty; the caller has to check for that.
    out.Path = s;
    return out;
}
