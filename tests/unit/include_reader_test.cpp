// The reader taking in #Include files from a source held in memory: where the lines of
// each file go, with which file index and line number, and the errors.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/script_context.h"
#include "loader/include_paths.h"
#include "loader/include_source.h"
#include "loader/reader.h"
#include "support/recording_targets.h"

// Declared outside the unnamed namespace so that it links to the definition elsewhere in the test
// program. It returns a reference to one shared list, which SetUp has to empty before each test.
std::vector<std::wstring>& CapturedErrorReports();

namespace {

// Stands between the reader and the disk: tests fill it before calling Load, and the reader asks
// it for each resolved path. Lookup goes through IncludePathKey, so spellings differing in case or
// separator find the same entry.
class MemorySource : public IncludeSource {
public:
    // Its folder, /p, is where relative paths start, and the script itself counts as already
    // included.
    std::string Self = "/p/main.zrb";
    std::map<std::string, std::string> Files;  // by key
    std::vector<std::string> Folders;          // keys

    void Add(const std::string& path, const std::string& text) { Files[IncludePathKey(path)] = text; }

    std::string_view ScriptPath() override { return Self; }
    // On a hit `bytes` views the string held in Files, so that entry must not be changed while the
    // reader works. For a folder or a missing file `bytes` is left as it was.
    Kind Find(std::string_view path, std::string_view& bytes) override {
        const std::string key = IncludePathKey(path);
        for (const std::string& folder : Folders)
            if (folder == key) return Kind::Folder;
        auto it = Files.find(key);
        if (it == Files.end()) return Kind::Missing;
        bytes = it->second;
        return Kind::File;
    }
    // The "N:" prefix lets the expected texts show that a name went through here and is not the
    // bare path. Widening byte by byte suits the ASCII paths used.
    std::wstring DisplayName(std::string_view path) override { return L"N:" + std::wstring(path.begin(), path.end()); }
};

// Every line and directive with the file it came from: "NAME:LINE text".
class FileTaggingTargets : public RecordingTargets {
public:
    std::wstring Where() {
        const ScriptContext& script = Script();
        // Index 0 is the script itself. Line numbers count from 0, so the first line of a file
        // shows as ":0".
        const uint16_t index = script.ReadingFileIndex;
        std::wstring name = index == 0 ? L"main" : script.FileNames[index];
        return name + L":" + std::to_wstring(script.ReadingLineNumber) + L" ";
    }
    ExecResult ParseLogicalLine(wchar_t* text, size_t length, bool preset) override {
        // The base class has to run first: it adds the record that the next line puts the place in
        // front of.
        ExecResult result = RecordingTargets::ParseLogicalLine(text, length, preset);
        Records.back() = Where() + Records.back();
        return result;
    }
    DirectiveResult ProcessDirective(const wchar_t* line, size_t length) override {
        // Recorded before the base class fails it, so the output shows which file and line were
        // being read at that moment.
        if (std::wstring(line, length) == L"#bad") {
            Records.push_back(Where() + L"bad directive");
            return RecordingTargets::ProcessDirective(line, length);
        }
        return RecordingTargets::ProcessDirective(line, length);
    }
};

class IncludeReaderTest : public ::testing::Test {
protected:
    // Script() is one object shared by all tests, so everything the reader counts up or appends to
    // is put back to its starting value.
    void SetUp() override {
        ResetLexicalSettings(false);
        ScriptContext& script = Script();
        script.FileNames.assign(1, L"main");
        script.AutoExecOpen = false;
        script.ReadingLineNumber = 0;
        script.ReadingFileIndex = 0;
        script.PendingErrorLine = nullptr;
        script.LastLine = nullptr;
        CapturedErrorReports().clear();
    }
    // Leaves no pointer or file name of this test in the shared script state.
    void TearDown() override {
        Script().LastLine = nullptr;
        Script().PendingErrorLine = nullptr;
        Script().FileNames.assign(1, L"main");
        ResetLexicalSettings(false);
    }

