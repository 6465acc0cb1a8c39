// The tokeniser of the expression compiler: one left-to-right pass over an argument's text
// that makes the infix array. Words the reference scanner recorded become variables and
// calls; every other word is a literal.
#include <cstring>

#include "base/chars.h"
#include "base/messages.h"
#include "core/arena.h"
#include "core/error_report.h"
#include "expr/compile_internal.h"
#include "names/functions.h"
#include "loader/reader.h"
#include "values/script_var.h"
#include "values/value_settings.h"

namespace {


bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// ASCII only, unlike an unquoted word, which runs up to a delimiter. MemberAccess turns down a
// name that stops at a character in neither set.
bool IsMemberNameChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || IsAsciiDigit(c) || c == L'_';
}

// The characters that end an unquoted word; the point too while a member name is read.
bool IsDelimiter(wchar_t c, bool pointEnds) {
    // The deref character is not in the list, so a word runs on through %name% parts, and Word and
    // DoubleDeref can see the name as one piece.
    switch (c) {
    case L'\0': case L' ': case L'\t': case L'<': case L'>': case L'=': case L'/': case L'|':
    case L'^': case L',': case L':': case L'*': case L'&': case L'~': case L'!': case L'(':
    case L')': case L'[': case L']': case L'+': case L'-': case L'?':
        return true;
    case L'.':
        return pointEnds;
    default:
        return false;
    }
}


// `text` needs no terminator. The test of word[i] stops the loop at the end of a shorter `word`,
// and the last line rejects a longer one: "no" with length 2 fails against "not" because word[2]
// is t.
bool SameWordNoCase(const wchar_t* text, size_t length, const wchar_t* word) {
    for (size_t i = 0; i < length; ++i)
        if (word[i] == L'\0' || AsciiLower(text[i]) != AsciiLower(word[i])) return false;
    return word[length] == L'\0';
}

// A variable without a name matches nothing.
bool VarNamed(const ScriptVar* var, const wchar_t* name) {
    return var->Name && SameWordNoCase(var->Name, std::wcslen(var->Name), name);
}

// Lets NumberWordEnd tell a hex digit e from an exponent: 0x1e+5 has to stay a sum.
bool StartsHex(const wchar_t* text) {
    if (*text == L'-') ++text;
    return text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
}

// The walk has three cursors that move together: pos_ in the text, ref_ in the recorded references
// and count_ in the output. What an ambiguous character means depends on the last token written,
// so tokens have to be appended strictly in text order. One object serves one Run.
class Tokenizer {
public:
    // An argument without text is walked as an empty one, which leaves just OpEnd in the array.
    Tokenizer(ScriptLine& line, LineArg& arg, InfixToken* infix)
        : line_(line), text_(arg.Text ? arg.Text : SharedEmptyText), n_(arg.Text ? arg.Length : 0),
          ref_(ArgRefs(arg)), infix_(infix), deref_(Lexical().DerefChar), noEnv_(ValueConfig().NoEnv) {}

    ExecResult Run(int& count);

private:
    ExecResult Error(const wchar_t* message, const wchar_t* detail = nullptr) {
        return ReportLineError(&line_, message, ErrorKind::Error, detail);
    }

    // Besides the operand kinds this takes in postfix ++ and --, closing brackets and OpMemberGet,
    // so the minus in `x.y - 1` subtracts. OpCall and OpMemberSet lie above the limit: what
    // follows them starts a new operand.
    bool AfterOperand() const { return count_ > 0 && infix_[count_ - 1].Token.Symbol < OpOpenParen; }

    // Appends a token; false after "Expression too long".
    InfixToken* Add(uint32_t symbol, size_t at) {
        if (count_ >= MaxInfixTokens) {
            (void)Error(MessageText(Msg::ExpressionTooLong));
            return nullptr;
        }
        InfixToken& t = infix_[count_++];
        t.Token = ExprToken{};
        t.Token.Symbol = symbol;
        t.Where = text_ + at;
        return &t;
    }
    // An operand-like token right after an operand is joined to it: adjacency concatenates.
    InfixToken* AddOperand(uint32_t symbol, size_t at) {
        // `x "a"` becomes x, OpConcat, "a", so one call may use two entries. Both go through Add
        // and its length check.
        if (AfterOperand() && !Add(OpConcat, at)) return nullptr;
        return Add(symbol, at);
    }

