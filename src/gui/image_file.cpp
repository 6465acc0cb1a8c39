// Pictures from files (see image_file.h).
#include "gui/image_file.h"

#include <ole2.h>
#include <olectl.h>
#include <shellapi.h>

#include <cwchar>
#include <cwctype>
#include <initializer_list>
#include <string>

namespace {

// The file's extension in lower case (empty when the last dot is in a folder name).
std::wstring Extension(const wchar_t* file) {
    const wchar_t* dot = wcsrchr(file, L'.');
    // A slash after the last dot means the dot belongs to a folder: "a.b\pic" gives an empty
    // extension.
    if (!dot || wcspbrk(dot, L"\\/")) return L"";
    std::wstring ext(dot + 1);
    for (wchar_t& c : ext) c = wchar_t(towlower(c));
    return ext;
}

// The comparison is exact, so list items must be in lower case to match what Extension returns.
bool OneOf(const std::wstring& ext, std::initializer_list<const wchar_t*> list) {
    for (const wchar_t* item : list)
        if (ext == item) return true;
    return false;
}

UINT ImageType(ImageKind kind) {
    return kind == ImageKind::Bitmap ? IMAGE_BITMAP : kind == ImageKind::Icon ? IMAGE_ICON : IMAGE_CURSOR;
}

// Filled by CollectGroup in enumeration order, so a name's position plus 1 is the icon number that
// selects it.
struct GroupList {
    std::vector<std::wstring> Names;  // "#id" for numbered groups
};

BOOL CALLBACK CollectGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR data) {
    auto& list = *reinterpret_cast<GroupList*>(data);
    // A numbered group arrives as a small integer inside the pointer and must not be read as text.
    // Group 101 is stored as "#101", a form FindResourceW accepts as a name.
    if (IS_INTRESOURCE(name)) list.Names.push_back(L"#" + std::to_wstring(uintptr_t(name)));
    else list.Names.emplace_back(name);
    return TRUE;
}

// The icon group picked by `number` from the icon groups of an executable or library, at
// the image that fits the size best.
HICON ExtractFromContainer(const wchar_t* file, int number, int width, int height) {
    // A single -1 takes the other side's value, so the icon is looked up as a square: -1 by 32
    // becomes 32 by 32.
    if (width == -1) width = height;
    if (height == -1) height = width;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    HICON icon = nullptr;
    // Mapped as data, so none of the file's code runs. Pointers to its resources end with
    // FreeLibrary, so the icon must be created before that call.
    if (HMODULE library = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        std::wstring groupName;
        // A negative number names the resource id directly: -5 looks for "#5" without any
        // enumeration.
        if (number < 0) {
            groupName = L"#" + std::to_wstring(-number);
        } else {
            GroupList groups;
            EnumResourceNamesW(library, RT_GROUP_ICON, CollectGroup, LONG_PTR(&groups));
            // 0 and 1 both pick the first group. A number past the end leaves groupName empty,
            // which skips the lookups below.
            const size_t pick = number > 0 ? size_t(number - 1) : 0;
            if (pick < groups.Names.size()) groupName = groups.Names[pick];
        }
        HRSRC group = groupName.empty() ? nullptr : FindResourceW(library, groupName.c_str(), RT_GROUP_ICON);
        HGLOBAL groupData = group ? LoadResource(library, group) : nullptr;
        // A group resource holds no pixels, only a directory of the same icon in several sizes.
        // The directory yields the id of the best fit, and the RT_ICON resource with that id holds
        // the image.
        if (void* directory = groupData ? LockResource(groupData) : nullptr) {
            const int id = LookupIconIdFromDirectoryEx(static_cast<PBYTE>(directory), TRUE, width, height, LR_DEFAULTCOLOR);
            HRSRC image = id ? FindResourceW(library, MAKEINTRESOURCEW(id), RT_ICON) : nullptr;
            HGLOBAL imageData = image ? LoadResource(library, image) : nullptr;
            if (void* bits = imageData ? LockResource(imageData) : nullptr)
                icon = CreateIconFromResourceEx(static_cast<PBYTE>(bits), SizeofResource(library, image), TRUE,
                                                0x00030000, width, height, LR_DEFAULTCOLOR);
        }
        FreeLibrary(library);
    }
    if (!icon) {
        // The system's simple extraction counts icons from 0 and takes negative numbers as
        // resource ids.
        const int index = number > 0 ? number - 1 : number < -1 ? number : 0;
        // An index of -1 would make ExtractIconW return the number of icons, so -1 was turned into
        // 0 above. A result of 1 is no handle either: it means the file is of the wrong type.
        HICON simple = ExtractIconW(GetModuleHandleW(nullptr), file, UINT(index));
        if (simple && simple != HICON(1)) icon = simple;
    }
    return icon;
}

