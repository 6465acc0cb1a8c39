/*
 * Runs a modal dialog that asks for one line of text and hands the result to the script.
 * InputBoxCommand copies the arguments into an InputBoxRecord on its stack and passes its address
 * to the dialog, whose procedure keeps it in DWLP_USER. InitDialog fills and places the window
 * from that record, and Store writes the typed text back into it before the dialog ends. The
 * dialog's result code then decides what the output variable and ErrorLevel receive. Other script
 * threads can run while a box is open, so boxes can nest, and g_openInputBoxes counts them.
 */
#include "commands/command_routines.h"

#include <string>

#include "commands/dialog_template.h"
#include "commands/modal_dialog.h"
#include "commands/message_box.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "events/message_pump.h"
#include "exec/prepare_args.h"
#include "gui/tray_icon.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

constexpr int MaxOpenInputBoxes = 4;
constexpr size_t MaxTitleChars = 1023;
constexpr size_t MaxPromptChars = 4095;
constexpr size_t MaxDefaultChars = 4095;
// Times 1000 this is 2147483000 ms, which still fits below the signed 32-bit maximum of
// 2147483647, the longest period SetTimer takes.
constexpr double MaxTimeoutSeconds = 2147483;
constexpr int Margin = 5;
constexpr UINT_PTR TimeoutTimerId = 1;

enum : WORD { IdEdit = 201, IdPrompt = 204 };

// Raised and lowered around the dialog call in InputBoxCommand, so it must go down again on each
// way out of that block.
int g_openInputBoxes = 0;

// Marks a coordinate or size that was not given. NumberOrDefault keeps real numbers off this value
// by stopping at INT32_MIN + 1.
constexpr int DefaultPosition = INT32_MIN;

struct InputBoxRecord {
    std::wstring Title, Prompt, Default, Text;
    DWORD TimeoutMs = 0;
    int X = DefaultPosition, Y = DefaultPosition, Width = DefaultPosition, Height = DefaultPosition;
    bool Hide = false;
    // Created by InitDialog and used by the controls while the dialog exists, so InputBoxCommand
    // deletes it only after the dialog has closed. Null means that the template's font stays.
    HFONT Font = nullptr;
};

// Limits count wchar_t units; a null text gives an empty string.
std::wstring Cut(const wchar_t* text, size_t limit) {
    std::wstring out(text ? text : L"");
    if (out.size() > limit) out.resize(limit);
    return out;
}

// GetVersion keeps the major version in the lowest byte: XP (5.1) gives 5 and false, Vista (6.0)
// gives 6 and true.
bool VistaOrLater() { return LOBYTE(LOWORD(GetVersion())) >= 6; }

// The rectangle is in screen coordinates, so LayOut takes only widths and heights from it, not
// positions. It stays all zero if the control does not exist.
RECT WindowRectOf(HWND dialog, int id) {
    RECT rect = {};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    return rect;
}

// OK centred in the left half and Cancel in the right half, both above the bottom margin;
// the edit field above them across the width; the prompt takes the rest at the top.
void LayOut(HWND dialog) {
    RECT client;
    GetClientRect(dialog, &client);
    // Example: a 360 by 150 client area with 75 by 23 buttons and an edit field 20 high. The
    // buttons sit at y 150 - 5 - 23 = 122, OK at x (180 - 75) / 2 = 52 and Cancel at 180 + 52 =
    // 232. The edit field starts at 122 - 5 - 20 = 97, and the prompt is 97 - 10 = 87 high, ending
    // 5 pixels above it.
    const int width = client.right, height = client.bottom;
    const RECT ok = WindowRectOf(dialog, IDOK);
    const int buttonWidth = ok.right - ok.left, buttonHeight = ok.bottom - ok.top;
    const int buttonTop = height - Margin - buttonHeight;
    MoveWindow(GetDlgItem(dialog, IDOK), (width / 2 - buttonWidth) / 2, buttonTop, buttonWidth, buttonHeight, TRUE);
    MoveWindow(GetDlgItem(dialog, IDCANCEL), width / 2 + (width / 2 - buttonWidth) / 2, buttonTop, buttonWidth,
               buttonHeight, TRUE);
    const RECT edit = WindowRectOf(dialog, IdEdit);
    const int editHeight = edit.bottom - edit.top;
    const int editTop = buttonTop - Margin - editHeight;
    MoveWindow(GetDlgItem(dialog, IdEdit), Margin, editTop, width - 2 * Margin, editHeight, TRUE);
    MoveWindow(GetDlgItem(dialog, IdPrompt), Margin, Margin, width - 2 * Margin, editTop - 2 * Margin, TRUE);
    InvalidateRect(dialog, nullptr, TRUE);
}

