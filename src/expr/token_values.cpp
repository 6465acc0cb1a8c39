// What a token is worth: its numeric kind, its number, its text, its truth, and storing it
// into a variable. Shared by the evaluator and the built-in routines.
#include <cwchar>

#include "core/arena.h"
#include "expr/expr_token.h"
#include "values/script_var.h"

namespace {

const wchar_t EmptyText[] = L"";

}  // namespace

void AddTokenRef(IObject* object) {
    if (object) AddObjectRef(object);
}

void DropTokenRef(IObject* object) {
    if (object) DropObjectRef(object);
}

// The object is borrowed: no reference is added, unlike in VarToToken.
IObject* TokenObject(const ExprToken& token) {
    if (token.Symbol == TokObject) return token.Object;
    if (token.Symbol == TokVar && token.Var) return token.Var->HeldObject();
    return nullptr;
}

// Quoting matters: a raw operand 5 is an integer, while the quoted string "5" is not numeric. A
// raw operand with a PreParsed value needs no scan of its text.
NumberClass TokenNumericKind(ExprToken& token) {
    switch (token.Symbol) {
    case TokInteger: return NumberInteger;
    case TokFloat: return NumberFloat;
    case TokVar: return token.Var->Resolved()->NumericKind();
    case TokRawOperand:
        if (token.PreParsed) return NumberInteger;
        return token.Text ? ClassifyNumber(token.Text, ScriptNumber) : NotNumeric;
    default: return NotNumeric;  // quoted strings and objects
    }
}

int64_t TokenToInteger(ExprToken& token) {
    switch (token.Symbol) {
    case TokInteger: return token.Integer;
    case TokFloat: {
        // NaN fails both range comparisons below, so it gives INT64_MIN as well.
        const double value = token.Float;
        // Out of range truncates to the "indefinite integer", as the processor's conversion does.
        if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
        return int64_t(value);
    }
    case TokVar: return token.Var->ToInteger(false);
    case TokRawOperand:
        if (token.PreParsed) return *token.PreParsed;
        [[fallthrough]];
    case TokString: return token.Text ? TextToInteger(token.Text) : 0;
    default: return 0;
    }
}

double TokenToFloat(ExprToken& token) {
    switch (token.Symbol) {
    case TokInteger: return double(token.Integer);
    case TokFloat: return token.Float;
    case TokVar: return token.Var->ToFloat(false);
    case TokRawOperand:
        // An integer literal's stored value is its text's value, except that -0 lost its
        // sign and a literal beyond 64 bits was saturated: those are read from the text.
        if (token.PreParsed) {
            // Zero and the two limits fall through to the text: for "-0" the stored value is 0,
            // but the text still shows the sign.
            const int64_t value = *token.PreParsed;
            if (value != 0 && value != INT64_MAX && value != INT64_MIN) return double(value);
        }
        [[fallthrough]];
    case TokString: return token.Text ? TextToFloat(token.Text) : 0.0;
    default: return 0.0;
    }
}

// Returns a pointer the caller does not own: into `numberBuffer` for numbers, which must hold
// NumberTextChars, otherwise to the variable's contents or the token's own text. It can go stale
// when that variable changes. An object, or a token without text, gives the empty text and length
// 0.
const wchar_t* TokenText(ExprToken& token, wchar_t* numberBuffer, size_t* length) {
    const wchar_t* text = EmptyText;
    size_t n = 0;
    switch (token.Symbol) {
    case TokInteger:
        n = FormatInteger(token.Integer, CurrentNumberFormat().IntegerFormat, numberBuffer, NumberTextChars);
        text = numberBuffer;
        break;
    case TokFloat:
        n = FormatFloat(token.Float, CurrentNumberFormat().FloatFormat, numberBuffer, NumberTextChars);
        text = numberBuffer;
        break;
    case TokVar: {
        ScriptVar* var = token.Var->Resolved();
        text = var->ContentsPointer(true);
        // ByteLength counts bytes, so 10 bytes make 5 characters with Windows' two-byte wchar_t.
        // For other kinds of variable the characters are counted.
        n = var->Kind == KindNormal ? var->ByteLength / sizeof(wchar_t) : std::wcslen(text);
        break;
    }
    case TokString:
    case TokRawOperand:
        if (token.Text) {
            text = token.Text;
            n = std::wcslen(text);
        }
        break;
    default:
        break;
    }
    if (length) *length = n;
    return text;
}

