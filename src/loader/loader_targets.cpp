#include "loader/loader_targets.h"

#include <string>

#include "core/script_context.h"
#include "loader/command_table.h"
#include "loader/directives.h"
#include "loader/labels.h"
#include "loader/line_list.h"
#include "loader/script_line.h"

namespace {

// Until line construction splits commands and arguments, a logical line is kept whole as
// the single argument of a placeholder line, so positions and error listings are right.
class LoaderTargets final : public ReaderTargets {
public:
    DirectiveResult ProcessDirective(const wchar_t* line, size_t length) override { return ::ProcessDirective(line, length); }

    ExecResult CreateLabel(const wchar_t* name, size_t length, bool checkDuplicate) override {
        return ::CreateLabel(name, length, !checkDuplicate);
    }

    bool InFunctionDefinition() override { return false; }
    ExecResult StartFunctionDefinition(wchar_t* header, size_t length) override { return KeepWhole(header, length); }

    ExecResult ParseLogicalLine(wchar_t* text, size_t length, bool) override { return KeepWhole(text, length); }

    ExecResult AppendLine(ReaderLine kind, const wchar_t* argument, size_t length) override {
        std::wstring arg = argument ? std::wstring(argument, length) : std::wstring();
        const wchar_t* args[1] = {arg.c_str()};
        switch (kind) {
            case ReaderLine::OpenBrace: return AppendFixedLine(CmdBlockBegin);
            case ReaderLine::CloseBrace: return AppendFixedLine(CmdBlockEnd);
            case ReaderLine::Else: return AppendFixedLine(CmdElse);
            case ReaderLine::Return: return AppendFixedLine(CmdReturn);
            case ReaderLine::ReturnNoLabel: return AppendFixedLine(CmdReturn, false);
            case ReaderLine::SetKeyDelay: return AppendRawLine(CmdSetKeyDelay, args, 1);
            case ReaderLine::SetMouseDelay: return AppendRawLine(CmdSetMouseDelay, args, 1);
            case ReaderLine::Send: return AppendRawLine(CmdSend, args, 1);
            case ReaderLine::IfExpression: return AppendRawLine(CmdIfExpression, args, 1);
        }
        return Fail;
    }

    bool PreviousLineIsIfWinActive() override {
        ScriptLine* last = Script().LastLine;
        return last && last->Command == CmdIfWinActive;
    }

    // Hotkeys, hotstrings and key names are not recognised yet: such lines reach line
    // construction like any other.
    bool IsValidHotkeyName(const wchar_t*, size_t) override { return false; }
    int FindHotkey(const wchar_t*, size_t, bool*) override { return -1; }
    bool HotkeyHasVariantForCurrentCriteria(int) override { return false; }
    void SetHotkeyAltTabAction(int, uint16_t) override {}
    bool AddHotkeyVariant(int, bool) override { return false; }
    ExecResult CreateHotkey(const wchar_t*, size_t, uint16_t) override { return Ok; }
    uint16_t AltTabActionOf(const wchar_t*, size_t) override { return 0; }
    ExecResult CreateHotstring(const wchar_t*, size_t, const wchar_t*, size_t, const wchar_t*, size_t, bool) override {
        return Ok;
    }
    uint8_t KeyNameToCode(const wchar_t*, size_t) override { return 0; }

private:
    static ExecResult KeepWhole(const wchar_t* text, size_t length) {
        std::wstring line(text, length);
        const wchar_t* args[1] = {line.c_str()};
        return AppendRawLine(CmdNoCommand, args, 1);
    }
};

}  // namespace

ReaderTargets& LoaderReaderTargets() {
    static LoaderTargets targets;
    return targets;
}
