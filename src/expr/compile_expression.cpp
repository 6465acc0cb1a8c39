// The expression compiler's second stage: the operator-stack conversion of the infix array
// to postfix, parameter counting and checking of calls, insertion of default values, and
// the finished array in the permanent arena with integer literals pre-parsed and the
// short-circuit links pointing at their targets.
#include <cstring>

#include "base/messages.h"
#include "core/arena.h"
#include "core/error_report.h"
#include "expr/compile_internal.h"
#include "expr/expr_compiler.h"
#include "names/functions.h"
#include "native/dll_lookup.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

// DllCall("Name", ...): a function of a module already in the process is found once, here,
// and the call gets its address; any other name is looked up at each call.
void ResolveDllCallTarget(ExprToken& first) {
    // Only a literal name can be resolved now; a name held in a variable or built by an expression
    // has another symbol and stays for run time.
    if (first.Symbol != TokString) return;
    const DllFunction found = FindDllFunction(first.Text, false);
    if (found.Outcome != DllLookup::Found) return;
    first.Symbol = TokInteger;
    first.Integer = int64_t(reinterpret_cast<uintptr_t>(found.Address));
}

// An entry of the operator stack.
struct StackEntry {
    ExprToken Token;
    int Infix;               // index of the infix token it came from
    ArgRef* OuterCall;       // ( and [: the call record current before it
    bool IsCall;             // ( and [: the brackets of a call, whose commas count parameters
    int ParamStart;          // ( and [ of a call: output index where the current parameter began
    const wchar_t* CallText; // ( and [ of a call: where the call's text starts (error details)
};

// The link is kept as an infix index because the operator it leads to is usually still on the
// stack when the link is noted, with no output position yet. Finish translates it.
struct OutputEntry {
    ExprToken Token;
    int LinkInfix;  // the infix token evaluation may jump to, or -1
};

// Such a token already knows its variable, so Operand and CountParameter can turn it into TokVar
// where the variable itself is wanted rather than its text.
bool IsPlainDerefVar(const ExprToken& token) {
    return token.Symbol == TokDoubleDeref && token.Aux < FastVarTagLimit && token.Var &&
           (token.Var->Kind == KindNormal || token.Var->Kind == KindClipboard);
}

// Relies on the symbols from OpNegate to OpDeref being numbered without a foreign one between
// them; OpNotWord lies apart and is tested by itself.
bool IsUnarySymbol(uint32_t symbol) {
    return (symbol >= OpNegate && symbol <= OpDeref) || symbol == OpNotWord;
}

// A member set counts as an assignment because it too waits on the stack for the value to its
// right.
bool IsAssignLike(uint32_t symbol) { return IsAssignmentSymbol(symbol) || symbol == OpMemberSet; }

// Operands go straight to out_, while operators wait in stack_ until a weaker operator, a closer,
// a comma or the end pops them. The brackets on the stack remember the enclosing call, so nested
// calls restore currentCall_ as they close. The infix array is changed along the way, and the
// counters are never reset, so one object serves one expression.
class Converter {
public:
    Converter(ScriptLine& line, LineArg& arg, InfixToken* infix, int count)
        : line_(line), arg_(arg), infix_(infix), count_(count) {}

    ExecResult Run();

private:
    ExecResult Error(const wchar_t* message, const wchar_t* detail = nullptr) {
        return ReportLineError(&line_, message, ErrorKind::Error, detail);
    }
    ExecResult CallError(const wchar_t* message, const StackEntry& bracket);

