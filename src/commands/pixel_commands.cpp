// PixelGetColor, PixelSearch and ImageSearch: reading the screen through its device context.
// Nothing is kept between calls; every context, bitmap and array is released on every path.
#include <windows.h>

#include <shlwapi.h>

#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "base/parse_color.h"
#include "commands/command_routines.h"
#include "commands/pixel_match.h"
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "gui/image_file.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

constexpr uint8_t PixelRelativeToScreen = 1;  // CoordMode Pixel
constexpr uint32_t SixteenBitMask = 0xF8F8F8;  // what a 16-bit display keeps of each channel

// A case-insensitive substring test, so options may come in any order and with any separator.
bool HasWord(const wchar_t* options, const wchar_t* word) { return StrStrIW(options, word) != nullptr; }

// Converts between 0xRRGGBB and the 0xBBGGRR order of COLORREF; applying it twice restores the
// colour. 0x112233 becomes 0x332211, and anything in the top byte is dropped.
uint32_t SwapRedBlue(uint32_t color) { return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF); }

// Where the thread's pixel coordinates start: the screen, or the active window's top left.
// False when the active window's rectangle cannot be read.
bool PixelOrigin(POINT& origin) {
    // Set before the first return so that screen mode yields an offset of zero.
    origin = {0, 0};
    if (CurrentThread().CoordModeBits & PixelRelativeToScreen) return true;
    RECT rect;
    HWND active = GetForegroundWindow();
    if (!active || !GetWindowRect(active, &rect)) return false;
    origin = {rect.left, rect.top};
    return true;
}

void EmptyOutput(ScriptVar* var) {
    if (var) (void)var->AssignText();
}

// `rgb` is 0xRRGGBB. Unless `wantRgb` is set the text has red and blue exchanged: 0xFF8000 is
// stored as "0x0080FF". ErrorLevel is updated even when there is no output variable.
ExecResult StoreColor(ScriptVar* var, uint32_t rgb, bool wantRgb) {
    wchar_t text[16];
    swprintf(text, 16, L"0x%06X", wantRgb ? rgb : SwapRedBlue(rgb));
    if (var) ZRB_TRY(var->AssignText(text));
    SetErrorLevel(false);
    return ExecResult::Ok;
}

// The screen rectangle (inclusive corners, in screen coordinates) copied into memory and read.
bool CaptureScreen(int left, int top, int right, int bottom, std::vector<uint32_t>& pixels, int& width, int& height,
                   bool& is16Bit) {
    // Both corners belong to the area, hence the added one: left 10 and right 10 give a width of
    // 1.
    width = right - left + 1;
    height = bottom - top + 1;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    bool ok = false;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // CAPTUREBLT brings layered windows into the copy as well.
        const bool copied = BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY | CAPTUREBLT) != 0;
        SelectObject(memory, old);  // a bitmap must not be selected while its bits are read
        int w = 0, h = 0;
        ok = copied && GetPixelArray(screen, bitmap, w, h, is16Bit, 8, pixels);
        // The display's depth decides too, so callers mask colours even if the bitmap read did not
        // report 16 bits.
        if (GetDeviceCaps(screen, BITSPIXEL) == 16) is16Bit = true;
        DeleteObject(bitmap);
    }
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

// The corners are relative to the thread's pixel origin when the caller fills them; RunPixelSearch
// turns its own copy into screen coordinates.
struct SearchRequest {
    ScriptVar* OutX = nullptr;
    ScriptVar* OutY = nullptr;
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    uint32_t Color = 0;  // 0x00RRGGBB
    int Variation = 0;
    bool Fast = false;
    bool ReadColor = false;  // PixelGetColor's Slow mode: store the colour of X1, Y1
    bool WantRgb = false;
};

