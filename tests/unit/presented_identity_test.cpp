// A packed executable that presents another path as the script's: what is taken from that
// path and what still names the executable.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/script_identity.h"
#include "loader/script_source.h"

namespace {

TEST(PresentedIdentity, ScriptTextsComeFromThePresentedPath) {
    ScriptIdentity id = MakeScriptIdentity(L"C:\\no such cache\\ab12\\tool.exe", L"C:\\no such project\\tool.pel");
    EXPECT_EQ(id.ScriptDir, L"C:\\no such project");
    EXPECT_EQ(id.ScriptName, L"tool.pel");
    EXPECT_EQ(id.ScriptFullPath, L"C:\\no such project\\tool.pel");
    EXPECT_TRUE(id.LegacyDialect);  // the dialect follows the name the script goes by
    // What is read and restarted is still the executable itself.
    EXPECT_EQ(id.ExePath, L"C:\\no such cache\\ab12\\tool.exe");
    EXPECT_EQ(id.QuotedExePath, L"\"C:\\no such cache\\ab12\\tool.exe\"");
    EXPECT_EQ(id.ExeDir, L"C:\\no such cache\\ab12\\");
}

TEST(PresentedIdentity, NoPresentedPathMeansTheExecutable) {
    ScriptIdentity id = MakeScriptIdentity(L"C:\\no such dir\\tool.exe", L"");
    EXPECT_EQ(id.ScriptFullPath, L"C:\\no such dir\\tool.exe");
}

TEST(PresentedIdentity, PackedPathsAsWindowsSeesThem) {
    EXPECT_EQ(PackedPathForWindows("C:\\proj\\lib.zrb"), L"C:\\proj\\lib.zrb");
    // Wine shows its root directory as drive Z: unless the prefix maps it elsewhere.
    const std::wstring fromLinux = PackedPathForWindows("/no-such-dir/lib.zrb");
    if (GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")) {
        EXPECT_EQ(fromLinux, L"Z:\\no-such-dir\\lib.zrb");
    } else {
        EXPECT_EQ(fromLinux, L"/no-such-dir/lib.zrb");  // outside Wine a Linux path stays as it is
    }
}

}  // namespace