    StackEntry& Top() { return stack_[top_]; }
    bool Push(const ExprToken& token, int infix) {
        if (top_ + 1 >= MaxPostfixTokens) return false;
        StackEntry& e = stack_[++top_];
        // Clears what an earlier entry left in this slot, such as IsCall or OuterCall, which only
        // the bracket handlers set again.
        e = StackEntry{};
        e.Token = token;
        e.Infix = infix;
        return true;
    }
    bool Emit(const ExprToken& token, int infix) {
        // One place stays free so that the OpEnd added by Finish still fits within
        // MaxPostfixTokens.
        if (outCount_ >= MaxPostfixTokens - 1) return false;
        OutputEntry& o = out_[outCount_];
        o.Token = token;
        o.Token.Link = nullptr;
        o.LinkInfix = -1;
        // Links find their targets through this entry. A token made up here, such as a default
        // value, comes with -1 and can't be a target.
        if (infix >= 0) infixToOut_[infix] = outCount_;
        ++outCount_;
        return true;
    }
    // Pops the top operator to the output; the call-carrying operators leave as calls.
    bool PopToOutput() {
        // The caller must have ruled out the base entry, since nothing here checks for an empty
        // stack.
        StackEntry& e = stack_[top_--];
        ExprToken token = e.Token;
        if (token.Symbol == OpMemberSet || token.Symbol == OpRegexMatch) token.Symbol = OpCall;
        return Emit(token, e.Infix);
    }
    ExecResult Overflow() { return Error(MessageText(Msg::ExpressionTooLong)); }

    ExecResult Operand(int i);
    ExecResult PushOperator(int i);
    ExecResult OpenParen(int i);
    ExecResult CloseParen(int i);
    ExecResult CloseBracket(int i);
    ExecResult Colon(int i);
    ExecResult Comma(int i);
    ExecResult End();
    // Says what ended a parameter: only a comma may leave one blank, and only a closing
    // parenthesis may end a list with nothing in it.
    enum class Closer { Comma, Paren, Bracket };
    ExecResult CountParameter(int i, StackEntry& bracket, Closer closer);
    ExecResult Finish();

    ScriptLine& line_;
    LineArg& arg_;
    InfixToken* infix_;
    int count_;
    StackEntry stack_[MaxPostfixTokens];
    int top_ = 0;
    OutputEntry out_[MaxPostfixTokens];
    int outCount_ = 0;
    int infixToOut_[MaxPostfixTokens];
    // Null inside grouping parentheses, which makes a comma there an operator instead of a
    // parameter separator.
    ArgRef* currentCall_ = nullptr;
    int skipUntil_ = -1;    // an infix token consumed by the one before it
    int callParenAt_ = -1;  // the infix index of the ( that opens the call just pushed
};

ExecResult Converter::Run() {
    // The base entry is a sentinel: the popping loops stop at it and report an unmatched closer
    // instead of running below the stack.
    stack_[0] = StackEntry{};
    stack_[0].Token.Symbol = TokStackBase;
    stack_[0].Infix = -1;
    // Tokens that never reach the output, such as parentheses, keep -1.
    for (int i = 0; i < count_; ++i) infixToOut_[i] = -1;
    for (int i = 0; i < count_; ++i) {
        if (i == skipUntil_) continue;
        const uint32_t symbol = infix_[i].Token.Symbol;
        ExecResult r;
        if (IsOperandSymbol(symbol)) {
            r = Operand(i);
        } else {
            switch (symbol) {
            case OpOpenParen: r = OpenParen(i); break;
            case OpOpenBracket:
                if (!Push(infix_[i].Token, i)) return Overflow();
                Top().OuterCall = currentCall_;
                Top().IsCall = true;
                Top().ParamStart = outCount_;
                Top().CallText = infix_[i].Where;
                // The [ token carries its own call record, unlike a ( which takes it from the
                // OpCall below it.
                currentCall_ = infix_[i].Token.Call;
                r = ExecResult::Ok;
                break;
            case OpCloseParen: r = CloseParen(i); break;
            case OpCloseBracket: r = CloseBracket(i); break;
            case OpTernaryElse: r = Colon(i); break;
            case OpComma: r = Comma(i); break;
            case OpCall:
                if (!Push(infix_[i].Token, i)) return Overflow();
                Top().CallText = infix_[i].Where;
                // The tokenizer must put the call's ( right after the name; OpenParen recognises
                // it by this index.
                callParenAt_ = i + 1;
                r = ExecResult::Ok;
                break;
            case OpMemberGet: {
                // Its name operand is already out: emitted at once.
                ExprToken call = infix_[i].Token;
                call.Symbol = OpCall;
                r = Emit(call, i) ? ExecResult::Ok : Overflow();
                break;
            }
            case OpEnd: r = End(); break;
            default: r = PushOperator(i); break;
            }
        }
        if (r != ExecResult::Ok) return ExecResult::Fail;
    }
    return Finish();
}