// JPEG and GIF files (and anything else when GDI+ is missing): the whole file is read into
// memory and handed to the OLE picture loader; the bitmap is copied out before the picture
// object goes.
HANDLE LoadWithOle(const wchar_t* file, int width, int height, ImageKind& kind) {
    HANDLE result = nullptr;
    HANDLE handle = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const DWORD size = GetFileSize(handle, nullptr);
    // An empty file or a failed size query leaves memory null, and the steps below then fall
    // through to a null result. CreateStreamOnHGlobal needs a movable block.
    HGLOBAL memory = size && size != INVALID_FILE_SIZE ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    void* bytes = memory ? GlobalLock(memory) : nullptr;
    DWORD read = 0;
    // A short read counts as failure, so a partly filled block is not handed to the picture
    // loader.
    const bool complete = bytes && ReadFile(handle, bytes, size, &read, nullptr) && read == size;
    if (bytes) GlobalUnlock(memory);
    CloseHandle(handle);
    IStream* stream = nullptr;
    if (complete && SUCCEEDED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        memory = nullptr;  // the stream frees it
        IPicture* picture = nullptr;
        if (SUCCEEDED(OleLoadPicture(stream, LONG(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&picture)))) {
            SHORT type = PICTYPE_UNINITIALIZED;
            OLE_HANDLE pictureHandle = 0;
            picture->get_Type(&type);
            picture->get_Handle(&pictureHandle);
            // Type starts as uninitialized, so a failed query matches neither branch. Other
            // picture types, such as metafiles, also give null. Kind is set with the copy so that
            // the caller releases it with the right function.
            if (type == PICTYPE_BITMAP) {
                kind = ImageKind::Bitmap;
                result = CopyImage(HANDLE(uintptr_t(pictureHandle)), IMAGE_BITMAP, width > 0 ? width : 0,
                                   height > 0 ? height : 0, 0);
            } else if (type == PICTYPE_ICON) {
                kind = ImageKind::Icon;
                result = CopyImage(HANDLE(uintptr_t(pictureHandle)), IMAGE_ICON, width > 0 ? width : 0,
                                   height > 0 ? height : 0, 0);
            }
            picture->Release();
        }
        stream->Release();
    }
    // Still set only when no stream took the block over; otherwise releasing the stream has
    // already freed it.
    if (memory) GlobalFree(memory);
    return result;
}

