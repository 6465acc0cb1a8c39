#pragma once
// Icons and bitmaps loaded from files for image lists, status bars and menus: icon number N
// of an icon, cursor, executable or library file (1 the first), or a bitmap file.
#include <windows.h>

// Icon `number` (0 and 1 both mean the first) of `file` at `width` by `height` (0: the
// file's own size); none when the file has no such icon. The caller owns the icon.
HICON LoadIconFromFile(const wchar_t* file, int number, int width, int height);
// A bitmap file at `width` by `height` (0: its own size); none when it is not one.
HBITMAP LoadBitmapFromFile(const wchar_t* file, int width, int height);
