// Picture controls: the image they show comes from LoadImageFile and belongs to the control
// until it is replaced or the window is destroyed.
#include <windows.h>

#include <cwchar>
#include <string>

#include "gui/gui_windows.h"
#include "gui/image_file.h"

namespace {

// The "*w", "*h" and "*Icon" options that may stand before the file name; the rest is the file.
const wchar_t* PictureOptions(const wchar_t* text, int& width, int& height, int& iconNumber) {
    const wchar_t* p = text;
    for (;;) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (*p != L'*') return p;
        const wchar_t* end = p + 1;
        while (*end && *end != L' ' && *end != L'\t') ++end;
        if (!*end) return p;  // no file name follows: the text is the file name
        const wchar_t* o = p + 1;
        if (!_wcsnicmp(o, L"Icon", 4)) iconNumber = int(wcstol(o + 4, nullptr, 10));
        else if (*o == L'w' || *o == L'W') width = int(wcstol(o + 1, nullptr, 0));
        else if (*o == L'h' || *o == L'H') height = int(wcstol(o + 1, nullptr, 0));
        p = end;
    }
}

}  // namespace

SIZE GuiSetPicture(GuiControlRec& control, const wchar_t* text, int width, int height, int iconNumber) {
    const wchar_t* file = PictureOptions(text, width, height, iconNumber);
    ImageKind kind = ImageKind::Bitmap;
    HANDLE image = LoadImageFile(file, width, height, kind, iconNumber);
    const bool icon = kind != ImageKind::Bitmap;
    LONG style = GetWindowLongW(control.hwnd, GWL_STYLE) & ~LONG(SS_TYPEMASK);
    style |= icon ? SS_ICON : SS_BITMAP;
    SetWindowLongW(control.hwnd, GWL_STYLE, style);
    // The control hands back the image it showed before; the one it was given is ours to free.
    SendMessageW(control.hwnd, STM_SETIMAGE, icon ? IMAGE_ICON : IMAGE_BITMAP, LPARAM(image));
    GuiFreePicture(control);
    control.image = image;
    if (icon) control.flags |= GuiFlagIcon;
    else control.flags &= uint8_t(~GuiFlagIcon);
    SIZE size = ImageSize(image, kind);
    if (image) {
        SetWindowPos(control.hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(control.hwnd, nullptr, TRUE);
    }
    return size;
}

void GuiFreePicture(GuiControlRec& control) {
    if (!control.image) return;
    FreeImageHandle(control.image, (control.flags & GuiFlagIcon) ? ImageKind::Icon : ImageKind::Bitmap);
    control.image = nullptr;
}