    // Loads `text` as the main script. Errors are listed after all records, so the output does not
    // show when an error came relative to the lines. The result is checked with EXPECT, so the
    // text is still returned when it differs.
    std::wstring Load(const std::string& text, ExecResult expected = ExecResult::Ok) {
        FileTaggingTargets targets;
        targets.FailingDirectives.insert(L"#bad");
        ExecResult result = ReadScriptText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), targets, &source);
        EXPECT_EQ(result, expected);
        std::wstring out;
        for (const std::wstring& record : targets.Records) out += record + L"\n";
        for (const std::wstring& error : CapturedErrorReports()) out += L"error: " + error + L"\n";
        return out;
    }

    MemorySource source;
};

TEST_F(IncludeReaderTest, TwoLevelsEachWithItsOwnLineNumbers) {
    source.Add("/p/lib/first.zrb", "\n\nf1 = 1\n#Include lib\\second.zrb\nf2 = 2");
    source.Add("/p/lib/second.zrb", "s1 = 1");
    EXPECT_EQ(Load("m1 = 1\n#Include lib\\first.zrb\nm2 = 2"),
              L"main:0 line \"m1 = 1\"\n"
              L"N:/p/lib/first.zrb:2 line \"f1 = 1\"\n"
              L"N:/p/lib/second.zrb:0 line \"s1 = 1\"\n"
              L"N:/p/lib/first.zrb:4 line \"f2 = 2\"\n"
              L"main:2 line \"m2 = 2\"\n");
    ASSERT_EQ(Script().FileNames.size(), 3u);
    EXPECT_EQ(std::wstring(Script().FileNames[1]), L"N:/p/lib/first.zrb");
}

// Names that differ only in case or by "./" are one file. A file read by #IncludeAgain also counts
// as included, so the last #Include of y.zrb adds nothing.
TEST_F(IncludeReaderTest, IncludeTakesAFileOnceAndIncludeAgainEveryTime) {
    source.Add("/p/x.zrb", "x += 1");
    source.Add("/p/y.zrb", "y += 1");
    EXPECT_EQ(Load("#Include x.zrb\n#Include X.ZRB\n#Include ./x.zrb\n#IncludeAgain x.zrb\n#IncludeAgain x.zrb\n"
                   "#IncludeAgain y.zrb\n#Include y.zrb"),
              L"N:/p/x.zrb:0 line \"x += 1\"\n"
              L"N:/p/x.zrb:0 line \"x += 1\"\n"
              L"N:/p/x.zrb:0 line \"x += 1\"\n"
              L"N:/p/y.zrb:0 line \"y += 1\"\n");
    // The main script, three readings of x.zrb and one of y.zrb.
    EXPECT_EQ(Script().FileNames.size(), 5u);  // each reading has a file index of its own
}

TEST_F(IncludeReaderTest, TheScriptItselfCountsAsIncluded) {
    source.Add("/p/main.zrb", "never = 1");
    EXPECT_EQ(Load("#Include main.zrb\nm = 1"), L"main:1 line \"m = 1\"\n");
}

// The new starting folder stays in force, inside included files too: b.zrb is found in /p/lib, and
// "..\\c.zrb" from there is /p/c.zrb.
TEST_F(IncludeReaderTest, FolderLineMovesWhereRelativePathsStart) {
    source.Folders.push_back(IncludePathKey("/p/lib"));
    source.Add("/p/lib/a.zrb", "a = 1\n#Include b.zrb");
    source.Add("/p/lib/b.zrb", "b = 1");
    source.Add("/p/c.zrb", "c = 1");
    EXPECT_EQ(Load("#Include lib\n#Include a.zrb\n#Include ..\\c.zrb"),
              L"N:/p/lib/a.zrb:0 line \"a = 1\"\n"
              L"N:/p/lib/b.zrb:0 line \"b = 1\"\n"
              L"N:/p/c.zrb:0 line \"c = 1\"\n");
}

