// Invariants of the command table and its lookups.
#include "loader/command_table.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

namespace {

// Copying the name into a std::wstring makes EXPECT_EQ compare characters instead of pointers. The
// row's Name must not be null here; every_row_respects_its_limits asserts that for the whole
// table.
std::wstring NameOf(CommandId id) {
    return CommandRow(id).Name;
}

CommandId Lookup(const std::wstring& word) {
    return LookupCommand(word.c_str(), word.size());
}

const LegacyCommand* LookupLegacy(const std::wstring& word) {
    return LookupLegacyCommand(word.c_str(), word.size());
}

// Reads NumericArgs as a zero-terminated list, so {5, 6, 7, 8, 10, 0, 0} gives five positions. The
// bound of 7 keeps the loop inside the array when no zero is present; the result then has seven
// entries, which the limit of 6 in every_row_respects_its_limits rejects.
std::vector<int> NumericPositions(const CommandSpec& columns) {
    std::vector<int> positions;
    for (int k = 0; k < 7 && columns.NumericArgs[k] != 0; ++k)
        positions.push_back(columns.NumericArgs[k]);
    return positions;
}

}  // namespace

// Pins the ids and the rows separately. If a row were inserted in the middle without its constant,
// the id comparison would still hold for later commands, but the name comparison would fail
// because CommandRow would return the neighbouring row.
TEST(CommandTable, constants_name_the_rows_they_index) {
    struct Case { CommandId id; int expectedId; const wchar_t* name; };
    const Case cases[] = {
        {CmdNoCommand, 0, L""},           {CmdAssign, 1, L"="},
        {CmdAssignExpr, 2, L":="},        {CmdExpressionLine, 3, L""},
        {CmdAddAssign, 4, L"+="},         {CmdDivAssign, 7, L"/="},
        {CmdRepeat, 8, L"Repeat"},        {CmdElse, 9, L"Else"},
        {CmdIfIn, 10, L"in"},             {CmdIfIsNot, 15, L"is not"},
        {CmdIfNotBetween, 17, L"not between"}, {CmdIfExpression, 18, L""},
        {CmdIfEqual, 19, L"="},           {CmdIfLessOrEqual, 24, L"<="},
        {CmdIfWinExist, 25, L"IfWinExist"}, {CmdIfMsgBox, 33, L"IfMsgBox"},
        {CmdMsgBox, 34, L"MsgBox"},       {CmdStringGetPos, 52, L"StringGetPos"},
        {CmdSplitPath, 55, L"SplitPath"}, {CmdURLDownloadToFile, 63, L"URLDownloadToFile"},
        {CmdControlGetPos, 74, L"ControlGetPos"}, {CmdMouseGetPos, 88, L"MouseGetPos"},
        {CmdLoop, 104, L"Loop"},          {CmdBlockBegin, 108, L"{"},
        {CmdBlockEnd, 109, L"}"},         {CmdWinClose, 123, L"WinClose"},
        {CmdPixelSearch, 139, L"PixelSearch"}, {CmdSoundBeep, 152, L"SoundBeep"},
        {CmdFileGetShortcut, 176, L"FileGetShortcut"}, {CmdSetFormat, 191, L"SetFormat"},
        {CmdSetStoreCapslockMode, 203, L"SetStoreCapslockMode"}, {CmdGuiControlGet, 213, L"GuiControlGet"},
        {CmdFileEncoding, 216, L"FileEncoding"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, c.expectedId) << c.name;
        EXPECT_EQ(NameOf(c.id), c.name) << "id " << c.expectedId;
    }
    // The count is one more than the last id, since ids start at 0: rows 0 to 216 make 217.
    // Appending a command changes both this number and LastNamedCommand.
    EXPECT_EQ(CommandCount, 217);
    EXPECT_EQ(FirstNamedCommand, 25);
    EXPECT_EQ(LastNamedCommand, 216);
}

