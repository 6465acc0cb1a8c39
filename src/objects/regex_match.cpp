// RegExMatch, the variables it fills, callouts into script functions, and what RegExMatch
// and RegExReplace share (the subject, the start position, the match context).
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "events/thread_state.h"
#include "expr/token_call.h"
#include "names/functions.h"
#include "names/scopes.h"
#include "objects/object.h"
#include "objects/regex_internal.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

// The subject of the outermost call, kept converted: a loop over the matches of one long
// text then converts it once. Calls made from callouts convert their own.
struct SubjectCache {
    std::wstring Text;
    Utf8Subject Subject;
    // False while the text and its conversion may be out of step, so a conversion that failed
    // halfway is not taken for a hit by the next call.
    bool Valid = false;
};
// Shorter subjects are converted into the call's own buffer, where comparing and copying for the
// cache would gain little.
constexpr size_t CachedSubjectMinChars = 1024;
// The number of RegexCall objects alive. It is 1 in the outermost call and higher in calls made
// from a callout; the shared subject, match block, context and group variable list are touched
// only at 1. It is a plain int without locking, so the calls must run on one system thread.
int g_callDepth = 0;

SubjectCache& LastSubject() {
    // Allocated once and never deleted, so no destructor runs for it at program exit.
    static auto* cache = new SubjectCache;
    return *cache;
}

pcre2_jit_stack* MainJitStack() {
    // Deeply nested patterns over long texts need more than the library's default.
    static pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
    // Null if the stack could not be created; callers then skip the assignment and matching runs
    // with the library's default.
    return stack;
}

void SetVarText(ScriptVar& var, const std::wstring& text) { (void)var.AssignText(text.c_str(), ptrdiff_t(text.size())); }

// Returns null for a name that is too long. Callers store the null all the same, because
// AssignGroupVars finds variables by their place in the list.
ScriptVar* GroupVar(const std::wstring& name, bool local) {
    if (name.size() > MaxFunctionNameLength) return nullptr;
    return ResolveVariable(name.c_str(), name.size(), local ? ScopeRequest::LocalIfFunction : ScopeRequest::GlobalOnly);
}

// The group variables the last call of RegExMatch found, so that a loop of calls with the
// same pattern and output variable does not look them up by name every time. Variables
// are never freed, so the pointers stay good; the function in scope is part of the key
// because a local name resolves differently in another function.
struct GroupVarCache {
    RegexHandle Regex;  // held, so that its address cannot come back for another pattern
    std::wstring BaseName;
    bool Local = false;
    ScriptFunc* Func = nullptr;
    // In group order from group 1; an entry is null where GroupVar refused the name.
    std::vector<ScriptVar*> Vars;  // two per group in position mode
};

}  // namespace

// Subject points at the member Own until Begin switches to the cached conversion, which is one
// reason the object must not be copied.
RegexCall::RegexCall() : Subject(&Own) { ++g_callDepth; }

// Lowers the depth even when Begin failed. OwnsMatch is still true if Begin returned before
// choosing a match block, but both pointers are null then and nothing is freed.
RegexCall::~RegexCall() {
    --g_callDepth;
    if (OwnsMatch) {
        if (MatchContext) pcre2_match_context_free(MatchContext);
        if (Match) pcre2_match_data_free(Match);
    }
}