// The error ends the load, so "m = 2" is never reached.
TEST_F(IncludeReaderTest, MissingFileIsALoadErrorNamingIt) {
    EXPECT_EQ(Load("m = 1\n#Include gone.zrb\nm = 2", ExecResult::Fail),
              L"main:0 line \"m = 1\"\n"
              L"error: load-error line 1: #Include file \"N:/p/gone.zrb\" cannot be opened. [#Include gone.zrb]\n");
}

TEST_F(IncludeReaderTest, StarIIgnoresAMissingFile) {
    EXPECT_EQ(Load("#Include *i gone.zrb\n#IncludeAgain *i gone.zrb\nm = 1"), L"main:2 line \"m = 1\"\n");
}

TEST_F(IncludeReaderTest, IncludeWithoutAPathIsAnError) {
    EXPECT_EQ(Load("#Include", ExecResult::Fail), L"error: load-error line 0: Parameter #1 required [#Include]\n");
}

TEST_F(IncludeReaderTest, ErrorInsideAnIncludedFileCarriesItsFileAndLine) {
    source.Add("/p/inc.zrb", "ok = 1\n\n#bad");
    EXPECT_EQ(Load("#Include inc.zrb\nnever = 1", ExecResult::Fail),
              L"N:/p/inc.zrb:0 line \"ok = 1\"\n"
              L"N:/p/inc.zrb:2 bad directive\n"
              L"error: load-error line 2: Parameter #1 invalid [#bad]\n");
}

// b.zrb asks for a.zrb while a.zrb is still being read. The line is skipped, so a file has to
// count as included from its start, not from its end.
TEST_F(IncludeReaderTest, FilesIncludingEachOtherOnceEnd) {
    source.Add("/p/a.zrb", "a = 1\n#Include b.zrb");
    source.Add("/p/b.zrb", "b = 1\n#Include a.zrb");
    EXPECT_EQ(Load("#Include a.zrb"), L"N:/p/a.zrb:0 line \"a = 1\"\nN:/p/b.zrb:0 line \"b = 1\"\n");
}

TEST_F(IncludeReaderTest, AFileTakingItselfInAgainStopsWithAnError) {
    source.Add("/p/loop.zrb", "#IncludeAgain loop.zrb");
    const std::wstring out = Load("#Include loop.zrb", ExecResult::Fail);
    EXPECT_EQ(out, L"error: load-error line 0: #Include nesting too deep. [#IncludeAgain loop.zrb]\n");
    // One entry for the main script and one per level of nesting; the attempt that fails adds
    // none.
    EXPECT_EQ(Script().FileNames.size(), size_t(MaxIncludeDepth) + 1);
}

TEST_F(IncludeReaderTest, BlockCommentEndsWithItsFile) {
    // An unclosed comment in an included file does not swallow the lines after the
    // #Include line.
    source.Add("/p/a.zrb", "a = 1\n/*\nhidden = 1");
    EXPECT_EQ(Load("#Include a.zrb\nm = 1"), L"N:/p/a.zrb:0 line \"a = 1\"\nmain:1 line \"m = 1\"\n");
}

// With no source, "*i" still passes over its file and only the second line fails. The message
// shows the name as written, with no folder in front.
TEST_F(IncludeReaderTest, WithoutASourceNothingCanBeIncluded) {
    FileTaggingTargets targets;
    const std::string text = "#Include *i a.zrb\n#Include a.zrb";
    EXPECT_EQ(ReadScriptText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), targets), ExecResult::Fail);
    // ASSERT, because the next line reads element 0.
    ASSERT_EQ(CapturedErrorReports().size(), 1u);
    EXPECT_EQ(CapturedErrorReports()[0], L"load-error line 1: #Include file \"a.zrb\" cannot be opened. [#Include a.zrb]");
}

}  // namespace