TEST(CommandTable, every_row_respects_its_limits) {
    for (int id = 0; id < CommandCount; ++id) {
        const CommandSpec& columns = CommandRow(static_cast<CommandId>(id));
        ASSERT_NE(columns.Name, nullptr) << id;
        EXPECT_LE(columns.RequiredArgs, columns.ArgLimit) << id;
        EXPECT_LE(columns.LegacyArgLimit(), 127) << id;
        // The legacy dialect may accept fewer parameters than the modern one but not more, so
        // ArgLimit is an upper bound for both.
        EXPECT_LE(columns.LegacyArgLimit(), columns.ArgLimit) << id;
        std::vector<int> numeric = NumericPositions(columns);
        EXPECT_LE(numeric.size(), 6u) << id;
        // NumericPositions stops at the first zero, so a position stored behind a gap would be
        // lost without notice. With {2, 0, 3} it returns one entry, and this loop then fails on
        // slot 2.
        for (size_t k = numeric.size(); k < 7; ++k)
            EXPECT_EQ(columns.NumericArgs[k], 0) << "id " << id << " slot " << k;
        for (int pos : numeric) {
            EXPECT_GE(pos, 1) << id;
            EXPECT_LE(pos, columns.ArgLimit) << id;
            EXPECT_TRUE(IsNumericParam(static_cast<CommandId>(id), pos)) << id;
        }
        // No property reaches past the last parameter, and none applies to position 0.
        for (int pos : {0, columns.ArgLimit + 1, 16, -1}) {
            // The probe at ArgLimit + 1 follows each row: for Else, whose limit is 0, it is
            // position 1. The negative probe requires the predicates to check the lower end of the
            // range as well as the upper one.
            EXPECT_FALSE(IsNumericParam(static_cast<CommandId>(id), pos)) << id << " pos " << pos;
            EXPECT_FALSE(IsOutputVarParam(static_cast<CommandId>(id), pos)) << id << " pos " << pos;
            EXPECT_FALSE(IsInputVarParam(static_cast<CommandId>(id), pos)) << id << " pos " << pos;
        }
        // A parameter is at most one of number, output variable, input variable.
        for (int pos = 1; pos <= columns.ArgLimit; ++pos) {
            // The three bool results are promoted to int and added, so a parameter that is both a
            // number and an output variable gives 2 and fails.
            int kinds = IsNumericParam(static_cast<CommandId>(id), pos) +
                        IsOutputVarParam(static_cast<CommandId>(id), pos) +
                        IsInputVarParam(static_cast<CommandId>(id), pos);
            EXPECT_LE(kinds, 1) << id << " pos " << pos;
        }
    }
}

TEST(CommandTable, only_the_internal_rows_are_unnamed) {
    for (int id = 0; id < CommandCount; ++id) {
        bool internal = id == CmdNoCommand || id == CmdExpressionLine || id == CmdIfExpression;
        EXPECT_EQ(NameOf(static_cast<CommandId>(id)).empty(), internal) << id;
    }
    EXPECT_EQ(Lookup(L""), CmdNoCommand);
    // A null pointer is valid input as long as the length is 0, so the lookup must test the length
    // before it reads a character.
    EXPECT_EQ(LookupCommand(nullptr, 0), CmdNoCommand);
}

TEST(CommandTable, every_command_word_finds_its_own_row) {
    for (int id = FirstNamedCommand; id <= LastNamedCommand; ++id) {
        std::wstring name = NameOf(static_cast<CommandId>(id));
        // Finding the same id again also proves that names are unique in this range: with a
        // duplicate, at least one of the two rows would get the other's id back.
        EXPECT_EQ(Lookup(name), id) << std::string(name.begin(), name.end());
        std::wstring upper = name, lower = name;
        for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
        for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
        EXPECT_EQ(Lookup(upper), id);
        EXPECT_EQ(Lookup(lower), id);
    }
}

