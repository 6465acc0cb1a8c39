#include "commands/message_box.h"

#include <string>

#include "base/messages.h"
#include "commands/command_routines.h"
#include "commands/modal_dialog.h"
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"

namespace {

constexpr int MaxOpenMsgBoxes = 7;
constexpr size_t MaxTextChars = 8191;
constexpr size_t MaxTitleChars = 1023;
constexpr double MaxTimeoutSeconds = 2147483;

int g_openMsgBoxes = 0;

std::wstring Cut(const wchar_t* text, size_t limit) {
    std::wstring out(text ? text : L"");
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace

int ShowMessageBox(const wchar_t* text, UINT options, const wchar_t* title, double timeoutSeconds, HWND owner) {
    if (g_openMsgBoxes > MaxOpenMsgBoxes) return 0;
    if (g_openMsgBoxes == MaxOpenMsgBoxes) {
        // This notice is the eighth box; while it is open every further request fails quietly.
        ++g_openMsgBoxes;
        MessageBoxW(owner, MessageText(Msg::MsgBoxLimitReached), DefaultDialogTitle(),
                    MB_OK | MB_SETFOREGROUND);
        --g_openMsgBoxes;
        return 0;
    }
    const std::wstring shownTitle = Cut(title && *title ? title : DefaultDialogTitle(), MaxTitleChars);
    const std::wstring shownText = Cut(text, MaxTextChars);
    if (timeoutSeconds > MaxTimeoutSeconds) timeoutSeconds = MaxTimeoutSeconds;
    else if (timeoutSeconds < 0) timeoutSeconds = 0.1;
    const DWORD timeoutMs = DWORD(timeoutSeconds * 1000);

    int result;
    {
        ModalDialogScope modal(timeoutMs);
        ++g_openMsgBoxes;
        result = MessageBoxW(owner, shownText.c_str(), shownTitle.c_str(), options | MB_SETFOREGROUND);
        --g_openMsgBoxes;
    }
    ThreadState& thread = CurrentThread();
    if (thread.LastMsgBoxTimedOut || result == MsgBoxTimedOut || (result == 0 && timeoutMs > 0))
        result = MsgBoxTimedOut;
    thread.LastMsgBoxAnswer = result;
    return result;
}

ExecResult MsgBoxCommand(ScriptLine* line) {
    const int count = line->ArgCount;
    int result;
    if (count == 0) {
        result = ShowMessageBox(MessageText(Msg::MsgBoxDefaultText), MB_OK, nullptr, 0, DialogOwnerWindow());
    } else if (count == 1) {
        result = ShowMessageBox(ArgText(0), MB_OK, nullptr, 0, DialogOwnerWindow());
    } else {
        // The arguments are copied: a thread that runs while the box is up has lines of its own.
        const UINT options = UINT(ArgToInteger(line, 0));
        const std::wstring title = ArgText(1);
        const std::wstring text = ArgText(2);
        const double timeout = count > 3 ? ArgToFloat(line, 3) : 0;
        result = ShowMessageBox(text.c_str(), options, title.c_str(), timeout, DialogOwnerWindow());
    }
    // A box that could not be shown is a failure the user has seen (the limit notice) or that
    // the system refused; either way the thread must not go on as if it had been answered.
    return result == 0 ? ExecResult::Fail : ExecResult::Ok;
}