    // A record with a null Position ends the list. The cursor stays where it is; whoever consumes
    // the reference advances ref_.
    const ArgRef* NextRef() const { return ref_ && ref_->Position ? ref_ : nullptr; }
    // Looks at the next reference only, which works because ref_ is moved on as soon as a
    // reference is consumed and the list follows text order.
    bool RefAt(size_t at) const {
        const ArgRef* ref = NextRef();
        return ref && ref->Position == text_ + at;
    }

    // Contract of the handlers: each starts at pos_ and, on Ok, has moved pos_ past what it took.
    // Run loops until pos_ reaches n_, so a handler that returned Ok without moving would keep it
    // there forever.
    ExecResult Reference(const ArgRef& ref);
    ExecResult DoubleDeref(size_t start);
    ExecResult QuotedString();
    ExecResult Minus();
    ExecResult Point();
    ExecResult MemberAccess();
    ExecResult OpenBracket();
    ExecResult Word();
    ExecResult Operator(uint32_t symbol, size_t length) {
        // Appended before pos_ moves, so that Where points at the operator's first character.
        if (!Add(symbol, pos_)) return ExecResult::Fail;
        pos_ += length;
        return ExecResult::Ok;
    }

    // Length of a number word at `from` (a point does not end it); a mantissa ending in e
    // or E takes the sign and the digits after it, so that 1.0e+5 is one literal.
    size_t NumberWordEnd(size_t from) const {
        size_t end = from;
        while (end < n_ && !IsDelimiter(text_[end], false)) ++end;
        // In 1.0e+5 the scan stops at the plus with end 4; text_[3] is e, the digit run ends at 6,
        // and the word becomes six characters long.
        if (end > from && end < n_ && (text_[end - 1] == L'e' || text_[end - 1] == L'E') &&
            (text_[end] == L'+' || text_[end] == L'-') && !StartsHex(text_ + from)) {
            size_t digits = end + 1;
            while (digits < n_ && IsAsciiDigit(text_[digits])) ++digits;
            // Without a digit after the sign, as in 1e+x, the sign stays an operator and the word
            // ends before it.
            if (digits > end + 1) end = digits;
        }
        return end;
    }

    ScriptLine& line_;
    // The reference records' Position pointers are compared with addresses in this buffer, so it
    // has to be the very text they were recorded on, not a copy.
    const wchar_t* text_;
    size_t n_;
    // Next reference not yet consumed; it only moves forward. Null when the argument has none.
    const ArgRef* ref_;
    InfixToken* infix_;
    int count_ = 0;
    size_t pos_ = 0;
    wchar_t deref_;
    bool noEnv_;
};