// The order matters to callers: after a false return, a null Regex means the pattern did not
// compile, while a set Regex means that memory ran out. RegExReplaceRoutine picks its result by
// that difference.
bool RegexCall::Begin(ExprToken& textToken, ExprToken& patternToken, ScriptVar* outputVar) {
    wchar_t patternBuffer[NumberTextChars];
    size_t patternLength = 0;
    const wchar_t* pattern = TokenText(patternToken, patternBuffer, &patternLength);
    std::wstring error;
    Regex = CompileRegex(std::wstring_view(pattern, patternLength), &error);
    if (!Regex) {
        if (ScriptVar* errorLevel = ErrorLevelVar()) SetVarText(*errorLevel, error);
        return false;
    }
    size_t length = 0;
    // TextBuffer is a member, not a local like patternBuffer, because Text may point into it for
    // as long as the call lives.
    const wchar_t* text = TokenText(textToken, TextBuffer, &length);
    // Assigning the output variable must not change the text the groups are taken from.
    if (outputVar && textToken.Symbol == TokVar && textToken.Var->Resolved() == outputVar->Resolved()) {
        TextCopy.assign(text, length);
        text = TextCopy.c_str();
    }
    // Set before the conversion, so that a caller can still return the unchanged text when the
    // conversion fails.
    Text = text;
    TextLength = length;
    // A nested call must leave the cache alone: the outer match is suspended in its callout and
    // goes on reading those bytes afterwards.
    if (g_callDepth == 1 && length >= CachedSubjectMinChars) {
        SubjectCache& cache = LastSubject();
        // The contents are compared, not the pointer, since a variable may hold different text at
        // the same address. The length test comes first and spares the long comparison in most
        // cases of a changed text.
        if (!(cache.Valid && cache.Text.size() == length && std::wmemcmp(cache.Text.data(), text, length) == 0)) {
            // Cleared before anything is overwritten. If the copy throws or the conversion fails,
            // the cache stays invalid and the next long text is converted afresh.
            cache.Valid = false;
            try {
                cache.Text.assign(text, length);
            } catch (...) {
                return Fail(-6);
            }
            if (!cache.Subject.Assign(text, length)) return Fail(-6);
            cache.Valid = true;
        }
        Subject = &cache.Subject;
    } else if (!Own.Assign(text, length)) {
        return Fail(-6);
    }
    if (g_callDepth == 1) {
        // The outermost call reuses one match block and context: a loop of calls then
        // allocates nothing.
        static pcre2_match_context* shared = nullptr;
        static pcre2_match_data* sharedMatch = nullptr;
        // Capacity of the shared block in offset pairs: one for the whole match and one per group.
        static uint32_t sharedPairs = 0;
        if (!shared && (shared = pcre2_match_context_create(nullptr)))
            if (pcre2_jit_stack* stack = MainJitStack()) pcre2_jit_stack_assign(shared, nullptr, stack);
        // The block only grows. A pattern with 3 groups needs 4 pairs and gets 16; one with 20
        // groups then needs 21, so the block is replaced. With enough pairs, pcre2_match does not
        // return 0 for a vector that is too small, and its result can serve as the count of groups
        // set. If creation fails the pointer is null, and the next call tries again.
        if (!sharedMatch || sharedPairs < Regex->CaptureCount + 1) {
            if (sharedMatch) pcre2_match_data_free(sharedMatch);
            sharedPairs = Regex->CaptureCount + 1 < 16 ? 16 : Regex->CaptureCount + 1;
            sharedMatch = pcre2_match_data_create(sharedPairs, nullptr);
        }
        Match = sharedMatch;
        MatchContext = shared;
        // Set even when a creation failed, so the destructor never frees the static block and
        // context.
        OwnsMatch = false;
    } else {
        // A nested call needs its own block and context, since the suspended outer match is still
        // using the shared ones.
        Match = pcre2_match_data_create_from_pattern(Regex->Code, nullptr);
        MatchContext = pcre2_match_context_create(nullptr);
        if (MatchContext)
            if (pcre2_jit_stack* stack = MainJitStack()) pcre2_jit_stack_assign(MatchContext, nullptr, stack);
    }
    if (!Match || !MatchContext) return Fail(-6);
    // Set on each call, also to null: the shared context would otherwise keep the callout and the
    // object pointer of an earlier call that has since been destroyed.
    pcre2_set_callout(MatchContext, Regex->HasCallouts ? RunCallout : nullptr, this);
    return true;
}

// Returns false in any case, so that Begin can set ErrorLevel and leave in one statement.
bool RegexCall::Fail(int errorNumber) {
    if (ScriptVar* errorLevel = ErrorLevelVar()) (void)errorLevel->AssignInteger(errorNumber);
    return false;
}

// Turns the 1-based character position into a 0-based one, clamps it and converts it to bytes.
// With a text of 10 characters, 3 gives character 2, 0 gives 9 (the last character), -20 gives 0
// and 50 gives 10, the end, where only an empty match is possible.
size_t RegexCall::StartOffset(ExprToken* startToken) {
    int64_t start = 0;
    if (startToken) {
        wchar_t buffer[NumberTextChars];
        size_t length = 0;
        TokenText(*startToken, buffer, &length);
        if (length) start = TokenToInteger(*startToken) - 1;  // blank: from the start
    }
    const auto length = int64_t(TextLength);
    if (start < 0) start = start + length < 0 ? 0 : start + length;
    if (start > length) start = length;
    return Subject->ByteOffset(size_t(start));
}

