/*
 * Connects the script reader to the rest of the loader: LoadScript hands the one shared object to
 * ReadScriptText, unless an override is set, and the reader's calls are passed on to the
 * directive, label, function, hotkey and line-building code with their arguments adapted. The
 * object holds no state of its own; what one call leaves for the next lives in the script context
 * and the hotkey definitions. Hotkeys, variants and hotstrings are tied to LastLabel(), so their
 * label has to be created before them.
 */
#include "loader/loader_targets.h"
#include "hotkeys/hotstrings.h"

#include <vector>

#include "core/script_context.h"
#include "hotkeys/hotkey_defs.h"
#include "input/key_names.h"
#include "loader/command_table.h"
#include "loader/directives.h"
#include "names/functions.h"
#include "names/labels.h"
#include "loader/line_construction.h"
#include "loader/script_line.h"

namespace {

// One fixed line with a single argument the loader made up.
ExecResult AppendGeneratedLine(CommandId command, const wchar_t* argument) {
    const wchar_t* args[1] = {argument};
    return AppendLine(command, args, 1, nullptr);
}

class LoaderTargets final : public ReaderTargets {
public:
    // The leading :: selects the free function; without it the name would find this method again
    // and recurse without end.
    DirectiveResult ProcessDirective(const wchar_t* line, size_t length) override { return ::ProcessDirective(line, length); }

    ExecResult CreateLabel(const wchar_t* name, size_t length, bool checkDuplicate) override {
        // The flag changes sense on the way: checkDuplicate true arrives as false.
        return ::CreateLabel(name, length, !checkDuplicate);
    }

    bool InFunctionDefinition() override { return ::InFunctionDefinition(); }
    ExecResult StartFunctionDefinition(wchar_t* header, size_t length) override {
        return ::StartFunctionDefinition(header, length);
    }

    ExecResult ParseLogicalLine(wchar_t* text, size_t length, bool presetIsExpressionLine) override {
        // A preset of CmdExpressionLine skips the recognition of commands and assignments;
        // CmdNoCommand leaves the kind of line to be worked out from its text.
        return ::ParseLogicalLine(text, length, presetIsExpressionLine ? CmdExpressionLine : CmdNoCommand);
    }

    // The texts come from the reader's buffers, terminated at `length`.
    ExecResult AppendLine(ReaderLine kind, const wchar_t* argument, size_t length) override {
        switch (kind) {
            case ReaderLine::OpenBrace: return ::AppendLine(CmdBlockBegin, nullptr, 0, nullptr);
            case ReaderLine::CloseBrace: return ::AppendLine(CmdBlockEnd, nullptr, 0, nullptr);
            case ReaderLine::Else: return ::AppendLine(CmdElse, nullptr, 0, nullptr);
            case ReaderLine::Return: return ::AppendLine(CmdReturn, nullptr, 0, nullptr);
            // The constant stands where the argument count otherwise goes, so labels waiting for a
            // line are not pointed at this Return.
            case ReaderLine::ReturnNoLabel: return ::AppendLine(CmdReturn, nullptr, FixedLineWithoutLabels, nullptr);
            case ReaderLine::SetKeyDelay: return AppendGeneratedLine(CmdSetKeyDelay, argument);
            case ReaderLine::SetMouseDelay: return AppendGeneratedLine(CmdSetMouseDelay, argument);
            case ReaderLine::IfExpression: return AppendGeneratedLine(CmdIfExpression, argument);
            case ReaderLine::Send: {
                // The keys of a remapping are literal: a "%" or "," key must stay one.
                const std::vector<uint8_t> marks(length + 1, 1);
                const wchar_t* args[1] = {argument};
                // One mark per character and one for the terminator: a 3-character argument gets
                // four, all 1.
                const uint8_t* argMarks[1] = {marks.data()};
                return ::AppendLine(CmdSend, args, 1, argMarks);
            }
        }
        // Reached only by a value outside the cases above, since each of them returns.
        return ExecResult::Fail;
    }

    bool PreviousLineIsIfWinActive() override {
        ScriptLine* last = Script().LastLine;
        // With no line added yet, last is null and the answer is false.
        return last && last->Command == CmdIfWinActive;
    }

    bool IsValidHotkeyName(const wchar_t* name, size_t) override { return ParseHotkeyName(name, nullptr, false, nullptr); }
    int FindHotkey(const wchar_t* name, size_t, bool* passThrough) override {
        // The Id returned here is the handle that the methods below turn back into a definition
        // through HotkeyAt; -1 means no such hotkey. The length is dropped, so the name must be
        // terminated.
        HotkeyDef* hotkey = FindHotkeyByKeys(name, passThrough);
        return hotkey ? int(hotkey->Id) : -1;
    }
    bool HotkeyHasVariantForCurrentCriteria(int hotkey) override {
        HotkeyDef* found = HotkeyAt(hotkey);
        // An id without a definition gives the same answer as a hotkey without a matching variant.
        return found && FindVariantForCurrentCriteria(*found);
    }
    void SetHotkeyAltTabAction(int hotkey, uint16_t action) override {
        // An unknown id is ignored silently, as there is no result to report it through.
        if (HotkeyDef* found = HotkeyAt(hotkey)) found->AltTabAction = action;
    }
    bool AddHotkeyVariant(int hotkey, bool passThrough) override {
        HotkeyDef* found = HotkeyAt(hotkey);
        return found && AppendVariant(*found, LastLabel(), passThrough);
    }
    ExecResult CreateHotkey(const wchar_t* name, size_t, uint16_t altTabAction) override {
        // Pass-through is read from the name here, whereas AddHotkeyVariant is told it by its
        // caller.
        return ::CreateHotkey(altTabAction, LastLabel(), name, NameHasPassThrough(name), false, nullptr) ? ExecResult::Ok
                                                                                                        : ExecResult::Fail;
    }
    uint16_t AltTabActionOf(const wchar_t* word, size_t length) override { return AltTabActionOfWord(word, length); }
    ExecResult CreateHotstring(const wchar_t* options, size_t optionsLength, const wchar_t* abbreviation,
                               size_t abbreviationLength, const wchar_t* replacement, size_t replacementLength,
                               bool forceRaw) override {
        return ::CreateHotstring(LastLabel(), options, optionsLength, abbreviation, abbreviationLength, replacement,
                                 replacementLength, forceRaw);
    }
    uint8_t KeyNameToCode(const wchar_t* name, size_t length) override {
        // Layout 0 is that of the calling thread, so the name is looked up under the layout active
        // while loading.
        return LookupVkByName(name, length, true, false, GetKeyboardLayout(0), nullptr);
    }
};

}  // namespace

ReaderTargets& LoaderReaderTargets() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between loads.
    static LoaderTargets targets;
    return targets;
}