// Skips blanks, brings ref_ level with pos_, then hands over to a reference or to the rule for the
// character. `count` is written only on success; after Fail the array is left half filled.
ExecResult Tokenizer::Run(int& count) {
    for (;;) {
        while (pos_ < n_ && IsBlank(text_[pos_])) ++pos_;
        // References the walk has passed (there should be none) are not looked at again.
        while (NextRef() && ref_->Position < text_ + pos_) ++ref_;
        if (pos_ >= n_) break;
        // Tested before the switch: a word that starts at a recorded reference would otherwise be
        // taken by Word as a literal.
        if (const ArgRef* ref = NextRef(); ref && ref->Position == text_ + pos_) {
            if (Reference(*ref) != ExecResult::Ok) return ExecResult::Fail;
            continue;
        }
        const wchar_t c = text_[pos_];
        // Past the end both lookahead characters read as null, so the operator tests below need no
        // bounds checks. Longer operators have to be tested before their prefixes, or <<= would
        // come out as << and =.
        const wchar_t next = pos_ + 1 < n_ ? text_[pos_ + 1] : L'\0';
        const wchar_t third = pos_ + 2 < n_ ? text_[pos_ + 2] : L'\0';
        ExecResult r = ExecResult::Ok;
        switch (c) {
        case L'"':
            r = QuotedString();
            break;
        case L'!':
            r = next == L'=' ? Operator(OpNotEqual, 2) : Operator(OpBang, 1);
            break;
        case L'&':
            // With an operand before it, & is the bitwise operator; otherwise it takes an address.
            // The token before decides, not the spacing.
            r = next == L'&'   ? Operator(OpAnd, 2)
                : next == L'=' ? Operator(OpAssignBitAnd, 2)
                               : Operator(AfterOperand() ? OpBitAnd : OpAddress, 1);
            break;
        case L'(':
            // obj[name](...) is a method call, not a concatenation with a parenthesis.
            if (count_ > 0 && infix_[count_ - 1].Token.Symbol == OpCloseBracket && pos_ > 0 && text_[pos_ - 1] == L']') {
                // Operator adds no OpConcat here. The bracket must touch the parenthesis:
                // `obj[name] (x)` with a blank goes to the other branch and concatenates.
                r = Operator(OpOpenParen, 1);
            } else {
                // `a (b)` gets an OpConcat, while the parenthesis after an OpCall token gets none,
                // since OpCall does not count as an operand.
                r = AddOperand(OpOpenParen, pos_) ? (++pos_, ExecResult::Ok) : ExecResult::Fail;
            }
            break;
        case L')':
            r = Operator(OpCloseParen, 1);
            break;
        case L']':
            r = Operator(OpCloseBracket, 1);
            break;
        case L',':
            r = Operator(OpComma, 1);
            break;
        case L'?':
            r = Operator(OpTernaryIf, 1);
            break;
        case L'*':
            // `**` is taken first; a single * multiplies after an operand and dereferences
            // elsewhere.
            r = next == L'='   ? Operator(OpAssignMultiply, 2)
                : next == L'*' ? Operator(OpPower, 2)
                               : Operator(AfterOperand() ? OpMultiply : OpDeref, 1);
            break;
        case L'+':
            if (next == L'=') r = Operator(OpAssignAdd, 2);
            else if (next == L'+') r = Operator(AfterOperand() ? OpPostIncrement : OpPreIncrement, 2);
            else if (AfterOperand()) r = Operator(OpAdd, 1);
            else ++pos_;  // a unary plus changes nothing
            break;
        case L'-':
            r = Minus();
            break;
        case L'/':
            if (next == L'/') r = third == L'=' ? Operator(OpAssignFloorDivide, 3) : Operator(OpFloorDivide, 2);
            else r = next == L'=' ? Operator(OpAssignDivide, 2) : Operator(OpDivide, 1);
            break;
        case L':':
            r = next == L'=' ? Operator(OpAssign, 2) : Operator(OpTernaryElse, 1);
            break;
        case L'<':
            if (next == L'<') r = third == L'=' ? Operator(OpAssignShiftLeft, 3) : Operator(OpShiftLeft, 2);
            else if (next == L'=') r = Operator(OpLessEqual, 2);
            else if (next == L'>') r = Operator(OpNotEqual, 2);
            else r = Operator(OpLess, 1);
            break;
        case L'=':
            r = next == L'=' ? Operator(OpEqualCase, 2) : Operator(OpEqual, 1);
            break;
        case L'>':
            if (next == L'=') r = Operator(OpGreaterEqual, 2);
            else if (next == L'>') r = third == L'=' ? Operator(OpAssignShiftRight, 3) : Operator(OpShiftRight, 2);
            else r = Operator(OpGreater, 1);
            break;
        case L'^':
            r = next == L'=' ? Operator(OpAssignBitXor, 2) : Operator(OpBitXor, 1);
            break;
        case L'|':
            r = next == L'|'   ? Operator(OpOr, 2)
                : next == L'=' ? Operator(OpAssignBitOr, 2)
                               : Operator(OpBitOr, 1);
            break;
        case L'~':
            if (next == L'=') {
                // The operator travels as a call of RegExMatch. Its parameter count is fixed at 2
                // here, for the operands on either side.
                ArgRef* record = NewCallRecord(line_, text_ + pos_, LookupFunction(L"RegExMatch", 10), 2);
                InfixToken* t = record ? Add(OpRegexMatch, pos_) : nullptr;
                if (!t) return ExecResult::Fail;
                t->Token.Call = record;
                pos_ += 2;
            } else {
                r = Operator(OpBitNot, 1);
            }
            break;
        case L'.':
            r = Point();
            break;
        case L'[':
            r = OpenBracket();
            break;
        default:
            r = Word();
            break;
        }
        if (r != ExecResult::Ok) return ExecResult::Fail;
    }
    // OpEnd is written directly instead of through Add, so the length is tested once more, this
    // time against MaxPostfixTokens.
    if (count_ >= MaxPostfixTokens) return Error(MessageText(Msg::ExpressionTooLong));
    infix_[count_].Token = ExprToken{};
    infix_[count_].Token.Symbol = OpEnd;
    infix_[count_].Where = text_ + n_;
    // The count includes OpEnd: `a + b` gives 4, an empty argument 1.
    count = count_ + 1;
    return ExecResult::Ok;
}