// PixelSearch, and PixelGetColor's Slow mode. ErrorLevel has been set to its start value.
ExecResult RunPixelSearch(SearchRequest r) {
    POINT origin;
    // Returning here leaves the caller's ErrorLevel in place: 1 from PixelGetColor, 2 from
    // PixelSearch. The same holds for a failed capture or device context below.
    if (!PixelOrigin(origin)) return ExecResult::Ok;
    r.X1 += origin.x;
    r.X2 += origin.x;
    r.Y1 += origin.y;
    r.Y2 += origin.y;
    if (r.Fast || r.ReadColor) {
        // The capture needs ordered corners, so the direction the script gave has no effect in
        // this mode, unlike in the pixel-by-pixel loop below.
        const int left = r.X1 < r.X2 ? r.X1 : r.X2, right = r.X1 < r.X2 ? r.X2 : r.X1;
        const int top = r.Y1 < r.Y2 ? r.Y1 : r.Y2, bottom = r.Y1 < r.Y2 ? r.Y2 : r.Y1;
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        bool is16Bit = false;
        if (!CaptureScreen(left, top, right, bottom, pixels, width, height, is16Bit)) return ExecResult::Ok;
        // PixelGetColor passes equal corners, so the capture holds exactly one pixel; the mask
        // removes its top byte.
        if (r.ReadColor) return StoreColor(r.OutX, pixels[0] & 0xFFFFFF, r.WantRgb);
        // Pixels and wanted colour must lose the same low bits. Otherwise a requested 0xFF could
        // not equal a channel read back as 0xF8 when the variation is 0.
        if (is16Bit) {
            for (uint32_t& p : pixels) p &= SixteenBitMask;
            r.Color &= SixteenBitMask;
        }
        int column = 0, row = 0;
        if (!FindColorInPixels(pixels, width, height, r.Color, r.Variation, column, row)) {
            SetErrorLevelNumber(1);
            return ExecResult::Ok;
        }
        // `column` counts from the capture's left edge. Adding `left` gives the screen position,
        // and subtracting the origin returns to the script's coordinates: 110 + 5 - 100 stores 15.
        if (r.OutX) ZRB_TRY(r.OutX->AssignInteger(left + column - origin.x));
        if (r.OutY) ZRB_TRY(r.OutY->AssignInteger(top + row - origin.y));
        SetErrorLevel(false);
        return ExecResult::Ok;
    }
    // One pixel at a time, column by column, in the direction the corners give.
    HDC screen = GetDC(nullptr);
    if (!screen) return ExecResult::Ok;
    const int stepX = r.X2 < r.X1 ? -1 : 1, stepY = r.Y2 < r.Y1 ? -1 : 1;
    bool found = false;
    int foundX = 0, foundY = 0;
    // The end test comes after the visit, so the last column is included and equal corners still
    // examine one pixel. With X1 = 5 and X2 = 3 the columns are 5, 4, 3. The step must point
    // towards X2, or the equality would not be met.
    for (int x = r.X1;; x += stepX) {
        for (int y = r.Y1;; y += stepY) {
            const COLORREF pixel = GetPixel(screen, x, y);
            // GetPixel returns CLR_INVALID where it cannot read, such as off the screen; without
            // this test that value would be compared as a colour. A valid COLORREF is turned into
            // the order of r.Color first.
            if (pixel != CLR_INVALID && PixelMatches(SwapRedBlue(pixel), r.Color, r.Variation)) {
                found = true;
                foundX = x;
                foundY = y;
                break;
            }
            if (y == r.Y2) break;
        }
        // The inner break leaves only the row loop, so `found` has to end the column loop too.
        if (found || x == r.X2) break;
    }
    ReleaseDC(nullptr, screen);
    // 1 reports a completed search without a match, replacing the start value 2 that stands for a
    // search that could not be carried out.
    if (!found) {
        SetErrorLevelNumber(1);
        return ExecResult::Ok;
    }
    if (r.OutX) ZRB_TRY(r.OutX->AssignInteger(foundX - origin.x));
    if (r.OutY) ZRB_TRY(r.OutY->AssignInteger(foundY - origin.y));
    SetErrorLevel(false);
    return ExecResult::Ok;
}

// Limits the value before narrowing it, so a number too large for int becomes 255 instead of
// wrapping; -5 becomes 0.
int ClampVariation(long long value) { return value < 0 ? 0 : value > 255 ? 255 : int(value); }

// A "*Trans" colour: a hexadecimal number is taken in the 0xBBGGRR order as written, a
// colour name is converted to it. Returns 0x00RRGGBB.
uint32_t TransColorOf(const std::wstring& text) {
    wchar_t* end = nullptr;
    const unsigned long number = wcstoul(text.c_str(), &end, 16);
    // The text counts as a number only if wcstoul consumed all of it. "FF0000" is therefore read
    // as blue and returned as 0x0000FF, while "Red" stops at its first letter and goes to
    // ParseColor.
    const uint32_t bgr = end && end != text.c_str() && !*end ? uint32_t(number) : ParseColor(text);
    return SwapRedBlue(bgr & 0xFFFFFF);
}

