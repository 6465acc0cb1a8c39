// The file dialog's filter list made from the Filter parameter, and the multi-select result
// turned into the folder and names on lines of their own.
#include "commands/file_dialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring Nul(std::wstring text) {
    for (wchar_t& ch : text)
        if (ch == L'|') ch = L'\0';
    return text;
}

TEST(FileDialogs, FilterFromParameter) {
    EXPECT_EQ(FileDialogFilter(L""), Nul(L"All Files (*.*)|*.*||"));
    EXPECT_EQ(FileDialogFilter(L"Documents (*.txt; *.doc)"),
              Nul(L"Documents (*.txt; *.doc)|*.txt;*.doc|All Files (*.*)|*.*||"));
    EXPECT_EQ(FileDialogFilter(L"*.ini"), Nul(L"*.ini|*.ini|All Files (*.*)|*.*||"));
    // Up to the last ")": a pattern may hold parentheses of its own.
    EXPECT_EQ(FileDialogFilter(L"Odd (a(1).txt)"), Nul(L"Odd (a(1).txt)|a(1).txt|All Files (*.*)|*.*||"));
    EXPECT_EQ(FileDialogFilter(L"Broken (*.txt"), L"");
}

std::wstring Buffer(const wchar_t* withBars) { return Nul(withBars); }

TEST(FileDialogs, MultiSelectResultLines) {
    EXPECT_EQ(MultiSelectResult(Buffer(L"C:\\Docs|a.txt|b.txt||").c_str()), L"C:\\Docs\na.txt\nb.txt");
    EXPECT_EQ(MultiSelectResult(Buffer(L"C:\\Docs\\a.txt||").c_str()), L"C:\\Docs\na.txt");
    // A drive root keeps its backslash.
    EXPECT_EQ(MultiSelectResult(Buffer(L"C:\\a.txt||").c_str()), L"C:\\\na.txt");
    EXPECT_EQ(MultiSelectResult(Buffer(L"C:\\|a.txt|b.txt||").c_str()), L"C:\\\na.txt\nb.txt");
}

}  // namespace
