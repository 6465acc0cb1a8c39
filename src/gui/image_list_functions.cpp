// IL_Create, IL_Destroy and IL_Add: image lists for list views and tree views.
#include <windows.h>

#include <commctrl.h>

#include "expr/token_helpers.h"
#include "gui/icon_files.h"
#include "gui/list_functions.h"
#include "gui/list_views.h"

namespace {

// The number a script passes is only cast here, so callers test the handle with IsScriptImageList
// before giving it to an ImageList_ routine.
HIMAGELIST ListParam(ExprToken* params[], int index) {
    return HIMAGELIST(uintptr_t(TokenToInteger(*params[index])));
}

// A mask colour written RRGGBB (with or without "0x"), in the system's blue-green-red order.
COLORREF MaskColor(ExprToken& token) {
    wchar_t number[NumberTextChars];
    const wchar_t* text = TokenText(token, number);
    // Base 16 accepts the optional "0x", and text that is not hexadecimal gives 0, black. "FF8000"
    // becomes 0xFF8000, then RGB(255, 128, 0), which is stored as 0x0080FF.
    const uint32_t rgb = uint32_t(wcstoul(text, nullptr, 16));
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

void BuiltInIlCreate(ExprToken& result, ExprToken* params[], int paramCount) {
    const int64_t initial = paramCount >= 1 ? TokenToInteger(*params[0]) : 2;
    const int64_t grow = paramCount >= 2 ? TokenToInteger(*params[1]) : 5;
    const bool large = paramCount >= 3 && TokenToInteger(*params[2]) != 0;
    const int cx = GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON);
    const int cy = GetSystemMetrics(large ? SM_CYICON : SM_CYSMICON);
    // Works on the 64-bit value before it is narrowed to int: 0 becomes 1 and 70000 becomes 65535.
    const auto clamp = [](int64_t value) { return value < 1 ? 1 : value > 0xFFFF ? 0xFFFF : int(value); };
    HIMAGELIST list = ImageList_Create(cx, cy, ILC_MASK | ILC_COLOR32, clamp(initial), clamp(grow));
    if (list) RegisterScriptImageList(list, true);
    ResultInteger(result, int64_t(uintptr_t(list)));
}

void BuiltInIlDestroy(ExprToken& result, ExprToken* params[], int) {
    HIMAGELIST list = ListParam(params, 0);
    ResultInteger(result, 0);
    if (!IsScriptImageList(list)) return;
    // Unregistered before it is destroyed, so the handle no longer passes IsScriptImageList and a
    // second IL_Destroy of it gives 0.
    RegisterScriptImageList(list, false);
    ResultInteger(result, ImageList_Destroy(list) ? 1 : 0);
}

void BuiltInIlAdd(ExprToken& result, ExprToken* params[], int paramCount) {
    ResultInteger(result, 0);
    HIMAGELIST list = ListParam(params, 0);
    if (!IsScriptImageList(list)) return;
    wchar_t number[NumberTextChars];
    const wchar_t* file = TokenText(*params[1], number);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    int added = -1;
    if (paramCount >= 4) {
        // A bitmap with a mask colour, at the list's size or its own.
        const COLORREF mask = MaskColor(*params[2]);
        const bool resize = TokenToInteger(*params[3]) != 0;
        if (HBITMAP bitmap = LoadBitmapFromFile(file, resize ? cx : 0, resize ? cy : 0)) {
            added = ImageList_AddMasked(list, bitmap, mask);
            // The image list keeps its own copy of the pixels, so the bitmap is released even when
            // it was added.
            DeleteObject(bitmap);
        }
    } else {
        // The file is tried as an icon first and as a bitmap only when that fails, so the third
        // parameter is an icon number in one case and a mask colour in the other.
        const int iconNumber = paramCount >= 3 ? int(TokenToInteger(*params[2])) : 0;
        if (HICON icon = LoadIconFromFile(file, iconNumber, cx, cy)) {
            added = ImageList_AddIcon(list, icon);
            DestroyIcon(icon);
        } else if (HBITMAP bitmap = LoadBitmapFromFile(file, cx, cy)) {
            const COLORREF mask = paramCount >= 3 ? MaskColor(*params[2]) : RGB(0, 0, 0);
            added = ImageList_AddMasked(list, bitmap, mask);
            DeleteObject(bitmap);
        }
    }
    // Scripts count images from 1: index 0 gives 1, and -1, kept when nothing loaded, gives 0.
    ResultInteger(result, added >= 0 ? added + 1 : 0);
}