// Gives null for a missing export, so the result must be tested before it is called.
template <class Function>
Function LookUp(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// GDI+ through its flat interface, loaded only for the call.
HANDLE LoadWithGdiPlus(const wchar_t* file, bool& available) {
    // Tells whether GDI+ could be started, not whether the file was loaded. LoadImageFile turns to
    // OLE only when this stays false, so a file that GDI+ rejects is not tried again.
    available = false;
    HMODULE library = LoadLibraryW(L"gdiplus");
    if (!library) return nullptr;
    // Passed straight to GdiplusStartup, so the order and types of the fields must match the
    // library's own structure.
    struct StartupInput {
        UINT32 Version;
        void* DebugCallback;
        BOOL SuppressBackgroundThread;
        BOOL SuppressExternalCodecs;
    };
    using Startup = int(WINAPI*)(ULONG_PTR*, const StartupInput*, void*);
    using Shutdown = void(WINAPI*)(ULONG_PTR);
    using FromFile = int(WINAPI*)(const wchar_t*, void**);
    using ToHbitmap = int(WINAPI*)(void*, HBITMAP*, DWORD);
    using Dispose = int(WINAPI*)(void*);
    auto startup = LookUp<Startup>(library, "GdiplusStartup");
    auto shutdown = LookUp<Shutdown>(library, "GdiplusShutdown");
    auto fromFile = LookUp<FromFile>(library, "GdipCreateBitmapFromFile");
    auto toHbitmap = LookUp<ToHbitmap>(library, "GdipCreateHBITMAPFromBitmap");
    auto dispose = LookUp<Dispose>(library, "GdipDisposeImage");
    HBITMAP bitmap = nullptr;
    ULONG_PTR token = 0;
    const StartupInput input = {1, nullptr, FALSE, FALSE};
    if (startup && shutdown && fromFile && toHbitmap && dispose && startup(&token, &input, nullptr) == 0) {
        available = true;
        void* image = nullptr;
        if (fromFile(file, &image) == 0 && image) {
            // Transparent parts become opaque black, as on a picture without an alpha channel.
            if (toHbitmap(image, &bitmap, 0xFF000000) != 0) bitmap = nullptr;
            dispose(image);
        }
        // The order matters: the image is disposed of before the shutdown, and the library is
        // unloaded last. The bitmap is an ordinary GDI object and outlives all three.
        shutdown(token);
    }
    FreeLibrary(library);
    return bitmap;
}

}  // namespace

SIZE ImageSize(HANDLE image, ImageKind kind) {
    SIZE size = {0, 0};
    if (!image) return size;
    if (kind == ImageKind::Bitmap) {
        BITMAP info = {};
        if (GetObjectW(image, sizeof info, &info)) size = {info.bmWidth, abs(info.bmHeight)};
        return size;
    }
    ICONINFO info = {};
    // GetIconInfo creates new bitmaps for its caller, so both are deleted below whichever one gave
    // the size. Without a colour bitmap, a 32 by 64 mask means a 32 by 32 icon. Cursors take this
    // path too.
    if (!GetIconInfo(HICON(image), &info)) return size;
    BITMAP bits = {};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bits, &bits)) {
        size = {bits.bmWidth, bits.bmHeight};
    } else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof bits, &bits)) {
        size = {bits.bmWidth, bits.bmHeight / 2};  // a monochrome icon's mask holds both halves
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return size;
}

void FreeImageHandle(HANDLE image, ImageKind kind) {
    if (!image) return;
    if (kind == ImageKind::Bitmap) DeleteObject(image);
    else if (kind == ImageKind::Icon) DestroyIcon(HICON(image));
    else DestroyCursor(HCURSOR(image));
}

