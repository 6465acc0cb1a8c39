// SB_SetText, SB_SetParts and SB_SetIcon: the status bar of the default GUI window.
#include <windows.h>

#include <commctrl.h>

#include "base/chars.h"
#include "events/thread_state.h"
#include "expr/token_helpers.h"
#include "gui/icon_files.h"
#include "gui/list_functions.h"
#include "gui/list_views.h"

namespace {

constexpr int MaxParts = 256;  // the control's limit; 255 widths and the rest of the bar

HWND DefaultStatusBar() {
    GuiWindow* window = GuiWindowAt(CurrentThread().DefaultGuiNumber);
    return window ? StatusBarOf(*window) : nullptr;
}

int64_t IntegerParam(ExprToken* params[], int paramCount, int index, int64_t absent) {
    return index < paramCount ? TokenToInteger(*params[index]) : absent;
}

// A part number from 1 as the control's index; -1 when out of range.
int PartIndex(int64_t part) { return part >= 1 && part <= MaxParts ? int(part - 1) : -1; }

}  // namespace

void BuiltInSbSet(ExprToken& result, ExprToken* params[], int paramCount) {
    const wchar_t which = AsciiUpper(CalledName(result)[6]);
    ResultInteger(result, 0);
    HWND bar = DefaultStatusBar();
    if (!bar) return;
    wchar_t number[NumberTextChars];

    if (which == L'T') {  // SB_SetText
        const wchar_t* text = TokenText(*params[0], number);
        const int part = PartIndex(IntegerParam(params, paramCount, 1, 1));
        const int64_t style = IntegerParam(params, paramCount, 2, 0);
        if (part < 0 || style < 0 || style > 0xFF) return;
        ResultInteger(result, SendMessageW(bar, SB_SETTEXTW, WPARAM(part | (int(style) << 8)), LPARAM(text)) ? 1 : 0);
        return;
    }

    if (which == L'P') {  // SB_SetParts
        int edges[MaxParts];
        int count = 0, right = 0;
        for (int i = 0; i < paramCount && count < MaxParts - 1; ++i) {
            const int64_t width = TokenToInteger(*params[i]);
            right += width < 0 ? 0 : width > 0xFFFF ? 0xFFFF : int(width);
            edges[count++] = right;
        }
        edges[count++] = -1;  // the last part takes the rest of the bar
        // Icons of parts that are going away would be lost with them.
        const int oldCount = int(SendMessageW(bar, SB_GETPARTS, 0, 0));
        for (int part = count; part < oldCount; ++part)
            if (HICON icon = HICON(SendMessageW(bar, SB_GETICON, WPARAM(part), 0))) {
                SendMessageW(bar, SB_SETICON, WPARAM(part), 0);
                DestroyIcon(icon);
            }
        if (!SendMessageW(bar, SB_SETPARTS, WPARAM(count), LPARAM(edges))) return;
        ResultInteger(result, int64_t(uintptr_t(bar)));
        return;
    }

    // SB_SetIcon
    const wchar_t* file = TokenText(*params[0], number);
    int64_t iconNumber = IntegerParam(params, paramCount, 1, 1);
    if (iconNumber == 0) iconNumber = 1;
    const int part = PartIndex(IntegerParam(params, paramCount, 2, 1));
    if (part < 0 || iconNumber < 0 || iconNumber > 0xFFFF) return;
    HICON icon = LoadIconFromFile(file, int(iconNumber), GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    if (!icon) return;
    HICON old = HICON(SendMessageW(bar, SB_GETICON, WPARAM(part), 0));
    if (!SendMessageW(bar, SB_SETICON, WPARAM(part), LPARAM(icon))) {
        DestroyIcon(icon);
        return;
    }
    if (old && old != icon) DestroyIcon(old);
    ResultInteger(result, int64_t(uintptr_t(icon)));
}