ExecResult Converter::Operand(int i) {
    ExprToken token = infix_[i].Token;
    if (IsPlainDerefVar(token)) {
        // An assignment target must be the variable itself, not its text; so must the
        // operand of the address-of operator.
        const uint32_t next = infix_[i + 1].Token.Symbol;
        // A postfix or assignment operator shows up as the next infix token, a prefix one as the
        // stack top, so both sides are looked at. Reading i + 1 needs a token after each operand,
        // which OpEnd provides at the end.
        const uint32_t top = Top().Token.Symbol;
        if (IsAssignmentSymbol(next) || next == OpPostIncrement || next == OpPostDecrement || top == OpPreIncrement ||
            top == OpPreDecrement || top == OpAddress)
            token.Symbol = TokVar;
    }
    return Emit(token, i) ? ExecResult::Ok : Overflow();
}

ExecResult Converter::PushOperator(int i) {
    const uint32_t symbol = infix_[i].Token.Symbol;
    const uint8_t own = Precedence(symbol);
    // Own precedence 10 gives threshold 10, so an equal operator on top is popped first and the
    // group runs left to right. Own precedence 11 gives 12, so an equal one stays and the group
    // runs right to left.
    const uint8_t threshold = uint8_t(own + (own & 1));  // odd: right-associative
    for (;;) {
        const uint32_t top = Top().Token.Symbol;
        // An assignment pops only a deref: in a + b := 2 it goes above the +, so b is assigned
        // first and then added. Likewise the minus in 2 ** -1 stays above the power and is applied
        // before it.
        if (IsAssignLike(symbol) ? top != OpDeref : (top == OpPower && IsUnarySymbol(symbol)) || Precedence(top) < threshold)
            break;
        if (!PopToOutput()) return Overflow();
    }
    // The left operand is completely out by now, so the last output entry is the one that yields
    // its value and carries the link.
    if (!Push(infix_[i].Token, i)) return Overflow();
    // The short-circuit operators and ? let their left operand (or condition) jump to them.
    if ((symbol == OpAnd || symbol == OpOr || symbol == OpTernaryIf) && outCount_ > 0)
        out_[outCount_ - 1].LinkInfix = i;
    return ExecResult::Ok;
}

ExecResult Converter::OpenParen(int i) {
    const bool call = i == callParenAt_ && Top().Token.Symbol == OpCall;
    ArgRef* outer = currentCall_;
    // Record and text have to be read before the push below, which puts the parenthesis on top of
    // the OpCall.
    ArgRef* record = call ? Top().Token.Call : nullptr;
    const wchar_t* callText = call ? Top().CallText : nullptr;
    if (!Push(infix_[i].Token, i)) return Overflow();
    StackEntry& paren = Top();
    paren.OuterCall = outer;
    paren.IsCall = call;
    paren.ParamStart = outCount_;
    paren.CallText = callText;
    currentCall_ = record;
    return ExecResult::Ok;
}

ExecResult Converter::CloseParen(int i) {
    for (;;) {
        const uint32_t top = Top().Token.Symbol;
        if (top == OpOpenParen) break;
        if (top == TokStackBase) return Error(MessageText(Msg::MissingOpenParen));
        if (top == OpOpenBracket) return Error(MessageText(Msg::MismatchedBrackets));
        if (!PopToOutput()) return Overflow();
    }
    StackEntry paren = Top();
    // The last parameter is counted while currentCall_ still names this call; the outer record
    // comes back only afterwards. CountParameter gets the real stack entry, as it updates
    // ParamStart.
    if (paren.IsCall && CountParameter(i, Top(), Closer::Paren) != ExecResult::Ok) return ExecResult::Fail;
    currentCall_ = paren.OuterCall;
    --top_;
    // Grouping parentheses simply vanish, their contents being already in the output.
    if (!paren.IsCall || Top().Token.Symbol != OpCall) return ExecResult::Ok;
    ArgRef* record = Top().Token.Call;
    if (record->Target == MemberCallRoutine() && infix_[i + 1].Token.Symbol == OpAssign) {
        // x.y(a) := v sets the member with its parameters.
        record->Target = MemberSetRoutine();
        // The assigned value becomes one more parameter, and no comma or closer will count it. The
        // := is skipped because the waiting OpMemberSet takes its place.
        ++record->ActualParams;
        Top().Token.Symbol = OpMemberSet;
        skipUntil_ = i + 1;
        return ExecResult::Ok;
    }
    // With all parameters out, the call itself can follow them.
    return PopToOutput() ? ExecResult::Ok : Overflow();
}

