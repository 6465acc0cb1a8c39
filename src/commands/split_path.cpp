// SplitPath: a path or URL taken apart into name, directory, extension and drive.
#include "commands/text_commands.h"

namespace {

constexpr size_t npos = std::wstring_view::npos;

void SplitUrl(std::wstring_view text, size_t schemeEnd, PathParts& parts) {
    const size_t hostStart = schemeEnd + 3;
    size_t separator = text.find(L'/', hostStart);
    if (separator == npos) separator = text.find(L'\\', hostStart);
    if (separator == npos) {
        parts.Drive = text;
        parts.Dir = text;
        parts.FileName = text.substr(text.size());
        return;
    }
    parts.Drive = text.substr(0, separator);
    // A URL that ends right after the host's separator has no name, and the directory is stored
    // without that separator.
    if (separator + 1 >= text.size()) {
        parts.Dir = text.substr(0, separator);
        parts.FileName = text.substr(text.size());
        return;
    }
    size_t nameSeparator = text.rfind(L'/');
    // The last slash belongs to "://" only when the host was ended by a backslash, and then
    // there is a backslash after it.
    if (nameSeparator < hostStart) nameSeparator = text.rfind(L'\\');
    parts.Dir = text.substr(0, nameSeparator);
    parts.FileName = text.substr(nameSeparator + 1);
}

void SplitFilePath(std::wstring_view text, PathParts& parts) {
    const size_t start = text.find_first_not_of(L" \t");
    // A text of nothing but blanks and tabs becomes empty here, so the branches below leave every
    // part empty.
    text = text.substr(start == npos ? text.size() : start);
    if (text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\')
        parts.Drive = text.substr(0, text.find(L'\\', 2));
    else if (text.size() >= 2 && text[1] == L':')
        parts.Drive = text.substr(0, 2);
    else
        parts.Drive = text.substr(0, 0);

    // The separator itself goes to neither side: "C:\a.txt" gives the directory "C:" and the name
    // "a.txt".
    if (const size_t slash = text.rfind(L'\\'); slash != npos) {
        parts.Dir = text.substr(0, slash);
        parts.FileName = text.substr(slash + 1);
    } else if (const size_t colon = text.rfind(L':'); colon != npos) {
        // A drive-relative name: the colon stays with the directory ("C:").
        parts.Dir = text.substr(0, colon + 1);
        parts.FileName = text.substr(colon + 1);
    } else {
        parts.Dir = text.substr(0, 0);
        parts.FileName = text;
    }
}

}  // namespace

PathParts SplitPath(std::wstring_view path) {
    PathParts parts;
    if (const size_t scheme = path.find(L"://"); scheme != npos)
        SplitUrl(path, scheme, parts);
    else
        SplitFilePath(path, parts);
    // Only the name is searched, so a dot in a directory does not count, and the last dot wins:
    // "a.tar.gz" splits into "a.tar" and "gz".
    const size_t dot = parts.FileName.rfind(L'.');
    if (dot == npos) {
        parts.Extension = parts.FileName.substr(parts.FileName.size());
        parts.NameNoExt = parts.FileName;
    } else {
        parts.Extension = parts.FileName.substr(dot + 1);
        parts.NameNoExt = parts.FileName.substr(0, dot);
    }
    return parts;
}
