// FileAppend [, Text, Filename, Encoding]: text appended to a file (created when missing) in
// an encoding, or to standard output; a clipboard image written as a binary file. Sets
// ErrorLevel; Fail only after a reported error.
#include "commands/command_routines.h"
#include "base/messages.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/clipboard.h"
#include "commands/replace_file.h"
#include "commands/text_stream.h"
#include "core/error_report.h"
#include "base/std_streams.h"
#include "events/thread_state.h"
#include "commands/command_routines.h"
#include "values/error_level.h"
#include "exec/loop_items.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "values/script_var.h"

namespace {

// The clipboard image format: records of format number, block size and block, ended by a
// zero format number.
ExecResult SaveClipboardToFile(const wchar_t* name) {
    std::vector<uint8_t> image;
    ZRB_TRY(CaptureClipboardImage(image));
    // The file is replaced whole or not at all: an image cut short by a failed write never
    // takes the old file's place.
    SetErrorLevel(!ReplaceFileContents(name, [&](HANDLE file) { return WriteAllBytes(file, image.data(), image.size()); }));
    return ExecResult::Ok;
}

ExecResult WriteClipImage(ScriptVar& image, const wchar_t* name) {
    ScriptVar* target = image.Resolved();
    SetErrorLevel(!ReplaceFileContents(
        name, [&](HANDLE file) { return WriteAllBytes(file, target->Contents, target->ByteLength); }));
    return ExecResult::Ok;
}

}  // namespace

ExecResult FileAppendCommand(ScriptLine* line) {
    const wchar_t* text = ArgText(0);
    const size_t length = ArgLength(line, 0);
    std::wstring_view name(ArgText(1), ArgLength(line, 1));
    ThreadState& thread = CurrentThread();

    // Inside a file-reading loop an omitted name means the loop's output file.
    ReadLoopState* loop = nullptr;
    if (name.empty()) {
        loop = thread.LoopReadLine;
        if (!loop || !loop->OutputFileName[0]) {
            SetErrorLevel(true);
            return ExecResult::Ok;
        }
        name = loop->OutputFileName;
    }

    if (name == L"*") {
        SetErrorLevel(!WriteStdOut(text, int(length)));
        return ExecResult::Ok;
    }
    const bool binary = name[0] == L'*';
    if (binary) name.remove_prefix(1);
    const std::wstring fileName(name);

    if (ScriptVar* source = line->ArgCount ? SoleReferenceVar(line->Args[0]) : nullptr) {
        ScriptVar* target = source->Resolved();
        if (target->Kind == KindClipboardAll) return SaveClipboardToFile(fileName.c_str());
        if (target->Attributes & FlagClipImage) return WriteClipImage(*source, fileName.c_str());
    }

    // Text that already has CR LF line ends is written as it is.
    const bool translate = !binary && std::wstring_view(text, length).find(L"\r\n") == std::wstring_view::npos;
    int32_t encoding = thread.FileEncoding;
    if (line->ArgCount >= 3) {
        encoding = ParseFileEncoding(std::wstring_view(ArgText(2), ArgLength(line, 2)));
        if (encoding == EncodingInvalid) {
            SetErrorLevel(true);
            return ExecResult::Ok;
        }
    }
    uint32_t flags = ModeAppend | (translate ? uint32_t(TranslateCrlf) : 0u);
    if (uint32_t(encoding) == CodePageUtf8) flags |= MarkUtf8;
    else if (uint32_t(encoding) == CodePageUtf16) flags |= MarkUtf16;

    if (loop) {
        // The loop's output file stays open until the loop ends.
        if (!loop->OutputFile.IsOpen() && !OpenText(loop->OutputFile, fileName.c_str(), flags, uint32_t(encoding))) {
            SetErrorLevel(true);
            return ExecResult::Ok;
        }
        SetErrorLevel(loop->OutputFile.WriteText(text, length) == 0);
        return ExecResult::Ok;
    }

    TextFile file;
    if (!OpenText(file, fileName.c_str(), flags, uint32_t(encoding))) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    SetErrorLevel(file.WriteText(text, length) == 0);
    return ExecResult::Ok;
}