ExecResult Converter::CloseBracket(int i) {
    for (;;) {
        const uint32_t top = Top().Token.Symbol;
        if (top == OpOpenBracket) break;
        if (top == TokStackBase) return Error(MessageText(Msg::MissingOpenBracket));
        if (top == OpOpenParen) return Error(MessageText(Msg::MismatchedBrackets));
        if (!PopToOutput()) return Overflow();
    }
    // In obj[] this finds a blank parameter closed by a bracket and reports it.
    if (CountParameter(i, Top(), Closer::Bracket) != ExecResult::Ok) return ExecResult::Fail;
    StackEntry bracket = Top();
    ArgRef* record = bracket.Token.Call;
    currentCall_ = bracket.OuterCall;
    const uint32_t next = infix_[i + 1].Token.Symbol;
    const wchar_t* closer = infix_[i].Where;
    // The parenthesis must touch the bracket; with a space between, obj[name] (args) isn't taken
    // as a method call.
    if (next == OpOpenParen && infix_[i + 1].Where == closer + 1) {
        // obj[name](args) calls the method of that name.
        if (record->ActualParams != 2)
            return CallError(MessageText(Msg::NameParameterBeforeList), bracket);
        record->Target = MemberCallRoutine();
        // The entry stays on the stack under its new symbol, so OpenParen finds an OpCall on top
        // and the arguments are added to the record that already counts the name.
        Top().Token.Symbol = OpCall;  // the ( that follows makes its record current
        callParenAt_ = i + 1;
        return ExecResult::Ok;
    }
    --top_;
    if (next == OpAssign) {
        record->Target = MemberSetRoutine();
        // Counts the value to the right of :=, which arrives after the bracket has closed.
        ++record->ActualParams;
        ExprToken set = bracket.Token;
        set.Symbol = OpMemberSet;
        skipUntil_ = i + 1;
        // Like any assignment it waits for its value; only a deref on top goes first.
        while (Top().Token.Symbol == OpDeref)
            if (!PopToOutput()) return Overflow();
        return Push(set, bracket.Infix) ? ExecResult::Ok : Overflow();
    }
    ExprToken get = bracket.Token;
    get.Symbol = OpCall;
    return Emit(get, bracket.Infix) ? ExecResult::Ok : Overflow();
}

ExecResult Converter::Colon(int i) {
    for (;;) {
        const uint32_t top = Top().Token.Symbol;
        if (top == OpTernaryIf) break;
        if (top == TokStackBase) return Error(MessageText(Msg::ColonWithoutQuestion));
        if (top == OpOpenParen) return Error(MessageText(Msg::MissingParenBeforeColon));
        if (top == OpOpenBracket) return Error(MessageText(Msg::MissingBracketBeforeColon));
        if (!PopToOutput()) return Overflow();
    }
    StackEntry question = Top();
    --top_;
    // For a ? b : c the output becomes a b ? c :, with a linked to the ? and the ? linked to the
    // colon. The colon waits on the stack until the else-branch is out.
    if (!Emit(question.Token, question.Infix)) return Overflow();
    out_[outCount_ - 1].LinkInfix = i;  // after the then-branch, evaluation jumps past the :
    return Push(infix_[i].Token, i) ? ExecResult::Ok : Overflow();
}