// Objects are true, numbers are judged by value, and what is left is true when not empty. Since
// TokenNumericKind does not take a quoted string for a number, "0" in quotes is true here, unlike
// in TextIsTrue.
bool TokenIsTrue(ExprToken& token) {
    if (TokenObject(token)) return true;
    switch (TokenNumericKind(token)) {
    case NumberInteger: return TokenToInteger(token) != 0;
    case NumberFloat: return TokenToFloat(token) != 0.0;
    default: break;
    }
    wchar_t buffer[NumberTextChars];
    size_t length = 0;
    TokenText(token, buffer, &length);
    return length != 0;
}

// Differs from TokenIsTrue for quoted strings, whose text is classified as a number here: a quoted
// "0.0" is false.
bool TextIsTrue(ExprToken& token) {
    switch (token.Symbol) {
    case TokInteger: return token.Integer != 0;
    case TokFloat: return token.Float != 0.0;
    case TokObject: return true;
    case TokVar: {
        ScriptVar* var = token.Var->Resolved();
        if (var->HeldObject()) return true;
        switch (var->NumericKind()) {
        case NumberInteger: return var->ToInteger(false) != 0;
        case NumberFloat: return var->ToFloat(false) != 0.0;
        default: break;
        }
        wchar_t buffer[NumberTextChars];
        size_t length = 0;
        TokenText(token, buffer, &length);
        return length != 0;
    }
    default: break;
    }
    const wchar_t* text = token.Text ? token.Text : EmptyText;
    if (!*text) return false;
    // A first character above '0' settles it without classifying, because such a text cannot be a
    // zero. Texts such as "0.0", "-0" and ".5" go on to ClassifyNumber.
    if (*text > L'0') return true;
    if (text[0] == L'0' && text[1] == L'\0') return false;
    // The condition's text decides, whether or not it was quoted.
    switch (ClassifyNumber(text, ScriptNumber)) {
    case NumberInteger: return TextToInteger(text) != 0;
    case NumberFloat: return TextToFloat(text) != 0.0;
    default: return true;
    }
}

// A raw literal with a known value passes on both its text and that value; other strings and raw
// operands are assigned as text, with null taken as empty.
ExecResult AssignToken(ScriptVar& var, ExprToken& token) {
    switch (token.Symbol) {
    case TokInteger: return var.AssignInteger(token.Integer);
    case TokFloat: return var.AssignFloat(token.Float);
    case TokVar: return var.AssignVar(*token.Var);
    case TokObject: return var.AssignObject(token.Object);
    case TokRawOperand:
        if (token.PreParsed) return var.AssignNumericLiteral(token.Text, *token.PreParsed);
        [[fallthrough]];
    default: return var.AssignText(token.Text ? token.Text : EmptyText);
    }
}

// Cached numbers are tried first, then an object, then text. An object comes back with a reference
// added, which the caller must drop. Text is not copied and points to the variable's contents, so
// it lasts no longer than they do.
void VarToToken(ScriptVar& source, ExprToken& token) {
    ScriptVar& var = *source.Resolved();
    token.Aux = 0;
    if (var.Kind == KindNormal && (var.Attributes & FlagIntCached)) {
        token.Symbol = TokInteger;
        token.Integer = var.IntValue;
    } else if (var.Kind == KindNormal && (var.Attributes & FlagFloatCached)) {
        token.Symbol = TokFloat;
        token.Float = var.FloatValue;
    } else if (IObject* object = var.HeldObject()) {
        AddTokenRef(object);
        token.Symbol = TokObject;
        token.Object = object;
    } else {
        // Raw, not quoted: the text keeps counting as a number where it is one.
        token.Symbol = TokRawOperand;
        token.Text = var.ContentsPointer(true);
        token.PreParsed = nullptr;
    }
}
