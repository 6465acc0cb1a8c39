// The ancestor dialect's commands that have no line of their own: each becomes one or
// two lines of the main table.
#include <cwchar>

#include "loader/line_construction.h"
#include "loader/line_construction_internal.h"

namespace linebuild {

ExecResult AppendLegacyConversion(const LegacyCommand& row, const wchar_t* const* args,
                                  const uint8_t* const* marks, int count) {
    // The inserted words carry no marks; the given arguments keep theirs.
    const wchar_t* texts[MaxArgLimit + 1] = {};
    const uint8_t* textMarks[MaxArgLimit + 1] = {};
    auto given = [&](int i) { return i < count ? args[i] : L""; };
    auto givenMarks = [&](int i) { return i < count ? marks[i] : nullptr; };

    switch (row.Conversion) {
        case LegacyConversion::SameArgs:
            return AppendLine(row.Target, args, count, marks);

        case LegacyConversion::PrependParam: {
            // LeftClick, X, Y is MouseClick with the button first.
            texts[0] = row.FirstParam;
            for (int i = 0; i < count && i < MaxArgLimit; ++i) {
                texts[i + 1] = args[i];
                textMarks[i + 1] = marks[i];
            }
            return AppendLine(row.Target, texts, count + 1, textMarks);
        }

        case LegacyConversion::TrayIconMenu: {
            texts[0] = L"Tray";
            texts[1] = EqualsNoCase(given(0), std::wcslen(given(0)), L"On") ? L"NoIcon" : L"Icon";
            return AppendLine(row.Target, texts, 2, textMarks);
        }

        case LegacyConversion::RepeatBlock:
            if (AppendLine(row.Target, args, count, marks) != ExecResult::Ok) return ExecResult::Fail;
            return AppendLine(CmdBlockBegin, nullptr, 0, nullptr);

        case LegacyConversion::BlockEnd:
            return AppendLine(CmdBlockEnd, nullptr, 0, nullptr);

        case LegacyConversion::ActiveTitle:
            texts[0] = given(0);
            textMarks[0] = givenMarks(0);
            texts[1] = L"A";
            return AppendLine(CmdWinGetTitle, texts, 2, textMarks);

        case LegacyConversion::ActiveStats: {
            // Title, Width, Height, X, Y: the title first, then the position in
            // WinGetPos order (X, Y, Width, Height).
            texts[0] = given(0);
            textMarks[0] = givenMarks(0);
            texts[1] = L"A";
            if (AppendLine(CmdWinGetTitle, texts, 2, textMarks) != ExecResult::Ok) return ExecResult::Fail;
            const int order[4] = {3, 4, 1, 2};
            for (int k = 0; k < 4; ++k) {
                texts[k] = given(order[k]);
                textMarks[k] = givenMarks(order[k]);
            }
            texts[4] = L"A";
            textMarks[4] = nullptr;
            return AppendLine(CmdWinGetPos, texts, 5, textMarks);
        }
    }
    return ExecResult::Fail;
}

}  // namespace linebuild