// The picture as pixels, with its mask when it is an icon or cursor.
bool ReadPicture(HANDLE image, ImageKind kind, std::vector<uint32_t>& pixels, std::vector<uint32_t>& mask,
                 int& width, int& height, bool& is16Bit) {
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    bool ok = false;
    if (kind == ImageKind::Bitmap) {
        ok = GetPixelArray(screen, HBITMAP(image), width, height, is16Bit, 8, pixels);
    } else {
        ICONINFO info = {};
        // GetIconInfo hands over copies of both bitmaps, which the caller must delete; that
        // happens below whether or not the drawing succeeded.
        if (GetIconInfo(HICON(image), &info)) {
            const SIZE size = ImageSize(image, kind);
            int mw = 0, mh = 0;
            bool mask16 = false;
            // The mask is read at one bit per pixel. If that fails or its width differs from the
            // icon's, it is emptied, and ImageSearchCommand then searches without a mask.
            if (!GetPixelArray(screen, info.hbmMask, mw, mh, mask16, 1, mask) || mw != size.cx) mask.clear();
            // The icon drawn on black gives the colours of its opaque part.
            HDC memory = CreateCompatibleDC(screen);
            HBITMAP drawn = memory ? CreateCompatibleBitmap(screen, size.cx, size.cy) : nullptr;
            if (drawn) {
                HGDIOBJ old = SelectObject(memory, drawn);
                PatBlt(memory, 0, 0, size.cx, size.cy, BLACKNESS);
                DrawIconEx(memory, 0, 0, HICON(image), size.cx, size.cy, 0, nullptr, DI_NORMAL);
                // The drawing must be deselected before GetPixelArray reads it, as in
                // CaptureScreen.
                SelectObject(memory, old);
                ok = GetPixelArray(screen, drawn, width, height, is16Bit, 8, pixels);
                DeleteObject(drawn);
            }
            if (memory) DeleteDC(memory);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            if (info.hbmMask) DeleteObject(info.hbmMask);
        }
    }
    if (GetDeviceCaps(screen, BITSPIXEL) == 16) is16Bit = true;
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace

ExecResult PixelGetColorCommand(ScriptLine* line) {
    ScriptVar* output = ArgVariable(0);
    const wchar_t* options = ArgText(3);
    const bool wantRgb = HasWord(options, L"RGB");
    // Slow mode reads the colour from a screen capture through RunPixelSearch instead of calling
    // GetPixel on a device context.
    if (HasWord(options, L"Slow")) {
        SetErrorLevelNumber(1);
        SearchRequest request;
        request.OutX = output;
        request.X1 = request.X2 = int(ArgToInteger(line, 1));
        request.Y1 = request.Y2 = int(ArgToInteger(line, 2));
        request.ReadColor = true;
        request.WantRgb = wantRgb;
        return RunPixelSearch(request);
    }
    // Failure is assumed first, so each early return below already reports it; StoreColor clears
    // it on success.
    SetErrorLevelNumber(1);
    EmptyOutput(output);
    POINT origin;
    if (!PixelOrigin(origin)) return ExecResult::Ok;
    const int x = int(ArgToInteger(line, 1)) + origin.x, y = int(ArgToInteger(line, 2)) + origin.y;
    const bool alt = HasWord(options, L"Alt");
    HDC dc = alt ? CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr) : GetDC(nullptr);
    if (!dc) return ExecResult::Ok;
    const COLORREF pixel = GetPixel(dc, x, y);
    // The release must match the way the context was obtained: DeleteDC for CreateDCW, ReleaseDC
    // for GetDC.
    if (alt) DeleteDC(dc);
    else ReleaseDC(nullptr, dc);
    if (pixel == CLR_INVALID) return ExecResult::Ok;
    return StoreColor(output, SwapRedBlue(pixel), wantRgb);
}

ExecResult PixelSearchCommand(ScriptLine* line) {
    // 2 remains if the search cannot be carried out; later steps replace it with 1 for no match or
    // clear it on success.
    SetErrorLevelNumber(2);
    SearchRequest request;
    request.OutX = ArgVariable(0);
    request.OutY = ArgVariable(1);
    EmptyOutput(request.OutX);
    EmptyOutput(request.OutY);
    request.X1 = int(ArgToInteger(line, 2));
    request.Y1 = int(ArgToInteger(line, 3));
    request.X2 = int(ArgToInteger(line, 4));
    request.Y2 = int(ArgToInteger(line, 5));
    const wchar_t* options = ArgText(8);
    const uint32_t color = uint32_t(ArgToInteger(line, 6)) & 0xFFFFFF;
    // Without the RGB option the number is read as 0xBBGGRR, so 0x0000FF means red and becomes
    // 0xFF0000 for the comparison.
    request.Color = HasWord(options, L"RGB") ? color : SwapRedBlue(color);
    request.Variation = ClampVariation(ArgToInteger(line, 7));
    request.Fast = HasWord(options, L"Fast");
    return RunPixelSearch(request);
}

