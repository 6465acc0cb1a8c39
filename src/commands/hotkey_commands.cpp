// The Hotkey command: Hotkey, Name [, Label, Options]. Creates hotkeys and variants at run
// time, changes their labels, enables and disables them, sets their options, and sets the
// criteria (IfWin..., If) of the variants that follow.
#include "commands/command_routines.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>

#include "base/messages.h"
#include "core/error_report.h"
#include "events/thread_limits.h"
#include "exec/prepare_args.h"
#include "hotkeys/criteria_pairs.h"
#include "hotkeys/hotkey_apply.h"
#include "hotkeys/hotkey_defs.h"
#include "hotkeys/hotkey_settings.h"
#include "hotkeys/suspend.h"
#include "loader/line_data.h"
#include "loader/block_prep.h"
#include "names/labels.h"
#include "loader/script_line.h"
#include "values/error_level.h"

namespace {

// These four pointers are fetched once at start-up and kept, so the texts behind them must last as
// long as the program.
const wchar_t* const NoLabel = ThreadExitText(Msg::TargetLabelMissing);
const wchar_t* const NoHotkey = ThreadExitText(Msg::NonexistentHotkey);
const wchar_t* const NoVariant = ThreadExitText(Msg::NonexistentHotkeyVariant);
const wchar_t* const NoMemory = ThreadExitText(Msg::OutOfMemory);

// Finds the word at any position, ignoring case and without asking for spaces around it.
bool HasWord(const wchar_t* text, const wchar_t* word) {
    const size_t n = wcslen(word);
    for (const wchar_t* p = text; *p; ++p)
        if (_wcsnicmp(p, word, n) == 0) return true;
    return false;
}

// A problem: ErrorLevel with UseErrorLevel, else the thread's error.
ExecResult Problem(ScriptLine* line, bool useErrorLevel, int errorLevel, const wchar_t* message,
                   const wchar_t* detail = nullptr) {
    // Returning Ok lets the thread go on. The numbers used here are 1 for a bad label, 5 for no
    // such hotkey, 6 for no such variant and 99 for no memory.
    if (useErrorLevel) {
        SetErrorLevelNumber(errorLevel);
        return ExecResult::Ok;
    }
    return ReportLineError(line, message, ErrorKind::Error, detail);
}

ExecResult SetIfWinCriteria(const wchar_t* name, const wchar_t* title, const wchar_t* text) {
    // Skips "IfWin", which the caller has already matched, so "IfWinExist" leaves "Exist".
    const wchar_t* form = name + 5;
    CriteriaType type;
    if (!_wcsicmp(form, L"Active")) type = CriteriaType::IfActive;
    else if (!_wcsicmp(form, L"NotActive")) type = CriteriaType::IfNotActive;
    else if (!_wcsicmp(form, L"Exist")) type = CriteriaType::IfExist;
    else if (!_wcsicmp(form, L"NotExist")) type = CriteriaType::IfNotExist;
    else {
        SetErrorLevelNumber(1);
        return ExecResult::Ok;
    }
    HotkeyCriteria& current = HotkeyConfig().Current;
    // With neither title nor text the criteria are switched off, whichever of the four forms was
    // named.
    if (!*title && !*text) {
        current = HotkeyCriteria();
        SetErrorLevelNumber(0);
        return ExecResult::Ok;
    }
    // The criteria keep pointers, not copies, so they take the texts of the stored pair and not
    // those of the command's arguments.
    const CriteriaPair* pair = InternCriteriaPair(title, text);
    if (!pair) {
        SetErrorLevelNumber(1);
        return ExecResult::Ok;
    }
    current.Type = type;
    current.Title = pair->Title;
    current.Text = pair->Text;
    // Clears the index that an earlier "Hotkey, If" may have left behind.
    current.ExpressionIndex = -1;
    SetErrorLevelNumber(0);
    return ExecResult::Ok;
}

ExecResult SetIfExpressionCriteria(const wchar_t* expression, const wchar_t* options) {
    HotkeySettings& settings = HotkeyConfig();
    // This form takes no options, so any text here is refused and the criteria stay as they were.
    if (*options) {
        SetErrorLevelNumber(1);
        return ExecResult::Ok;
    }
    if (!*expression) {
        settings.Current = HotkeyCriteria();
        SetErrorLevelNumber(0);
        return ExecResult::Ok;
    }
    for (size_t i = 0; i < settings.IfExpressionTexts.size(); ++i) {
        const wchar_t* text = settings.IfExpressionTexts[i];
        // The expression only picks one from the existing list and must match it character for
        // character, including case and spaces.
        if (text && wcscmp(text, expression) == 0) {
            settings.Current.Type = CriteriaType::IfExpression;
            settings.Current.Title = text;
            settings.Current.Text = L"";
            // The position in the list identifies the expression, so the list must not be
            // reordered afterwards.
            settings.Current.ExpressionIndex = int(i);
            SetErrorLevelNumber(0);
            return ExecResult::Ok;
        }
    }
    // No match leaves the current criteria unchanged.
    SetErrorLevelNumber(1);
    return ExecResult::Ok;
}

// Options read character by character; returns whether registration may be affected.
bool ApplyOptions(HotkeyVariant& variant, const wchar_t* options) {
    // Becomes true only when On or Off really changes the state; the other options never set it.
    bool affects = false;
    for (const wchar_t* p = options; *p; ++p) {
        switch (towupper(*p)) {
            case L'B':
                // "B" alone turns buffering on and "B0" turns it off.
                variant.Buffered = p[1] != L'0';
                if (p[1] == L'0') ++p;
                break;
            case L'O':
                if (towupper(p[1]) == L'N') {
                    // Compared before the assignment, or the change could not be seen.
                    if (!variant.Enabled) affects = true;
                    variant.Enabled = 1;
                    ++p;
                } else if (towupper(p[1]) == L'F' && towupper(p[2]) == L'F') {
                    if (variant.Enabled) affects = true;
                    variant.Enabled = 0;
                    variant.Pending = 0;
                    p += 2;
                }
                break;
            case L'P':
                variant.Priority = int32_t(wcstol(p + 1, nullptr, 10));
                break;
            case L'T': {
                long threads = wcstol(p + 1, nullptr, 10);
                const int limit = MaxThreadsSetting();
                // Held to the script's limit, then to at least 1, then to what the one-byte field
                // can store: "T0" gives 1, and "T300" under a limit of 20 gives 20.
                if (threads > limit) threads = limit;
                if (threads < 1) threads = 1;
                variant.MaxThreads = uint8_t(threads > 255 ? 255 : threads);
                break;
            }
            case L'U':
                // These 12 and the loop's own step pass over all 13 letters, so none of them is
                // read as an option.
                if (_wcsnicmp(p, L"UseErrorLevel", 13) == 0) p += 12;
                break;
            default:
                break;
        }
    }
    return affects;
}

}  // namespace