// The words are chosen around shared prefixes: Run, RunAs and RunWait must each reach their own
// row, while Sen and WinWaitActiv, one letter short of a command, must find nothing. Blanks are
// not trimmed, so a caller has to strip them first.
TEST(CommandTable, lookup_matches_whole_words_only) {
    struct Case { const wchar_t* word; CommandId expected; };
    const Case cases[] = {
        {L"msgbox", CmdMsgBox},   {L"MSGBOX", CmdMsgBox},   {L"MsgBoxx", CmdNoCommand},
        {L"Msg", CmdNoCommand},   {L"MsgBox ", CmdNoCommand}, {L" MsgBox", CmdNoCommand},
        {L"Send", CmdSend},       {L"SendRaw", CmdSendRaw}, {L"Sen", CmdNoCommand},
        {L"Run", CmdRun},         {L"RunAs", CmdRunAs},     {L"RunWait", CmdRunWait},
        {L"winwaitactive", CmdWinWaitActive}, {L"WinWaitActiv", CmdNoCommand},
        {L"aaa", CmdNoCommand},   {L"zzz", CmdNoCommand},   {L"~", CmdNoCommand},
        {L"M\u00e9gBox", CmdNoCommand},  // non-ASCII letters are never folded into a match
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(c.word), c.expected) << std::string(c.word, c.word + std::wcslen(c.word));

    // Only `length` characters count: a word inside a longer line is found.
    const wchar_t line[] = L"MsgBox, hello";
    EXPECT_EQ(LookupCommand(line, 6), CmdMsgBox);
    EXPECT_EQ(LookupCommand(line, 3), CmdNoCommand);
}

TEST(CommandTable, operators_and_keyword_rows_are_not_command_words) {
    for (int id = 1; id < FirstNamedCommand; ++id) {
        std::wstring name = NameOf(static_cast<CommandId>(id));
        // Rows 3 and 18 have empty names and are skipped; the empty word is covered by
        // only_the_internal_rows_are_unnamed. What remains are names such as "=", "in" and "not
        // between", which the lookup must refuse although the table holds them.
        if (!name.empty()) {
            EXPECT_EQ(Lookup(name), CmdNoCommand) << id;
        }
    }
    // Repeat and Else have rows but are reached by other routes (Repeat via the legacy table).
    EXPECT_EQ(Lookup(L"Repeat"), CmdNoCommand);
    EXPECT_EQ(Lookup(L"else"), CmdNoCommand);
}

// The flag is not a summary of IsOutputVarParam. CmdAssignExpr has it clear here, yet
// variable_and_numeric_parameters_of_sample_rows expects its first parameter to be an output
// variable. Code that needs to know about one parameter must ask the predicate.
TEST(CommandTable, output_flag_follows_the_legacy_limit_byte) {
    struct Case { CommandId id; bool out; int legacyLimit; };
    const Case cases[] = {
        {CmdAssign, true, 2},       {CmdAssignExpr, false, 2},  {CmdInputBox, true, 11},
        {CmdInput, true, 4},        {CmdTransform, true, 4},    {CmdStringLeft, false, 3},
        {CmdSplitPath, true, 6},    {CmdRun, true, 4},          {CmdSend, false, 1},
        {CmdControlGetPos, true, 9}, {CmdMouseGetPos, true, 5}, {CmdRandom, false, 3},
        {CmdWinGetTitle, true, 3},  {CmdPixelSearch, true, 9},  {CmdFileSelectFile, true, 3},
        {CmdIniRead, true, 4},      {CmdFormatTime, true, 3},   {CmdGuiControl, false, 3},
        {CmdGuiControlGet, true, 4}, {CmdMsgBox, false, 3},    {CmdFileEncoding, false, 1},
    };
    for (const Case& c : cases) {
        const CommandSpec& columns = CommandRow(c.id);
        EXPECT_EQ(columns.HasOutputVars(), c.out) << int(c.id);
        EXPECT_EQ(columns.LegacyArgLimit(), c.legacyLimit) << int(c.id);
        // Reads the bit directly as well, so that HasOutputVars and the stored byte cannot drift
        // apart unnoticed.
        EXPECT_EQ((columns.LegacyByte & CommandSpec::OutputVarsBit) != 0, c.out) << int(c.id);
    }
}