// Returns one more than the highest group that was set, or a negative number for no match or an
// error. The UTF check is turned off so that a loop does not validate the whole subject on each
// round; in return the offset must lie on a character boundary, which callers ensure by using
// StartOffset, match ends or whole-character steps.
int RegexCall::Execute(size_t offset, uint32_t options) {
    return pcre2_match(Regex->Code, reinterpret_cast<PCRE2_SPTR>(Subject->Bytes()), Subject->ByteLength(), offset,
                       options | PCRE2_NO_UTF_CHECK, Match, MatchContext);
}

// Finds the variables, then leaves the writing to AssignGroupVars. A groupsSet of 0 means no match
// and blanks the variables, or sets them to 0 in position mode.
void RegexCall::AssignGroups(const std::wstring& baseName, bool local, const PCRE2_SIZE* offsets, uint32_t groupsSet) {
    const bool positions = Regex->PositionMode;
    const uint32_t groups = Regex->CaptureCount;
    static auto* cache = new GroupVarCache;
    ScriptFunc* func = CurrentThread().ActiveFunc;
    // Comparing the pattern's address is enough because the cache holds a handle to it. Callouts
    // of the outermost call also come here at depth 1, with the callout function as the active
    // one, so they use this cache too.
    const bool cached = g_callDepth == 1 && cache->Regex.get() == Regex.get() && cache->Local == local &&
                        cache->Func == func && cache->BaseName == baseName;
    if (!cached) {
        std::vector<ScriptVar*> vars;
        for (uint32_t n = 1; n <= groups; ++n) {
            const std::wstring& groupName = Regex->GroupNames[n];
            // With base name "m", unnamed group 2 gives "m2" and a group named "year" gives
            // "myear"; in position mode group 2 gives "mPos2" and "mLen2".
            const std::wstring suffix = groupName.empty() ? std::to_wstring(n) : groupName;
            if (positions) {
                vars.push_back(GroupVar(baseName + L"Pos" + suffix, local));
                vars.push_back(GroupVar(baseName + L"Len" + suffix, local));
            } else {
                vars.push_back(GroupVar(baseName + suffix, local));
            }
        }
        if (g_callDepth == 1) {
            cache->Regex = Regex;
            cache->BaseName = baseName;
            cache->Local = local;
            cache->Func = func;
            cache->Vars = vars;
        } else {
            // A nested call uses its list once and drops it, leaving the entry of the outermost
            // call in place.
            AssignGroupVars(vars, offsets, groupsSet);
            return;
        }
    }
    AssignGroupVars(cache->Vars, offsets, groupsSet);
}

// The list must have been built for this same pattern: entry n - 1 belongs to group n, or entries
// 2(n - 1) and 2(n - 1) + 1 in position mode.
void RegexCall::AssignGroupVars(const std::vector<ScriptVar*>& vars, const PCRE2_SIZE* offsets, uint32_t groupsSet) {
    const bool positions = Regex->PositionMode;
    std::vector<const std::wstring*> takenNames;  // named groups that took part (J)
    for (uint32_t n = 1; n <= Regex->CaptureCount; ++n) {
        const std::wstring& groupName = Regex->GroupNames[n];
        // The first test keeps offsets past the highest set group from being read; in a callout
        // their contents are undefined.
        const bool took = n < groupsSet && offsets[2 * n] != PCRE2_UNSET;
        if (!groupName.empty()) {
            bool skip = false;
            // Groups of the same name share one variable, so once one of them has taken part,
            // later ones must not overwrite it. For (?J)(?<y>a)|(?<y>b), the subject "a" sets y
            // from group 1 and skips group 2; the subject "b" first blanks y for group 1 and then
            // fills it from group 2.
            for (const std::wstring* name : takenNames)
                if (*name == groupName) skip = true;
            if (skip) continue;
            if (took) takenNames.push_back(&groupName);
        }
        const size_t from = took ? offsets[2 * n] : 0, to = took ? offsets[2 * n + 1] : 0;
        if (positions) {
            ScriptVar* pos = vars[2 * (n - 1)];
            ScriptVar* len = vars[2 * (n - 1) + 1];
            // Byte offsets become UTF-16 positions here. In "é12" a group matching "12" spans
            // bytes 2 to 4 but characters 1 to 3, so its position is 2 and its length 2.
            const size_t start = took ? Subject->CharOffset(from) : 0;
            const size_t end = took ? Subject->CharOffset(to) : 0;
            if (pos) (void)pos->AssignInteger(took ? int64_t(start) + 1 : 0);
            if (len) (void)len->AssignInteger(took && end > start ? int64_t(end - start) : 0);
        } else if (ScriptVar* var = vars[n - 1]) {
            if (!took) (void)var->AssignText();
            else SetGroupText(*var, from, to);
        }
    }
}