ExecResult ImageSearchCommand(ScriptLine* line) {
    SetErrorLevelNumber(2);
    ScriptVar* outX = ArgVariable(0);
    ScriptVar* outY = ArgVariable(1);
    EmptyOutput(outX);
    EmptyOutput(outY);
    POINT origin;
    if (!PixelOrigin(origin)) return ExecResult::Ok;
    int x1 = int(ArgToInteger(line, 2)) + origin.x, y1 = int(ArgToInteger(line, 3)) + origin.y;
    int x2 = int(ArgToInteger(line, 4)) + origin.x, y2 = int(ArgToInteger(line, 5)) + origin.y;

    ImagePattern pattern;
    // INT32_MIN marks a size that was not given, which keeps an explicit 0 or a negative size
    // distinct from a missing one.
    int iconNumber = 0, width = INT32_MIN, height = INT32_MIN;
    // Options come before the file name, each starting with an asterisk and ending at a blank.
    // "*Icon2 *w32 *h-1 *50 a.exe" gives icon 2, width 32, height -1 and variation 50, and leaves
    // p at "a.exe".
    const wchar_t* p = ArgText(6);
    for (;;) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (*p != L'*') break;
        ++p;
        const wchar_t* end = p;
        while (*end && *end != L' ' && *end != L'\t') ++end;
        // ErrorLevel is still 2 at this point.
        if (!*end) return ExecResult::Ok;  // an option with no file name after it
        const std::wstring option(p, size_t(end - p));
        p = end;
        const wchar_t* o = option.c_str();
        if (!_wcsnicmp(o, L"Icon", 4)) iconNumber = int(wcstol(o + 4, nullptr, 10));
        else if (!_wcsnicmp(o, L"Trans", 5)) {
            pattern.HasTransColor = true;
            // At most 31 characters after "Trans" are taken as the colour.
            pattern.TransColor = TransColorOf(std::wstring(o + 5, wcsnlen(o + 5, 31)));
        } else if (*o == L'w' || *o == L'W') width = int(wcstol(o + 1, nullptr, 0));
        else if (*o == L'h' || *o == L'H') height = int(wcstol(o + 1, nullptr, 0));
        else pattern.Variation = ClampVariation(wcstoll(o, nullptr, 0));
    }
    // Everything left is the file name, including any blanks within it.
    const std::wstring file = p;
    const wchar_t* dot = wcsrchr(file.c_str(), L'.');
    const bool iconFile = dot && (!_wcsicmp(dot, L".ico") || !_wcsicmp(dot, L".exe") || !_wcsicmp(dot, L".dll"));
    // Files with an icon extension default to the system's small icon size; for others 0 is passed
    // on to LoadImageFile.
    if (width == INT32_MIN) width = iconFile ? GetSystemMetrics(SM_CXSMICON) : 0;
    if (height == INT32_MIN) height = iconFile ? GetSystemMetrics(SM_CYSMICON) : 0;

    ImageKind kind = ImageKind::Bitmap;
    HANDLE image = LoadImageFile(file.c_str(), width, height, kind, iconNumber);
    if (!image) return ExecResult::Ok;
    std::vector<uint32_t> picture, mask, screen;
    int pw = 0, ph = 0, sw = 0, sh = 0;
    bool picture16 = false, screen16 = false;
    const bool pictureRead = ReadPicture(image, kind, picture, mask, pw, ph, picture16);
    // The pixels have been copied out by now, so the handle is freed before the result is tested
    // and both outcomes release it.
    FreeImageHandle(image, kind);
    if (!pictureRead) return ExecResult::Ok;
    const int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    const int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    if (!CaptureScreen(left, top, right, bottom, screen, sw, sh, screen16)) return ExecResult::Ok;
    // One 16-bit side is enough to reduce both: 0xFF from a file and 0xF8 from the screen then
    // compare equal. The transparent colour needs the same mask, or it would no longer match the
    // picture's reduced pixels.
    const uint32_t keep = picture16 || screen16 ? SixteenBitMask : 0xFFFFFF;
    for (uint32_t& pixel : picture) pixel &= keep;
    for (uint32_t& pixel : screen) pixel &= keep;
    pattern.TransColor &= keep;
    // The pattern only points at these vectors, so they must outlive the search and must not be
    // resized before it.
    pattern.Pixels = &picture;
    pattern.Width = pw;
    pattern.Height = ph;
    pattern.Mask = mask.empty() ? nullptr : &mask;
    int column = 0, row = 0;
    if (!FindImageInPixels(screen, sw, sh, pattern, column, row)) {
        SetErrorLevelNumber(1);
        return ExecResult::Ok;
    }
    // As in RunPixelSearch, the match is converted from capture offsets to the script's
    // coordinates; it names the picture's position within the searched area.
    if (outX) ZRB_TRY(outX->AssignInteger(left + column - origin.x));
    if (outY) ZRB_TRY(outY->AssignInteger(top + row - origin.y));
    SetErrorLevel(false);
    return ExecResult::Ok;
}
