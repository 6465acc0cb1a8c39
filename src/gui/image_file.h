#pragma once
// Pictures from files for Picture controls and ImageSearch: bitmaps, icons and cursors
// through the system's image loader, icons inside executables and libraries, and other
// formats through the OLE picture loader or GDI+ (looked up at run time). Also the reading
// of a bitmap's pixels as 0x00RRGGBB values.
#include <windows.h>

#include <cstdint>
#include <vector>

enum class ImageKind : int { Bitmap = 0, Icon = 1, Cursor = 2 };

// A bitmap, icon or cursor handle (owned by the caller: DeleteObject, DestroyIcon or
// DestroyCursor by `kind`), or none. Width and height 0 mean the picture's own size; -1 for
// one of them keeps the aspect ratio from the other. `iconNumber` picks an icon group in an
// executable or library (0 or 1 the first, n the n-th, -n the group with resource id n).
HANDLE LoadImageFile(const wchar_t* file, int width, int height, ImageKind& kind, int iconNumber);

// Releases a handle that LoadImageFile returned.
void FreeImageHandle(HANDLE image, ImageKind kind);

// The bitmap's pixels, top row first, as 0x00RRGGBB, or false when its colour depth is below
// `minimumBits` or reading fails. 8-bit bitmaps come through the system palette; 16-bit ones
// set `is16Bit` (their low bits mean nothing).
bool GetPixelArray(HDC dc, HBITMAP bitmap, int& width, int& height, bool& is16Bit, int minimumBits,
                   std::vector<uint32_t>& pixels);

// The size of a bitmap, icon or cursor.
SIZE ImageSize(HANDLE image, ImageKind kind);