void Place(HWND dialog, const InputBoxRecord& box) {
    RECT frame;
    GetWindowRect(dialog, &frame);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (box.Width != DefaultPosition) width = box.Width;
    if (box.Height != DefaultPosition) height = box.Height;
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centred in the work area, which leaves out the taskbar: 1920 wide with a 375 wide dialog
    // gives x = 1545 / 2 = 772. Adding work.left matters when the taskbar is docked on the left.
    const int x = box.X != DefaultPosition ? box.X : work.left + (work.right - work.left - width) / 2;
    const int y = box.Y != DefaultPosition ? box.Y : work.top + (work.bottom - work.top - height) / 2;
    MoveWindow(dialog, x, y, width, height, TRUE);
}

void Store(HWND dialog, InputBoxRecord& box) {
    HWND edit = GetDlgItem(dialog, IdEdit);
    const int length = GetWindowTextLengthW(edit);
    // One extra unit holds the terminator that GetWindowTextW writes. The string is then cut to
    // the count really copied, because the reported length may be larger than the text; a count of
    // 0 leaves it empty.
    box.Text.assign(size_t(length) + 1, L'\0');
    const int copied = GetWindowTextW(edit, box.Text.data(), length + 1);
    box.Text.resize(size_t(copied > 0 ? copied : 0));
}

void InitDialog(HWND dialog, InputBoxRecord& box) {
    HWND edit = GetDlgItem(dialog, IdEdit);
    if (box.Hide) SendMessageW(edit, EM_SETPASSWORDCHAR, L'*', 0);
    SetWindowTextW(dialog, box.Title.c_str());
    SetDlgItemTextW(dialog, IdPrompt, box.Prompt.c_str());
    if (VistaOrLater()) {
        HDC screen = GetDC(nullptr);
        // Ten points in pixels: at 96 dpi MulDiv(10, 96, 72) is 13. The minus sign makes
        // CreateFontW take it as character height rather than cell height.
        const int pixels = -MulDiv(10, screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96, 72);
        if (screen) ReleaseDC(nullptr, screen);
        box.Font = CreateFontW(pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
        if (box.Font)
            for (int id : {int(IdPrompt), int(IdEdit), IDOK, IDCANCEL})
                SendDlgItemMessageW(dialog, id, WM_SETFONT, WPARAM(box.Font), FALSE);
    }
    Place(dialog, box);
    LayOut(dialog);
    SetWindowTextW(edit, box.Default.c_str());
    SetForegroundWindow(dialog);
    HICON large = CustomTrayIcon(true) ? CustomTrayIcon(true) : ProgramIcon(IconMain, true);
    HICON small = CustomTrayIcon(false) ? CustomTrayIcon(false) : ProgramIcon(IconMain, false);
    SendMessageW(dialog, WM_SETICON, ICON_BIG, LPARAM(large));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, LPARAM(small));
    if (box.TimeoutMs) SetTimer(dialog, TimeoutTimerId, box.TimeoutMs, nullptr);
}

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the pointer. Messages such as WM_SIZE can arrive earlier,
    // hence the checks of box below.
    auto* box = reinterpret_cast<InputBoxRecord*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            box = reinterpret_cast<InputBoxRecord*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            InitDialog(dialog, *box);
            return FALSE;  // the focus was set to the edit field by InitDialog's show
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED && box) LayOut(dialog);
            return TRUE;
        case WM_COMMAND:
            if (!box) break;
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                // The text is read while the edit field still exists, for Cancel as well as OK,
                // since InputBoxCommand may hand it over in both cases. Esc and the close box also
                // arrive here as IDCANCEL.
                Store(dialog, *box);
                KillTimer(dialog, TimeoutTimerId);
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            break;
        case WM_TIMER:
            if (wParam != TimeoutTimerId || !box) break;
            KillTimer(dialog, TimeoutTimerId);
            Store(dialog, *box);
            EndDialog(dialog, MsgBoxTimedOut);
            return TRUE;
    }
    return FALSE;
}