void RegexCall::SetGroupText(ScriptVar& var, size_t from, size_t to) {
    // Straight from the UTF-16 subject: no conversion back from UTF-8.
    const size_t start = Subject->CharOffset(from);
    // An end before the start is treated as empty, since the unsigned subtraction would wrap.
    const size_t end = Subject->CharOffset(to);
    (void)var.AssignText(Text + start, ptrdiff_t(end > start ? end - start : 0));
}

// ---- Callouts ----

namespace {

// Carries what SetCalloutGroups needs through the untyped pointer of CallWithTokens. It lives on
// RunCallout's stack, so it is good only during that call.
struct CalloutLocals {
    RegexCall* Call;
    pcre2_callout_block* Block;
    ScriptFunc* Func;
};

// The group variables belong to the callout function: named after its first parameter,
// made among its locals.
void SetCalloutGroups(void* data) {
    auto* locals = static_cast<CalloutLocals*>(data);
    ScriptFunc* func = locals->Func;
    // Without a parameter there is no base name for the variables.
    if (!func->Params || func->DeclaredParams == 0) return;
    ThreadState& thread = CurrentThread();
    ScriptFunc* saved = thread.ActiveFunc;
    // AssignGroups resolves local names, and keys its cache, by the active function. It must
    // therefore be the callout function for the moment, and the previous one is put back right
    // after.
    thread.ActiveFunc = func;
    // capture_top is one more than the highest group set so far, the same meaning as the result of
    // pcre2_match, so both can be passed as groupsSet.
    locals->Call->AssignGroups(VarName(func->Params[0].Var), true, locals->Block->offset_vector,
                               locals->Block->capture_top);
    CurrentThread().ActiveFunc = saved;
}

}  // namespace