// Expects `ref` to be the reference at pos_. A function name becomes OpCall, a reference that
// starts with the deref character goes to DoubleDeref, and the rest are plain variables.
ExecResult Tokenizer::Reference(const ArgRef& ref) {
    if (ref.CallsFunction) {
        InfixToken* t = AddOperand(OpCall, pos_);
        if (!t) return ExecResult::Fail;
        // The argument's own reference record doubles as the call record, so it is written to
        // although the walk otherwise reads the list as const.
        ArgRef& record = const_cast<ArgRef&>(ref);
        record.ActualParams = 0;  // counted again by the conversion
        t->Token.Call = &record;
        pos_ += ref.RefLength;
        ++ref_;
        return ExecResult::Ok;
    }
    // Leaves ref_ alone, since DoubleDeref walks over this reference itself and counts it.
    if (text_[pos_] == deref_) return DoubleDeref(pos_);
    auto* var = static_cast<ScriptVar*>(ref.Target);
    // The general form, read through GetText. The cases below narrow it to a constant or an
    // in-place variable, or keep the symbol and add a tag.
    InfixToken* t = AddOperand(TokDoubleDeref, pos_);
    if (!t) return ExecResult::Fail;
    t->Token.Var = var;
    if (var && var->Kind == KindBuiltIn) {
        // true and false are constants; A_Index and A_EventInfo come from the thread as numbers.
        if (VarNamed(var, L"true") || VarNamed(var, L"false")) {
            t->Token.Symbol = TokInteger;
            // Integer overlays the Var stored above, so the token no longer knows its variable;
            // the name test has to use the local pointer.
            t->Token.Integer = VarNamed(var, L"true") ? 1 : 0;
        } else if (VarNamed(var, L"A_Index")) {
            // Aux lies beside Var, not over it, so the token keeps the variable as well as the
            // tag.
            t->Token.Aux = FastVarLoopIndex;
        } else if (VarNamed(var, L"A_EventInfo")) {
            t->Token.Aux = FastVarEventInfo;
        }
    } else if (var && var->Kind == KindNormal && noEnv_) {
        // Without the environment fallback an ordinary variable is read in place.
        t->Token.Symbol = TokVar;
    }
    pos_ += ref.RefLength;
    ++ref_;
    return ExecResult::Ok;
}

