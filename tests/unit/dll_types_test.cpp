// The type words of DllCall as a table: each text (and, for a bare word, the variable's
// name) with the type, by-address and unsigned flags it must give.
#include "native/dll_types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TypeCase {
    const wchar_t* Text;
    const wchar_t* Name;  // the variable's name, for a bare word; none for a quoted one
    DllType Type;
    bool ByAddress;
    bool IsUnsigned;
};

constexpr TypeCase Cases[] = {
    {L"Int", nullptr, DllTypeInt, false, false},
    {L"int", nullptr, DllTypeInt, false, false},
    {L"UInt", nullptr, DllTypeInt, false, true},
    {L"uint", nullptr, DllTypeInt, false, true},
    {L"Ptr", nullptr, DllTypeInt, false, false},
    {L"UPtr", nullptr, DllTypeInt, false, true},
    {L"PtrP", nullptr, DllTypeInt, true, false},
    {L"Ptr*", nullptr, DllTypeInt, true, false},
    {L"Short", nullptr, DllTypeShort, false, false},
    {L"UShort", nullptr, DllTypeShort, false, true},
    {L"Char", nullptr, DllTypeChar, false, false},
    {L"UChar", nullptr, DllTypeChar, false, true},
    {L"Int64", nullptr, DllTypeInt64, false, false},
    {L"UInt64", nullptr, DllTypeInt64, false, true},
    {L"Float", nullptr, DllTypeFloat, false, false},
    {L"Double", nullptr, DllTypeDouble, false, false},
    {L"Str", nullptr, DllTypeStr, false, false},
    {L"WStr", nullptr, DllTypeStr, false, false},
    {L"AStr", nullptr, DllTypeAStr, false, false},
    {L"STR", nullptr, DllTypeStr, false, false},
    // The by-address forms: a star, p or P at the end, spaces and tabs around it.
    {L"Int*", nullptr, DllTypeInt, true, false},
    {L"Int *", nullptr, DllTypeInt, true, false},
    {L"Int\t*  ", nullptr, DllTypeInt, true, false},
    {L"IntP", nullptr, DllTypeInt, true, false},
    {L"Intp", nullptr, DllTypeInt, true, false},
    {L"UIntP", nullptr, DllTypeInt, true, true},
    {L"Int64*", nullptr, DllTypeInt64, true, false},
    {L"DoubleP", nullptr, DllTypeDouble, true, false},
    {L"FloatP", nullptr, DllTypeFloat, true, false},
    {L"Str*", nullptr, DllTypeStr, true, false},
    {L"AStrP", nullptr, DllTypeAStr, true, false},
    // Anything after the star leaves the word whole, and it matches nothing.
    {L"Int *x", nullptr, DllTypeInvalid, false, false},
    {L"Int**", nullptr, DllTypeInvalid, false, false},
    {L"IntPP", nullptr, DllTypeInvalid, false, false},
    {L"Int Int", nullptr, DllTypeInvalid, false, false},
    // Words that are no type.
    {L"", nullptr, DllTypeInvalid, false, false},
    {L"U", nullptr, DllTypeInvalid, false, false},
    {L"UU", nullptr, DllTypeInvalid, false, false},
    {L"UUInt", nullptr, DllTypeInvalid, false, false},
    {L"Integer", nullptr, DllTypeInvalid, false, false},
    {L" Int", nullptr, DllTypeInvalid, false, false},
    {L"Int ", nullptr, DllTypeInvalid, false, false},
    {L"P", nullptr, DllTypeInvalid, false, false},
    {L"*", nullptr, DllTypeInvalid, false, false},
    {L"Long", nullptr, DllTypeInvalid, false, false},
    {L"Int32Int32Int32Int32Int32Int32Int", nullptr, DllTypeInvalid, false, false},
    // A bare word is an empty variable: its name is the type.
    {L"", L"UInt", DllTypeInt, false, true},
    {L"", L"IntP", DllTypeInt, true, false},
    {L"", L"Str", DllTypeStr, false, false},
    {L"", L"Count", DllTypeInvalid, false, false},
    // The text wins over the name when it is a type.
    {L"Double", L"Str", DllTypeDouble, false, false},
    {L"bogus", L"Short", DllTypeShort, false, false},
};

TEST(DllTypes, TableOfTypeWords) {
    for (const TypeCase& c : Cases) {
        const DllArgType type = ParseDllType(c.Text, c.Name);
        const std::wstring label = std::wstring(L"text \"") + c.Text + L"\" name " + (c.Name ? c.Name : L"(none)");
        EXPECT_EQ(type.Type, c.Type) << std::string(label.begin(), label.end());
        EXPECT_EQ(type.ByAddress, c.ByAddress) << std::string(label.begin(), label.end());
        EXPECT_EQ(type.IsUnsigned, c.IsUnsigned) << std::string(label.begin(), label.end());
    }
}

TEST(DllTypes, StackBytesOfEachForm) {
    EXPECT_EQ(DllStackBytes(ParseDllType(L"Int64")), 8);
    EXPECT_EQ(DllStackBytes(ParseDllType(L"Double")), 8);
    EXPECT_EQ(DllStackBytes(ParseDllType(L"Int64*")), 4);  // the address of the value
    EXPECT_EQ(DllStackBytes(ParseDllType(L"DoubleP")), 4);
    EXPECT_EQ(DllStackBytes(ParseDllType(L"Float")), 4);
    EXPECT_EQ(DllStackBytes(ParseDllType(L"Char")), 4);
    EXPECT_EQ(DllStackBytes(ParseDllType(L"Str")), 4);
}

TEST(DllTypes, CdeclPrefix) {
    struct CdeclCase {
        const wchar_t* Text;
        bool Cdecl;
        const wchar_t* Rest;
    };
    const CdeclCase cases[] = {
        {L"Cdecl", true, L""},          {L"CDECL Int64", true, L"Int64"}, {L"cdecl\t Double", true, L"Double"},
        {L"CdeclInt", true, L"Int"},    {L"Cdec", false, nullptr},        {L" Cdecl", false, nullptr},
        {L"Int", false, nullptr},       {L"", false, nullptr},
    };
    for (const CdeclCase& c : cases) {
        const wchar_t* rest = nullptr;
        EXPECT_EQ(StartsWithCdecl(c.Text, &rest), c.Cdecl);
        if (c.Cdecl) EXPECT_EQ(std::wstring(rest), std::wstring(c.Rest));
    }
}

}  // namespace