ExecResult HotkeyCommand(ScriptLine* line) {
    const wchar_t* name = ArgText(0);
    const wchar_t* labelText = ArgText(1);
    const wchar_t* options = ArgText(2);

    // Both criteria forms are taken out first, since any other name is treated as a hotkey's keys.
    // They report through ErrorLevel without needing UseErrorLevel.
    if (_wcsnicmp(name, L"IfWin", 5) == 0) return SetIfWinCriteria(name, labelText, options);
    if (_wcsicmp(name, L"If") == 0) return SetIfExpressionCriteria(labelText, options);

    const bool useErrorLevel = HasWord(options, L"UseErrorLevel");
    ScriptLabel* label = nullptr;
    uint16_t altTab = 0;
    enum { NoChange, TurnOn, TurnOff, Toggle } onOff = NoChange;
    if (*labelText) {
        // A real label wins over the words below, so a label named "On" is used as a label. An
        // empty parameter skips all this and leaves just the options to apply.
        label = line->ArgCount > 1 && line->LoadValue ? LoadValueLabel(*line) : LookupLabel(labelText);
        if (!label) {
            const size_t length = wcslen(labelText);
            altTab = AltTabActionOfWord(labelText, length);
            if (!_wcsicmp(labelText, L"On")) onOff = TurnOn;
            else if (!_wcsicmp(labelText, L"Off")) onOff = TurnOff;
            else if (!_wcsicmp(labelText, L"Toggle")) onOff = Toggle;
            else if (!altTab) return Problem(line, useErrorLevel, 1, NoLabel, labelText);
        }
    }

    bool passThrough = false;
    HotkeyDef* hotkey = FindHotkeyByKeys(name, &passThrough);
    // A hotkey can exist without a variant for the criteria now in force, so the two are tested
    // separately.
    HotkeyVariant* variant = hotkey ? FindVariantForCurrentCriteria(*hotkey) : nullptr;
    bool reapply = false;

    if (label || altTab) {
        if (hotkey) {
            if (hotkey->AltTabAction != altTab) reapply = true;
            // With a label `altTab` is 0, so giving a label also ends an earlier alt-tab action.
            hotkey->AltTabAction = altTab;
            if (label) {
                if (variant) {
                    // Exchanging the label alone needs no new registration, so `reapply` is left
                    // as it is.
                    variant->Label = label;
                } else {
                    variant = AppendVariant(*hotkey, label, passThrough);
                    if (!variant) return Problem(line, useErrorLevel, 99, NoMemory);
                    reapply = true;
                }
            }
        } else {
            hotkey = CreateHotkey(altTab, label, name, passThrough, useErrorLevel, line);
            // CreateHotkey is given the line and the error mode, so only the result is chosen
            // here.
            if (!hotkey) return useErrorLevel ? ExecResult::Ok : ExecResult::Fail;
            variant = hotkey->FirstVariant;
            reapply = true;
        }
    } else {
        if (!hotkey) return Problem(line, useErrorLevel, 5, NoHotkey);
        // A hotkey with an alt-tab action may do without a variant; for others the lines below
        // rely on having one.
        if (!variant && !hotkey->AltTabAction) return Problem(line, useErrorLevel, 6, NoVariant);
        if (onOff != NoChange) {
            // An alt-tab action is switched on the hotkey itself, anything else on the variant.
            // The reference makes the assignment below reach the right one.
            uint8_t& enabled = hotkey->AltTabAction ? hotkey->Enabled : variant->Enabled;
            // Toggle turns 0 into on and any other value into off.
            const bool on = onOff == TurnOn || (onOff == Toggle && !enabled);
            if (bool(enabled) != on) reapply = true;
            enabled = on ? 1 : 0;
            if (!on && variant) variant->Pending = 0;
        }
    }
    if (variant && *options && ApplyOptions(*variant, options)) reapply = true;
    // Done once, after all changes, so the hotkeys are applied in their final state.
    if (reapply) ApplyAllHotkeys();

    if (useErrorLevel) {
        bool enabled = false;
        // `hotkey` cannot be null here, as the paths that found or made none have returned. One
        // enabled variant is enough to expect a registration.
        for (const HotkeyVariant* v = hotkey->FirstVariant; v; v = v->Next) enabled = enabled || v->Enabled;
        // While the script is suspended, only an exempt hotkey is still expected to be registered;
        // for the rest a missing registration is not reported as 51.
        const bool active = enabled && (!ScriptIsSuspended() || HotkeyIsExempt(*hotkey));
        if (hotkey->Type == HotkeyType::Registered && !hotkey->AltTabAction && active && !hotkey->IsRegistered)
            SetErrorLevelNumber(51);
        else
            SetErrorLevelNumber(0);
    }
    return ExecResult::Ok;
}