// A name built at run time from literal parts and %name% references, starting at `start`.
ExecResult Tokenizer::DoubleDeref(size_t start) {
    // Finds the end of the name, copies its text and its references into the arena, and emits one
    // operand, followed by OpCall when a parenthesis touches the name. For Array%i% the list has
    // one reference plus its terminator.
    size_t end = start;
    // Saved before the loop moves ref_; the references passed are then first[0] to first[refCount
    // - 1].
    const ArgRef* first = NextRef();
    int refCount = 0;
    while (end < n_) {
        if (RefAt(end)) {
            // Jumps over the whole reference, so its characters are not tested as delimiters.
            end += ref_->RefLength;
            ++ref_;
            ++refCount;
            continue;
        }
        if (IsDelimiter(text_[end], false)) break;
        ++end;
    }
    // The jump over a reference is not checked against n_, so the end is cut back here before it
    // is used as a copy length.
    if (end > n_) end = n_;
    wchar_t* raw = ScriptArena().CopyText(text_ + start, ptrdiff_t(end - start));
    if (!raw) return ExecResult::Fail;
    auto* list = static_cast<ArgRef*>(ScriptArena().Allocate(sizeof(ArgRef) * size_t(refCount + 1)));
    if (!list) return Error(MessageText(Msg::OutOfMemory));
    for (int i = 0; i < refCount; ++i) {
        list[i] = first[i];
        // Moves Position from the argument's text to the same offset in the copy: for Array%i%
        // that is raw + 5. The argument's own records stay as they are.
        list[i].Position = raw + (first[i].Position - (text_ + start));
    }
    list[refCount] = ArgRef{};
    const bool call = end < n_ && text_[end] == L'(';
    InfixToken* t = AddOperand(TokDoubleDeref, start);
    if (!t) return ExecResult::Fail;
    t->Token.Text = raw;
    t->Token.DerefList = list;
    if (call) {
        // The list's terminating record is the call record: a dynamic function call.
        list[refCount].CallsFunction = 1;
        // The terminator's Position is still null, so it goes on ending the list while it serves
        // as call record. Add is used because the call belongs to the name just emitted and must
        // not be concatenated to it.
        InfixToken* c = Add(OpCall, start);
        if (!c) return ExecResult::Fail;
        c->Token.Call = &list[refCount];
    }
    // For a call this is the opening parenthesis, which Run then emits right after OpCall.
    pos_ = end;
    return ExecResult::Ok;
}

// Two passes: the first finds the closing quote and counts the characters, the second copies
// exactly that many. `"a""b"` has length 3 and yields a"b.
ExecResult Tokenizer::QuotedString() {
    size_t close = pos_ + 1;
    size_t length = 0;
    for (;;) {
        if (close >= n_) return Error(MessageText(Msg::MissingCloseQuote));
        if (text_[close] == L'"') {
            // Must be looked at before the quote is taken as the closing one; the pair counts as
            // one character.
            if (close + 1 < n_ && text_[close + 1] == L'"') {
                close += 2;
                ++length;
                continue;
            }
            break;
        }
        ++close;
        ++length;
    }
    // An empty literal shares the common empty text and allocates nothing, so the text must not be
    // written through the token.
    wchar_t* copy = SharedEmptyText;
    if (length) {
        copy = static_cast<wchar_t*>(ScriptArena().Allocate((length + 1) * sizeof(wchar_t)));
        if (!copy) return Error(MessageText(Msg::OutOfMemory));
        size_t k = 0;
        for (size_t i = pos_ + 1; i < close; ++i) {
            copy[k++] = text_[i];
            if (text_[i] == L'"') ++i;  // a doubled quote stands for one
        }
        copy[k] = L'\0';
    }
    InfixToken* t = AddOperand(TokString, pos_);
    if (!t) return ExecResult::Fail;
    t->Token.Text = copy;
    pos_ = close + 1;
    return ExecResult::Ok;
}