TEST(CommandTable, arg_limit_depends_on_dialect_where_the_rows_differ) {
    struct Case { CommandId id; int modern; int legacy; };
    const Case cases[] = {
        {CmdMsgBox, 4, 3},    {CmdStringGetPos, 5, 3}, {CmdStringReplace, 5, 4},
        {CmdWinActivate, 4, 2}, {CmdWinKill, 5, 2},    {CmdFileRemoveDir, 2, 1},
        {CmdIniRead, 5, 4},   {CmdInputBox, 11, 11},   {CmdWinMenuSelectItem, 11, 11},
        {CmdElse, 0, 0},
    };
    // The second argument of ArgLimitFor selects the legacy limit when true. MsgBox gives 4
    // without it and 3 with it, while InputBox gives 11 either way.
    for (const Case& c : cases) {
        EXPECT_EQ(ArgLimitFor(c.id, false), c.modern) << int(c.id);
        EXPECT_EQ(ArgLimitFor(c.id, true), c.legacy) << int(c.id);
    }
}

// Each set lists the positions that have the property, and positions left out are expected not to
// have it. For SendMessage {1, 2, 3, 9} therefore also demands that positions 4 to 8 are not
// numeric. An empty set is a statement too: StringSplit has no output variable parameter.
TEST(CommandTable, variable_and_numeric_parameters_of_sample_rows) {
    struct Case { CommandId id; std::set<int> numeric, output, input; };
    const std::vector<Case> cases = {
        {CmdAssignExpr, {2}, {1}, {}},
        {CmdIfBetween, {}, {}, {1}},
        {CmdInputBox, {5, 6, 7, 8, 10}, {1}, {}},
        {CmdStringMid, {3, 4}, {1}, {2}},
        {CmdStringSplit, {}, {}, {2}},
        {CmdSplitPath, {}, {2, 3, 4, 5, 6}, {1}},
        {CmdRun, {}, {4}, {}},
        {CmdMouseGetPos, {5}, {1, 2, 3, 4}, {}},
        {CmdSendMessage, {1, 2, 3, 9}, {}, {}},
        {CmdPixelSearch, {3, 4, 5, 6, 7, 8}, {1, 2}, {}},
        {CmdWinMove, {1, 2, 3, 4, 5, 6}, {}, {}},
        {CmdFileGetShortcut, {}, {2, 3, 4, 5, 6, 7, 8}, {}},
        {CmdFileSetTime, {1, 4, 5}, {}, {}},
        {CmdGuiControl, {}, {}, {}},
        {CmdGuiControlGet, {}, {1}, {}},
        {CmdShutdown, {1}, {}, {}},
    };
    for (const Case& c : cases) {
        // Runs to the table-wide maximum instead of the row's own limit, so positions the command
        // cannot take are tested as well.
        for (int pos = 1; pos <= MaxArgLimit; ++pos) {
            EXPECT_EQ(IsNumericParam(c.id, pos), c.numeric.count(pos) == 1) << int(c.id) << " pos " << pos;
            EXPECT_EQ(IsOutputVarParam(c.id, pos), c.output.count(pos) == 1) << int(c.id) << " pos " << pos;
            EXPECT_EQ(IsInputVarParam(c.id, pos), c.input.count(pos) == 1) << int(c.id) << " pos " << pos;
        }
    }
}

// Whether Loop's second parameter names a variable depends on the text of its first argument,
// which the caller passes with its length. The word is matched as a whole and without regard to
// case.
TEST(CommandTable, loop_reads_its_second_parameter_as_a_variable_only_for_parse) {
    const std::wstring parse = L"pArSe", read = L"Read", longer = L"Parsex";
    EXPECT_TRUE(IsInputVarParam(CmdLoop, 2, parse.c_str(), parse.size()));
    EXPECT_FALSE(IsInputVarParam(CmdLoop, 1, parse.c_str(), parse.size()));
    EXPECT_FALSE(IsInputVarParam(CmdLoop, 3, parse.c_str(), parse.size()));
    EXPECT_FALSE(IsInputVarParam(CmdLoop, 2, read.c_str(), read.size()));
    EXPECT_FALSE(IsInputVarParam(CmdLoop, 2, longer.c_str(), longer.size()));
    // The same characters are passed with two lengths to show that the length decides, not the
    // terminator: 4 is one letter short, and 5 leaves out the trailing x and matches.
    EXPECT_FALSE(IsInputVarParam(CmdLoop, 2, longer.c_str(), 4));  // "Pars"
    EXPECT_TRUE(IsInputVarParam(CmdLoop, 2, longer.c_str(), 5));   // "Parse"
    // Without the first argument's text the answer is no, so a caller that omits it never learns
    // about the parsing form of Loop.
    EXPECT_FALSE(IsInputVarParam(CmdLoop, 2));
    // Other commands keep their fixed properties whatever their first argument is.
    EXPECT_FALSE(IsInputVarParam(CmdWhile, 2, parse.c_str(), parse.size()));
    EXPECT_TRUE(IsInputVarParam(CmdStringLen, 2, parse.c_str(), parse.size()));
}