// PCRE2 calls this in the middle of a match. Returning 0 lets matching go on, a positive number
// makes it fail at this point and try other ways, and a negative one ends the match and becomes
// the result of pcre2_match.
int RegexCall::RunCallout(pcre2_callout_block* block, void* data) {
    auto* call = static_cast<RegexCall*>(data);
    unsigned long number = block->callout_number;
    ScriptFunc* func = nullptr;
    if (block->callout_string) {
        std::wstring name;
        // A callout string can name its own function and change the number; one that does not
        // parse is passed over and matching goes on.
        if (!ParseCalloutString(reinterpret_cast<const char*>(block->callout_string), block->callout_string_length,
                                number, name))
            return 0;
        func = LookupFunction(name.c_str(), name.size());
    } else {
        // Looked up once per call, and a failed lookup is remembered too. A script that changes
        // pcre_callout during the match therefore affects only later calls.
        if (!call->DefaultCalloutLooked) {
            call->DefaultCalloutLooked = true;
            if (ScriptVar* var = LookupVariable(L"pcre_callout", 12, ScopeRequest::Any)) {
                const wchar_t* name = var->Resolved()->ContentsPointer(true);
                call->DefaultCallout = *name ? LookupFunction(name, std::wcslen(name)) : nullptr;
            }
        }
        func = call->DefaultCallout;
    }
    // With no script function to call, or with a failure already pending, the callout counts as
    // passed.
    if (!func || func->BuiltIn || RoutineFailurePending()) return 0;

    ThreadState& thread = CurrentThread();
    // Saved here and restored after the call, because the callout replaces the value the running
    // thread had.
    const int32_t savedEventInfo = thread.EventInfo;
    thread.EventInfo = int32_t(reinterpret_cast<uintptr_t>(block));

    const size_t matchStart = call->Subject->CharOffset(block->start_match);
    const size_t matchEnd = call->Subject->CharOffset(block->current_position);
    // The token holds a bare pointer into this string, so it must live until the call is over.
    // Position mode passes the length instead and needs no text.
    const std::wstring soFar = call->Regex->PositionMode ? std::wstring() : call->Subject->Text(block->start_match, block->current_position);
    ExprToken tokens[5];
    tokens[0].Symbol = call->Regex->PositionMode ? TokInteger : TokString;
    if (call->Regex->PositionMode) tokens[0].Integer = int64_t(matchEnd >= matchStart ? matchEnd - matchStart : 0);
    else tokens[0].Text = soFar.c_str(), tokens[0].Aux = 0;
    tokens[1].Symbol = TokInteger;
    tokens[1].Integer = int64_t(number);
    tokens[2].Symbol = TokInteger;
    tokens[2].Integer = int64_t(matchStart) + 1;
    // A zero-terminated copy that stays alive through the call. It is made for each callout that
    // reaches a function, so its cost grows with the length of the subject.
    const std::wstring subjectText(call->Text, call->TextLength);
    tokens[3].Symbol = TokString;
    tokens[3].Text = subjectText.c_str();
    tokens[3].Aux = 0;
    tokens[4].Symbol = TokString;
    tokens[4].Text = call->Regex->Pattern.c_str();
    tokens[4].Aux = 0;
    ExprToken* params[5] = {&tokens[0], &tokens[1], &tokens[2], &tokens[3], &tokens[4]};
    // A function that declares 2 parameters gets just the match so far and the callout number.
    const int passed = func->DeclaredParams < 5 ? int(func->DeclaredParams) : 5;

    wchar_t scratch[ScratchBufferChars];
    ExprToken result;
    result.Symbol = TokString;
    result.HeapText = nullptr;
    ResetResult(result, scratch);
    CalloutLocals locals{call, block, func};
    const TokenCallOutcome outcome = CallWithTokens(func, params, passed, result, SetCalloutGroups, &locals);
    CurrentThread().EventInfo = savedEventInfo;
    int verdict = 0;
    if (outcome == TokenCallOutcome::Failed) {
        verdict = PCRE2_ERROR_CALLOUT;  // the thread is ending: stop matching at once
    } else if (outcome != TokenCallOutcome::NotCalled) {
        const int64_t value = TokenToInteger(result);
        // Clamped, not cut to 32 bits: 4294967296 would be cut to 0 and mean "go on", while
        // clamped it stays positive and still rejects the match here.
        verdict = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int(value);
    }
    ResetResult(result, scratch);
    return verdict;
}

// ---- RegExMatch ----

void RegExMatchRoutine(ExprToken& result, ExprToken* params[], int paramCount) {
    result.Symbol = TokString;  // empty unless the call gets as far as matching
    result.Text = L"";
    result.HeapText = nullptr;
    ScriptVar* output = paramCount >= 3 && params[2]->Symbol == TokVar ? params[2]->Var : nullptr;
    RegexCall call;
    // Begin has already set ErrorLevel; the result stays empty, which differs from the 0 of a
    // plain failure to match.
    if (!call.Begin(*params[0], *params[1], output)) return;
    const size_t start = call.StartOffset(paramCount >= 4 ? params[3] : nullptr);
    const int rc = call.Execute(start, 0);
    // No match is an ordinary outcome with ErrorLevel 0. Other negative results go to ErrorLevel
    // as they are, including a negative number returned by a callout.
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) {
        call.Fail(rc);
        return;
    }
    if (ScriptVar* errorLevel = ErrorLevelVar()) (void)errorLevel->AssignText(L"0", 1);
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(call.Match);
    const bool matched = rc >= 0;
    size_t matchStart = 0, matchEnd = 0;
    if (matched) {
        matchStart = call.Subject->CharOffset(offsets[0]);
        matchEnd = call.Subject->CharOffset(offsets[1]);
    }
    if (output) {
        if (call.Regex->PositionMode) (void)output->AssignInteger(matched ? int64_t(matchEnd - matchStart) : 0);
        else if (matched) (void)output->AssignText(call.Text + matchStart, ptrdiff_t(matchEnd - matchStart));
        else (void)output->AssignText();
        // Done without a match too, so that the variables do not keep values from an earlier call.
        if (call.Regex->CaptureCount)
            call.AssignGroups(VarName(output), output->IsLocal != 0, offsets, matched ? uint32_t(rc) : 0);
    }
    result.Symbol = TokInteger;
    result.Integer = matched ? int64_t(matchStart) + 1 : 0;
}