ExecResult Converter::Comma(int i) {
    while (Precedence(Top().Token.Symbol) >= Precedence(OpComma))
        if (!PopToOutput()) return Overflow();
    // Between parameters the comma ends one and is itself dropped; elsewhere it stays as an
    // operator.
    StackEntry& top = Top();
    if ((top.Token.Symbol == OpOpenParen || top.Token.Symbol == OpOpenBracket) && top.IsCall && currentCall_)
        return CountParameter(i, top, Closer::Comma);
    if (!Push(infix_[i].Token, i)) return Overflow();
    // In a comma list, var = value assigns.
    if (i + 2 < count_) {
        // Rewrites the infix token before Run reaches it: in x := 1, y = 2 the second = becomes an
        // assignment, whereas y + 1 = 2 after the comma stays a comparison.
        const ExprToken& var = infix_[i + 1].Token;
        if ((var.Symbol == TokVar || IsPlainDerefVar(var)) && infix_[i + 2].Token.Symbol == OpEqual)
            infix_[i + 2].Token.Symbol = OpAssign;
    }
    return ExecResult::Ok;
}

ExecResult Converter::End() {
    for (;;) {
        const uint32_t top = Top().Token.Symbol;
        if (top == TokStackBase) return ExecResult::Ok;
        // Every closer removes its opener, so one still on the stack here was never closed.
        if (top == OpOpenParen) return Error(MessageText(Msg::MissingCloseParen));
        if (top == OpOpenBracket) return Error(MessageText(Msg::MissingCloseBracket));
        if (!PopToOutput()) return Overflow();
    }
}

// The call's text, from its name (or bracket) to the matching closer, for error details.
ExecResult Converter::CallError(const wchar_t* message, const StackEntry& bracket) {
    const wchar_t* text = arg_.Text;
    const wchar_t* end = text + arg_.Length;
    const wchar_t* from = bracket.CallText ? bracket.CallText : text;
    // Scanning starts at the opening bracket, which raises depth to 1.
    const wchar_t* p = infix_[bracket.Infix].Where;
    int depth = 0;
    bool quoted = false;
    for (; p < end; ++p) {
        // A doubled quote inside a string flips the state twice and so leaves it unchanged.
        if (*p == L'"') quoted = !quoted;
        if (quoted) continue;
        // In f(a[1], 2) depth goes 1, 2, 1, 0 and the scan stops just past the last parenthesis.
        if (*p == L'(' || *p == L'[') ++depth;
        else if ((*p == L')' || *p == L']') && --depth <= 0) {
            ++p;
            break;
        }
    }
    wchar_t detail[1024];
    // Longer call texts are cut to 1023 characters, leaving room for the terminator.
    size_t length = size_t(p - from) < 1023 ? size_t(p - from) : 1023;
    std::memcpy(detail, from, length * sizeof(wchar_t));
    detail[length] = L'\0';
    return Error(message, detail);
}