TEST(CommandTable, ids_past_the_table_are_treated_as_no_command) {
    for (int id : {CommandCount, 230, 255}) {
        CommandId cid = static_cast<CommandId>(id);
        // Compares addresses, so the result must be row 0 itself and not merely a row with equal
        // contents. CommandCount, 217, is the first id past the table.
        EXPECT_EQ(&CommandRow(cid), &CommandRow(CmdNoCommand));
        EXPECT_EQ(ArgLimitFor(cid, false), 0);
        EXPECT_FALSE(IsNumericParam(cid, 1));
        EXPECT_FALSE(IsOutputVarParam(cid, 1));
    }
}

TEST(CommandTable, command_groups_cover_the_expected_rows) {
    std::set<int> assignment, ifOperator, ifFamily, between, ifWin, namedIf;
    // Goes on past CommandCount to 255, so a group predicate written as an open-ended comparison
    // would collect extra ids and fail.
    for (int id = 0; id < 256; ++id) {
        CommandId cid = static_cast<CommandId>(id);
        if (IsAssignmentCommand(cid)) assignment.insert(id);
        if (IsIfOperator(cid)) ifOperator.insert(id);
        if (IsIfFamilyCommand(cid)) ifFamily.insert(id);
        if (IsBetweenCommand(cid)) between.insert(id);
        if (IsIfWinCommand(cid)) ifWin.insert(id);
        if (IsNamedIfCommand(cid)) namedIf.insert(id);
    }
    EXPECT_EQ(assignment, (std::set<int>{CmdAssign, CmdAssignExpr, CmdAddAssign, CmdSubAssign,
                                         CmdMultAssign, CmdDivAssign}));
    EXPECT_EQ(between, (std::set<int>{CmdIfBetween, CmdIfNotBetween}));
    std::set<int> family;
    // Ids 10 to 24 form the family, fifteen in all. Taking out CmdIfExpression, 18, leaves the
    // fourteen expected from IsIfOperator, so reordering these rows affects both groups.
    for (int id = CmdIfIn; id <= CmdIfLessOrEqual; ++id) family.insert(id);
    EXPECT_EQ(ifFamily, family);
    family.erase(CmdIfExpression);
    EXPECT_EQ(ifOperator, family);
    EXPECT_EQ(ifWin, (std::set<int>{CmdIfWinExist, CmdIfWinNotExist, CmdIfWinActive, CmdIfWinNotActive}));
    // Nine is the number of ids from CmdIfWinExist, 25, to CmdIfMsgBox, 33. CmdMsgBox is the very
    // next id, which makes it the natural probe for a range that ends one too late.
    EXPECT_EQ(namedIf.size(), 9u);
    EXPECT_TRUE(namedIf.count(CmdIfMsgBox) && namedIf.count(CmdIfInString) && !namedIf.count(CmdMsgBox));
}