// Tries -= and --, then subtraction, and only then a sign. A sign directly before a number may be
// folded into the literal.
ExecResult Tokenizer::Minus() {
    const wchar_t next = pos_ + 1 < n_ ? text_[pos_ + 1] : L'\0';
    if (next == L'=') return Operator(OpAssignSubtract, 2);
    if (next == L'-') return Operator(AfterOperand() ? OpPostDecrement : OpPreDecrement, 2);
    if (AfterOperand()) return Operator(OpSubtract, 1);
    if (!(IsAsciiDigit(next) || next == L'.')) return Operator(OpNegate, 1);
    // A negative literal, unless a power follows: -2**2 is -(2**2).
    const size_t end = NumberWordEnd(pos_ + 1);
    const ArgRef* ref = NextRef();
    // A reference inside the number word means the word is not a plain literal. Then only the sign
    // is taken here and Word handles the rest.
    bool keepNegate = ref && ref->Position < text_ + end;
    size_t after = end;
    while (after < n_ && IsBlank(text_[after])) ++after;
    // ** binds tighter (72) than negation (67), so -2**2 gives -4. A literal -2 would make it 4.
    // Blanks before the ** make no difference.
    if (after + 1 < n_ && text_[after] == L'*' && text_[after + 1] == L'*') keepNegate = true;
    if (keepNegate) return Operator(OpNegate, 1);
    wchar_t* literal = ScriptArena().CopyText(text_ + pos_, ptrdiff_t(end - pos_));
    if (!literal) return ExecResult::Fail;
    InfixToken* t = AddOperand(TokRawOperand, pos_);
    if (!t) return ExecResult::Fail;
    t->Token.Text = literal;
    pos_ = end;
    return ExecResult::Ok;
}

// `a . b` concatenates, `a. b` is an error, `a.b` is a member access and .5 a number. Only the
// token before the point matters for the last two, so `x .y` is a member access too.
ExecResult Tokenizer::Point() {
    const wchar_t next = pos_ + 1 < n_ ? text_[pos_ + 1] : L'\0';
    if (IsBlank(next)) {
        if (pos_ == 0 || !IsBlank(text_[pos_ - 1])) return Error(MessageText(Msg::UnsupportedDot), text_ + pos_);
        return Operator(OpConcat, 1);
    }
    if (next == L'=') return Operator(OpAssignConcat, 2);
    if (AfterOperand()) return MemberAccess();
    return Word();  // a number such as .5
}

ExecResult Tokenizer::MemberAccess() {
    const size_t point = pos_;
    size_t end = point + 1;
    while (end < n_ && IsMemberNameChar(text_[end])) ++end;
    // The name stopped at a character that can neither belong to it nor end it. A second point
    // does end it, which lets x.y.z chain.
    if (end < n_ && !IsDelimiter(text_[end], true))
        return Error(MessageText(Msg::InvalidDottedIdentifier), text_ + end);
    const bool parenFollows = end < n_ && text_[end] == L'(';
    // An empty name is accepted only directly before a parenthesis, as in x.(y).
    if (end == point + 1 && !parenFollows) return Error(MessageText(Msg::UnsupportedDot), text_ + point);
    wchar_t* name = ScriptArena().CopyText(text_ + point + 1, ptrdiff_t(end - point - 1));
    if (!name) return ExecResult::Fail;
    InfixToken* t = Add(TokRawOperand, point + 1);  // the member name belongs to the object before it
    if (!t) return ExecResult::Fail;
    t->Token.Text = name;
    size_t after = end;
    while (after < n_ && IsBlank(text_[after])) ++after;
    // Two parameters so far: the object and the member name. The target depends on what follows
    // and is filled in below.
    ArgRef* record = NewCallRecord(line_, text_ + point, nullptr, 2);
    if (!record) return ExecResult::Fail;
    uint32_t symbol;
    // Blanks are skipped, so `x.y (z)` is a call as well. pos_ stops at the parenthesis for Run to
    // emit.
    if (after < n_ && text_[after] == L'(') {
        record->Target = MemberCallRoutine();
        symbol = OpCall;
        pos_ = after;
    } else if (after + 1 < n_ && text_[after] == L':' && text_[after + 1] == L'=') {
        // The := is swallowed here and no OpAssign is emitted; the third parameter is the value. A
        // compound form such as `x.y += 1` takes the branch below and leaves += to Run.
        record->Target = MemberSetRoutine();
        record->ActualParams = 3;
        symbol = OpMemberSet;
        pos_ = after + 2;
    } else {
        record->Target = MemberGetRoutine();
        symbol = OpMemberGet;
        pos_ = end;
    }
    if (!record->Target) return Error(MessageText(Msg::OutOfMemory));
    // The operator follows its name: x.y gives x, y, OpMemberGet. That last token counts as an
    // operand, so another point or bracket can follow.
    InfixToken* op = Add(symbol, point);
    if (!op) return ExecResult::Fail;
    op->Token.Call = record;
    return ExecResult::Ok;
}

