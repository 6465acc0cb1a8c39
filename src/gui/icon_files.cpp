/*
 * Turns a file name into an icon or bitmap handle. Both loaders refuse a null or empty name, look
 * for a bare name on the system search path when it does not exist as given, and then let the
 * system extract or load the image. Null comes back when the attempts fail.
 */
#include "gui/icon_files.h"

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

// A bare file name ("shell32.dll") is looked for where programs are looked for.
std::wstring ResolvedPath(const wchar_t* file) {
    if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES) return file;
    if (wcschr(file, L'\\') || wcschr(file, L'/')) return file;
    wchar_t found[MAX_PATH] = {};
    if (SearchPathW(nullptr, file, nullptr, MAX_PATH, found, nullptr)) return found;
    return file;
}

}  // namespace

HICON LoadIconFromFile(const wchar_t* file, int number, int width, int height) {
    if (!file || !*file) return nullptr;
    const std::wstring path = ResolvedPath(file);
    // Callers count from 1 and the system from 0: 3 becomes index 2, while 1, 0 and negative
    // numbers become 0.
    const int index = number > 1 ? number - 1 : 0;
    HICON icon = nullptr;
    if (width > 0 && height > 0) {
        if (PrivateExtractIconsW(path.c_str(), index, width, height, &icon, nullptr, 1, LR_DEFAULTCOLOR) > 0 && icon)
            return icon;
        icon = nullptr;
    } else {
        HICON large = nullptr;
        if (ExtractIconExW(path.c_str(), index, &large, nullptr, 1) > 0 && large) return large;
    }
    // Loading the file itself gives no choice of icon, so only a request for the first one may
    // fall back to it.
    if (index == 0) {
        icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, width, height, LR_LOADFROMFILE));
        if (!icon)
            icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_CURSOR, width, height, LR_LOADFROMFILE));
    }
    return icon;
}

HBITMAP LoadBitmapFromFile(const wchar_t* file, int width, int height) {
    if (!file || !*file) return nullptr;
    const std::wstring path = ResolvedPath(file);
    return static_cast<HBITMAP>(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, width > 0 ? width : 0,
                                           height > 0 ? height : 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}