TEST(LegacyCommandTable, words_convert_to_main_table_commands) {
    struct Case {
        const wchar_t* word; int required, limit; std::vector<int> numeric;
        LegacyConversion conversion; CommandId target; const wchar_t* firstParam;
    };
    const std::vector<Case> cases = {
        {L"SetEnv", 1, 2, {}, LegacyConversion::SameArgs, CmdAssign, nullptr},
        {L"envsub", 1, 3, {2}, LegacyConversion::SameArgs, CmdSubAssign, nullptr},
        {L"EnvDiv", 2, 2, {2}, LegacyConversion::SameArgs, CmdDivAssign, nullptr},
        {L"IFEQUAL", 1, 2, {}, LegacyConversion::SameArgs, CmdIfEqual, nullptr},
        {L"IfGreaterOrEqual", 1, 2, {}, LegacyConversion::SameArgs, CmdIfGreaterOrEqual, nullptr},
        {L"IfLessOrEqual", 1, 2, {}, LegacyConversion::SameArgs, CmdIfLessOrEqual, nullptr},
        {L"LeftClick", 2, 2, {1, 2}, LegacyConversion::PrependParam, CmdMouseClick, L""},
        {L"RightClickDrag", 4, 4, {1, 2, 3, 4}, LegacyConversion::PrependParam, CmdMouseClickDrag, L"Right"},
        {L"HidePelornWin", 1, 1, {}, LegacyConversion::TrayIconMenu, CmdMenu, nullptr},
        {L"repeat", 0, 1, {1}, LegacyConversion::RepeatBlock, CmdRepeat, nullptr},
        {L"EndRepeat", 0, 0, {}, LegacyConversion::BlockEnd, CmdBlockEnd, nullptr},
        {L"WinGetActiveTitle", 1, 1, {}, LegacyConversion::ActiveTitle, CmdWinGetTitle, nullptr},
        {L"WinGetActiveStats", 5, 5, {}, LegacyConversion::ActiveStats, CmdWinGetTitle, nullptr},
    };
    for (const Case& c : cases) {
        std::string label(c.word, c.word + std::wcslen(c.word));
        const LegacyCommand* row = LookupLegacy(c.word);
        ASSERT_NE(row, nullptr) << label;
        EXPECT_EQ(row->Columns.RequiredArgs, c.required) << label;
        EXPECT_EQ(row->Columns.ArgLimit, c.limit) << label;
        EXPECT_EQ(row->Columns.LegacyArgLimit(), c.limit) << label;
        EXPECT_EQ(NumericPositions(row->Columns), c.numeric) << label;
        EXPECT_EQ(row->Conversion, c.conversion) << label;
        EXPECT_EQ(row->Target, c.target) << label;
        // Null and empty mean different things in FirstParam: SetEnv has none to prepend, while
        // LeftClick prepends an empty parameter. The null case is therefore compared as a pointer
        // and the other by its characters.
        if (c.firstParam == nullptr) {
            EXPECT_EQ(row->FirstParam, nullptr) << label;
        } else {
            ASSERT_NE(row->FirstParam, nullptr) << label;
            EXPECT_EQ(std::wstring(row->FirstParam), c.firstParam) << label;
        }
    }
}

TEST(LegacyCommandTable, every_row_is_found_by_name_and_by_whole_word_only) {
    for (int i = 0; i < LegacyCommandCount; ++i) {
        const LegacyCommand* row = LegacyCommandRow(i);
        ASSERT_NE(row, nullptr);
        std::wstring name = row->Columns.Name;
        // Pointer equality also rules out duplicate names, because a repeated name could return
        // just one of its two rows.
        EXPECT_EQ(LookupLegacy(name), row);
        EXPECT_EQ(LookupLegacy(name + L"x"), nullptr);
        // A new legacy word that equals an existing one plus a single letter would fail here,
        // since the shortened name would then find the other row.
        EXPECT_EQ(LookupLegacy(name.substr(0, name.size() - 1)), nullptr);
        EXPECT_LE(row->Columns.RequiredArgs, row->Columns.ArgLimit);
        // None shadows a main command word (the main table is searched first).
        EXPECT_EQ(Lookup(name), CmdNoCommand);
    }
    EXPECT_EQ(LegacyCommandRow(-1), nullptr);
    EXPECT_EQ(LegacyCommandRow(LegacyCommandCount), nullptr);
    EXPECT_EQ(LookupLegacy(L"MsgBox"), nullptr);
    EXPECT_EQ(LookupLegacy(L""), nullptr);
}
