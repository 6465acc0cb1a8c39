#pragma once
// One RegExMatch or RegExReplace call: its compiled pattern, its subject in UTF-8, the
// match data and context, and the callouts it runs. Shared by regex_match and
// regex_replace.
#include <string>
#include <vector>

#include "objects/regex.h"

struct ScriptFunc;
struct ScriptVar;

struct RegexCall {
    RegexCall();
    ~RegexCall();
    RegexCall(const RegexCall&) = delete;
    RegexCall& operator=(const RegexCall&) = delete;

    // Compiles (ErrorLevel gets the compile error) and converts the subject; false when
    // the call cannot go on (ErrorLevel set).
    bool Begin(ExprToken& textToken, ExprToken& patternToken, ScriptVar* outputVar);
    // Sets ErrorLevel to the number; false.
    bool Fail(int errorNumber);
    // The byte offset of the start parameter (1 when absent; 0 and below count from the end).
    size_t StartOffset(ExprToken* startToken);
    // pcre2_match from a byte offset.
    int Execute(size_t offset, uint32_t options);
    // The group variables: base name plus the number or the group's name (position mode:
    // plus "Pos" and "Len" first), made in the local or global scope.
    void AssignGroups(const std::wstring& baseName, bool local, const PCRE2_SIZE* offsets, uint32_t groupsSet);

    void AssignGroupVars(const std::vector<ScriptVar*>& vars, const PCRE2_SIZE* offsets, uint32_t groupsSet);
    void SetGroupText(ScriptVar& var, size_t from, size_t to);

    static int RunCallout(pcre2_callout_block* block, void* data);

    RegexHandle Regex;
    const wchar_t* Text = nullptr;  // the subject as UTF-16
    size_t TextLength = 0;
    Utf8Subject* Subject;           // Own, or the converted subject of the last long text
    Utf8Subject Own;
    std::wstring TextCopy;
    wchar_t TextBuffer[NumberTextChars];
    pcre2_match_data* Match = nullptr;
    pcre2_match_context* MatchContext = nullptr;
    ScriptFunc* DefaultCallout = nullptr;  // named by pcre_callout
    bool DefaultCalloutLooked = false;
    bool OwnsMatch = true;  // false: the shared block and context of the outermost call
};

void RegExMatchRoutine(ExprToken& result, ExprToken* params[], int paramCount);
void RegExReplaceRoutine(ExprToken& result, ExprToken* params[], int paramCount);