ExecResult Tokenizer::OpenBracket() {
    if (!AfterOperand()) return Error(MessageText(Msg::UnsupportedBracket), text_ + pos_);
    InfixToken& previous = infix_[count_ - 1];
    // The get's record is kept with its count of 2, so y is already in it as the first key; only
    // the symbol changes.
    if (previous.Token.Symbol == OpMemberGet) {
        // x.y[z] is one access with the keys y and z.
        previous.Token.Symbol = OpOpenBracket;
        ++pos_;
        return ExecResult::Ok;
    }
    // The count starts at 1, for the object before the bracket.
    ArgRef* record = NewCallRecord(line_, text_ + pos_, MemberGetRoutine(), 1);
    if (!record) return ExecResult::Fail;
    if (!record->Target) return Error(MessageText(Msg::OutOfMemory));
    InfixToken* t = Add(OpOpenBracket, pos_);
    if (!t) return ExecResult::Fail;
    t->Token.Call = record;
    ++pos_;
    return ExecResult::Ok;
}

// Takes numbers, unresolved names and the word `not`. A reference inside the word either turns the
// whole into a name built at run time or ends the literal just before it.
ExecResult Tokenizer::Word() {
    const size_t start = pos_;
    size_t end = start;
    while (end < n_ && !IsDelimiter(text_[end], false)) {
        if (RefAt(end)) {
            // A name with %name% parts after a literal start: built at run time.
            if (text_[end] == deref_) return DoubleDeref(start);
            break;
        }
        ++end;
    }
    if (end == start) {  // a character no rule takes; kept as a literal so that nothing is lost
        // Taking one character keeps pos_ moving, which Run's loop depends on.
        end = start + 1;
    } else if (end - start == 3 && SameWordNoCase(text_ + start, 3, L"not")) {
        return Operator(OpNotWord, 3);
    } else if (!RefAt(end)) {
        // Measured again because the loop above stops at the sign in 1.0e+5. The longer word is
        // then cut back if a reference starts inside it.
        end = NumberWordEnd(start);
        if (const ArgRef* ref = NextRef(); ref && ref->Position < text_ + end) end = size_t(ref->Position - text_);
    }
    wchar_t* literal = ScriptArena().CopyText(text_ + start, ptrdiff_t(end - start));
    if (!literal) return ExecResult::Fail;
    InfixToken* t = AddOperand(TokRawOperand, start);
    if (!t) return ExecResult::Fail;
    t->Token.Text = literal;
    pos_ = end;
    return ExecResult::Ok;
}

}  // namespace

// The record lives in the script arena and has no owner to free it. `where` is only stored, and
// its const is dropped to fit the field. Null comes back after the error has been reported.
ArgRef* NewCallRecord(ScriptLine& line, const wchar_t* where, ScriptFunc* target, uint8_t count) {
    auto* record = static_cast<ArgRef*>(ScriptArena().Allocate(sizeof(ArgRef)));
    if (!record) {
        (void)ReportLineError(&line, Msg::OutOfMemory);
        return nullptr;
    }
    *record = ArgRef{};
    record->Position = const_cast<wchar_t*>(where);
    record->Target = target;
    record->CallsFunction = 1;
    record->ActualParams = count;
    return record;
}

// False for a null function or one without a name, so callers may pass a call's target unchecked.
bool IsFunctionNamed(const ScriptFunc* func, const wchar_t* name) {
    return func && func->Name && SameWordNoCase(func->Name, std::wcslen(func->Name), name);
}

// Tokens point into the argument's text (Where) and its reference records (Call), so both must
// stay in place while `infix` is in use. Read `count` only after Ok.
ExecResult TokenizeExpression(ScriptLine& line, LineArg& arg, InfixToken* infix, int& count) {
    Tokenizer tokenizer(line, arg, infix);
    return tokenizer.Run(count);
}