// The dialog's own layout: roughly 375 by 190 pixels at the usual resolution, changed by the
// Width and Height parameters. It is visible from its creation on: a dialog without WS_VISIBLE
// is shown only when its message loop first runs out of messages, and the pump timer's ticks
// can keep that from happening while a thread that looks for the box runs.
const DLGTEMPLATE* InputBoxTemplate() {
    // Built on the first call and kept for the rest of the run, so nested boxes share it. Sizes
    // are in dialog units; title, prompt and default text stay empty here because InitDialog sets
    // them for each box.
    static DialogTemplate* made = nullptr;
    if (!made) {
        made = new DialogTemplate(DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                      WS_MINIMIZEBOX,
                                  250, 110, L"", 8, L"MS Shell Dlg");
        made->AddItem(L"Static", L"", IdPrompt, SS_LEFT | SS_NOPREFIX, 4, 4, 242, 60);
        made->AddItem(L"Edit", L"", IdEdit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 4, 70, 242, 14);
        made->AddItem(L"Button", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 45, 90, 50, 14);
        made->AddItem(L"Button", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 155, 90, 50, 14);
    }
    return made->Get();
}

int NumberOrDefault(const ScriptLine* line, int index, bool clampNegative) {
    if (ArgLength(line, index) == 0) return DefaultPosition;
    const int64_t value = ArgToInteger(line, index);
    // Used for X and Y: -5 becomes 0. Width and Height pass false and keep their sign.
    if (clampNegative && value < 0) return 0;
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN + 1 ? INT32_MIN + 1 : int(value);
}

}  // namespace

ExecResult InputBoxCommand(ScriptLine* line) {
    // With four boxes open the fifth is refused before an argument is read.
    if (g_openInputBoxes >= MaxOpenInputBoxes)
        return ReportThreadError(line, Msg::InputBoxLimit);
    ScriptVar* output = ArgVariable(0);
    // Everything is copied before the dialog runs: threads launched meanwhile reuse the slots.
    InputBoxRecord box;
    box.Title = Cut(ArgLength(line, 1) ? ArgText(1) : DefaultDialogTitle(), MaxTitleChars);
    box.Prompt = Cut(ArgText(2), MaxPromptChars);
    box.Hide = ArgLength(line, 3) != 0;
    box.Width = NumberOrDefault(line, 4, false);
    box.Height = NumberOrDefault(line, 5, false);
    box.X = NumberOrDefault(line, 6, true);
    box.Y = NumberOrDefault(line, 7, true);
    if (ArgLength(line, 9)) {
        double seconds = ArgToFloat(line, 9);
        // Both ends are bounded before the conversion to DWORD: a negative time becomes 0.1 s, or
        // 100 ms, while 0 leaves TimeoutMs at 0 and InitDialog then sets no timer.
        if (seconds > MaxTimeoutSeconds) seconds = MaxTimeoutSeconds;
        else if (seconds < 0) seconds = 0.1;
        box.TimeoutMs = DWORD(seconds * 1000);
    }
    box.Default = Cut(ArgText(10), MaxDefaultChars);

    INT_PTR result;
    {
        // The braces end the modal scope before errors are reported or variables assigned. The
        // call returns only once the dialog has ended, so the address of the local record stays
        // valid throughout.
        ModalDialogScope modal(0);
        ++g_openInputBoxes;
        result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), InputBoxTemplate(), DialogOwnerWindow(),
                                         InputBoxProc, reinterpret_cast<LPARAM>(&box));
        --g_openInputBoxes;
    }
    if (box.Font) DeleteObject(box.Font);
    // DialogBoxIndirectParamW gives -1 when the dialog cannot be created and 0 for an invalid
    // owner window; the dialog's own endings use other values.
    if (result == -1 || result == 0)
        return ReportLineError(line, Msg::InputBoxNotShown);

    const bool legacy = Script().LegacyDialect;
    // In the legacy dialect Cancel empties the output variable; otherwise the text typed so far is
    // assigned even after Cancel or a time-out.
    if (result == IDCANCEL && legacy) {
        if (output) (void)output->AssignText();
        return ExecResult::Ok;
    }
    // Assigning the Clipboard variable puts the text on the clipboard.
    if (output && output->AssignText(box.Text.c_str(), ptrdiff_t(box.Text.size())) != ExecResult::Ok)
        return ExecResult::Fail;
    // Reached only when the assignment worked or there was no output variable. OK, Cancel and
    // time-out are told apart here, the last as the number 2.
    if (result == IDOK) SetErrorLevel(false);
    else if (result == IDCANCEL) SetErrorLevel(true);
    else SetErrorLevelNumber(2);
    return ExecResult::Ok;
}