// Chooses a loader by extension and icon number, then corrects the size of what it got. Kind may
// change as loaders are tried, so only its value on return is right for FreeImageHandle.
HANDLE LoadImageFile(const wchar_t* file, int width, int height, ImageKind& kind, int iconNumber) {
    kind = ImageKind::Bitmap;
    if (!file || !*file) return nullptr;
    const std::wstring ext = Extension(file);
    // Only one of the two given as -1, beside a real size, keeps the aspect ratio; any other
    // use of -1 means the picture's own size.
    bool aspectPending = false;
    // 100 by -1 waits for the picture's own size, while 0 by -1 and -1 by -1 both become 0 by 0.
    if ((width == -1) != (height == -1)) {
        if (width > 0 || height > 0) aspectPending = true;
        else width = height = 0;
    } else if (width == -1) {
        width = height = 0;
    }
    // The missing side can only be worked out from the picture's own size, so that is loaded
    // first.
    const int loadWidth = aspectPending ? 0 : width, loadHeight = aspectPending ? 0 : height;

    HANDLE image = nullptr;
    bool fromContainer = false;
    // An icon number other than 0 or 1 leads here whatever the extension. The sizes are passed
    // with any -1 still in them, since ExtractFromContainer deals with it.
    if (OneOf(ext, {L"exe", L"dll", L"icl", L"cpl", L"scr"}) || (iconNumber != 0 && iconNumber != 1)) {
        kind = ImageKind::Icon;
        image = ExtractFromContainer(file, iconNumber, width, height);
        fromContainer = true;
    } else {
        bool other = false;
        // Number 1 asks for an icon even if the extension says otherwise, so it is tested before
        // the extensions.
        if (iconNumber == 1 || ext == L"ico") kind = ImageKind::Icon;
        else if (ext == L"cur" || ext == L"ani") kind = ImageKind::Cursor;
        else if (ext == L"bmp") kind = ImageKind::Bitmap;
        else other = true;
        if (!other) {
            const UINT flags = LR_LOADFROMFILE | (kind == ImageKind::Bitmap ? LR_CREATEDIBSECTION : 0);
            image = LoadImageW(nullptr, file, ImageType(kind), loadWidth, loadHeight, flags);
            // Only number 1 can get this far, as other nonzero numbers went to the container
            // branch. It covers a file with icon resources but an unlisted extension.
            if (!image && iconNumber && GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES) {
                kind = ImageKind::Icon;
                image = ExtractFromContainer(file, iconNumber, width, height);
                fromContainer = true;
            }
        } else if (ext == L"jpg" || ext == L"jpeg" || ext == L"gif") {
            image = LoadWithOle(file, loadWidth, loadHeight, kind);
        } else {
            bool gdiPlus = false;
            // This loader takes no size and yields a bitmap, which is what kind already says; the
            // scaling at the end applies the requested size.
            image = LoadWithGdiPlus(file, gdiPlus);
            if (!gdiPlus) image = LoadWithOle(file, loadWidth, loadHeight, kind);
        }
    }
    if (!image) return nullptr;

    if (aspectPending) {
        const SIZE own = ImageSize(image, kind);
        if (own.cx > 0 && own.cy > 0) {
            // For a 200 by 75 picture at 50 by -1, the height is 75 * 50 / 200 = 18.75, and adding
            // 0.5 before the cut rounds it to 19.
            if (width == -1) width = int((double(own.cx) * height / own.cy) + 0.5);
            else height = int((double(own.cy) * width / own.cx) + 0.5);
        }
        if (kind != ImageKind::Bitmap && !fromContainer) {
            // Icons and cursors are loaded again at the final size, so the image that fits it best is used.
            HANDLE again = LoadImageW(nullptr, file, ImageType(kind), width, height, LR_LOADFROMFILE);
            // The old handle is freed only once its replacement exists, so a failed reload keeps
            // the first picture. The scaling below follows the same rule.
            if (again) {
                FreeImageHandle(image, kind);
                image = again;
            }
        }
    }
    // Fixes the size where a loader ignored it or chose another. A side that is not positive keeps
    // its present length: 64 by 0 on a 32 by 32 picture gives 64 by 32.
    if (width > 0 || height > 0) {
        const SIZE own = ImageSize(image, kind);
        if ((width > 0 && width != own.cx) || (height > 0 && height != own.cy)) {
            HANDLE scaled = CopyImage(image, ImageType(kind), width > 0 ? width : own.cx, height > 0 ? height : own.cy, 0);
            if (scaled) {
                FreeImageHandle(image, kind);
                image = scaled;
            }
        }
    }
    return image;
}

bool GetPixelArray(HDC dc, HBITMAP bitmap, int& width, int& height, bool& is16Bit, int minimumBits,
                   std::vector<uint32_t>& pixels) {
    is16Bit = false;
    BITMAP info = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return false;
    // A device-dependent bitmap reports the device's depth; ask the device when it says nothing.
    int bits = info.bmBitsPixel * info.bmPlanes;
    // Returns before width, height and pixels are written, so the caller must not use them after
    // false.
    if (bits < minimumBits) return false;
    if (bits == 16) is16Bit = true;
    width = info.bmWidth;
    height = abs(info.bmHeight);
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO request = {};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = width;
    request.bmiHeader.biHeight = -height;  // top row first
    request.bmiHeader.biPlanes = 1;
    // At 32 bits each pixel fills one uint32_t and rows need no padding, so pixel (x, y) is at y *
    // width + x: in a picture 100 wide, (5, 2) is element 205.
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    pixels.assign(size_t(width) * size_t(height), 0);
    // The result is the number of rows copied, so a partial read also fails and empties the array.
    // GetDIBits requires that the bitmap is not selected into a device context during the call.
    if (GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &request, DIB_RGB_COLORS) != height) {
        pixels.clear();
        return false;
    }
    return true;
}