ExecResult Converter::CountParameter(int i, StackEntry& bracket, Closer closer) {
    ArgRef* record = currentCall_;
    if (!record) return ExecResult::Ok;
    // With no target known yet, only the general MaxParams limit applies and the minimum isn't
    // checked.
    auto* func = static_cast<ScriptFunc*>(record->Target);
    const bool user = func && !func->BuiltIn && func->Params;
    const uint32_t previous = infix_[i - 1].Token.Symbol;
    const bool directlyAfterOpener = i - 1 == bracket.Infix;
    // The count before this parameter is also its index in Params.
    const uint32_t count = record->ActualParams;

    // The empty list in f() adds no parameter and goes straight to the minimum check below.
    if (!(closer == Closer::Paren && directlyAfterOpener)) {
        uint32_t most = func ? func->DeclaredParams : MaxParams;
        if (most > MaxParams) most = MaxParams;
        // With two declared parameters, the third arrives with count 2 and is refused.
        if (count >= most) return CallError(MessageText(Msg::TooManyParamsPassed), bracket);
        const bool blank = directlyAfterOpener || previous == OpComma;
        if (blank) {
            // So f(a,,c) is accepted if the second parameter is optional in a user function, but
            // f(a,) is not, since a parenthesis closes the blank.
            if (closer != Closer::Comma || !user || count < func->RequiredParams)
                return CallError(MessageText(Msg::BlankParameter), bracket);
            // An optional parameter left blank gets its default.
            const ParamDecl& param = func->Params[count];
            ExprToken value{};
            switch (param.DefaultKind) {
            case DefaultInteger: value.Symbol = TokInteger; value.Integer = param.Default.Integer; break;
            case DefaultFloat: value.Symbol = TokFloat; value.Float = param.Default.Float; break;
            default: value.Symbol = TokString; value.Text = param.Default.Text ? param.Default.Text : SharedEmptyText; break;
            }
            if (!Emit(value, -1)) return Overflow();
        } else if (user && func->Params[count].PassByRef) {
            if (outCount_ <= bracket.ParamStart)
                return Error(MessageText(Msg::ByRefNeedsVariable), VarName(func->Params[count].Var));
            // In postfix the outermost operation of a parameter comes last, so this token decides:
            // x := 1 ends in the assignment and passes, x + 1 ends in the + and is refused.
            ExprToken& last = out_[outCount_ - 1].Token;
            if (IsPlainDerefVar(last)) last.Symbol = TokVar;  // passed as the variable itself
            const uint32_t s = last.Symbol;
            if (!(s == TokVar || s == TokDoubleDeref || s == OpComma || s == OpTernaryElse || s == OpPreIncrement ||
                  s == OpPreDecrement || IsAssignmentSymbol(s)))
                return Error(MessageText(Msg::ByRefNeedsVariable), VarName(func->Params[count].Var));
        }
        // ParamStart + 1 means the first parameter is a single token; a name joined from several
        // parts is left for run time. ParamStart must not be moved on before this test.
        if (count == 0 && func && func->BuiltIn && outCount_ == bracket.ParamStart + 1 &&
            IsFunctionNamed(func, L"DllCall"))
            ResolveDllCallTarget(out_[outCount_ - 1].Token);
        record->ActualParams = uint8_t(count + 1);
        bracket.ParamStart = outCount_;
    }
    // A comma promises further parameters, so the minimum is checked only at the closer.
    if (closer != Closer::Comma && func && record->ActualParams < func->RequiredParams)
        return CallError(MessageText(Msg::TooFewParamsPassed), bracket);
    return ExecResult::Ok;
}

ExecResult Converter::Finish() {
    const size_t bytes = size_t(outCount_ + 1) * sizeof(ExprToken);
    auto* tokens = static_cast<ExprToken*>(ScriptArena().Allocate(bytes));
    if (!tokens) return Error(MessageText(Msg::OutOfMemory));
    for (int j = 0; j < outCount_; ++j) {
        ExprToken& t = tokens[j];
        t = out_[j].Token;
        t.Link = nullptr;
        if (t.Symbol == TokRawOperand) {
            // Null marks a literal without a ready integer, such as 1.5; integer literals are
            // converted once here and the result is kept in the arena.
            t.PreParsed = nullptr;
            if (ClassifyNumber(t.Text, ScriptNumber) == NumberInteger) {
                auto* cell = static_cast<int64_t*>(ScriptArena().Allocate(sizeof(int64_t)));
                if (!cell) return Error(MessageText(Msg::OutOfMemory));
                *cell = TextToInteger(t.Text);
                t.PreParsed = cell;
            }
        }
    }
    for (int j = 0; j < outCount_; ++j) {
        // Goes from infix index to output index; a target that was never emitted leaves the link
        // null.
        const int target = out_[j].LinkInfix >= 0 ? infixToOut_[out_[j].LinkInfix] : -1;
        if (target >= 0) tokens[j].Link = &tokens[target];
    }
    tokens[outCount_] = ExprToken{};
    tokens[outCount_].Symbol = OpEnd;
    // Set last, so a conversion that fails leaves Compiled as it was.
    arg_.Compiled = tokens;
    return ExecResult::Ok;
}

}  // namespace

ExecResult CompileExpressionArg(ScriptLine& line, LineArg& arg) {
    // The working arrays live only for this compilation (about 40 KB of stack, at load time).
    InfixToken infix[MaxPostfixTokens];
    int count = 0;
    if (TokenizeExpression(line, arg, infix, count) != ExecResult::Ok) return ExecResult::Fail;
    // The converter works directly on the local infix array, which must outlive Run. The compiled
    // array holds copies of the tokens, and its links point within itself.
    Converter converter(line, arg, infix, count);
    return converter.Run();
}
