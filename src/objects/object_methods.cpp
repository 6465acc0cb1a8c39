// The built-in methods of Object (_Insert, _Remove, _MinIndex, _MaxIndex, _GetCapacity,
// _SetCapacity, _GetAddress, _NewEnum), which the Obj... functions share, and the
// enumerator they hand out.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "core/arena.h"
#include "names/scopes.h"
#include "objects/object.h"
#include "values/script_var.h"

namespace {

bool IsNumericToken(ExprToken& token) { return TokenNumericKind(token) != NotNumeric; }

// The pointer is passed on without AddReference, so the reference the caller holds becomes the
// result's.
void ObjectResult(ExprToken& result, IObject* object) {
    result.Symbol = TokObject;
    result.Object = object;
}

// Stores a key or value into an output variable of the enumerator.
void AssignKey(ScriptVar& var, const ObjectField& field, KeyKind kind) {
    // The results of the assignments are dropped: a variable that cannot be set does not end the
    // enumeration.
    switch (kind) {
    case KeyKind::Integer: (void)var.AssignInteger(field.Key.Integer); break;
    case KeyKind::Object: (void)var.AssignObject(field.Key.Object); break;
    default: (void)var.AssignText(field.Key.Text); break;
    }
}

void AssignValue(ScriptVar& var, const ObjectField& field) {
    switch (field.Symbol) {
    case TokInteger: (void)var.AssignInteger(field.Integer); break;
    case TokFloat: (void)var.AssignFloat(field.Float); break;
    case TokObject: (void)var.AssignObject(field.Object); break;
    // Capacity 0 marks a text without a buffer of its own, so a literal stands in for it.
    default: (void)var.AssignText(field.Capacity ? field.Text : L""); break;
    }
}

}  // namespace

// The return value says whether the name is known, not whether the method succeeded. A known
// method called with too few parameters still returns true and leaves the result as the caller
// prepared it. The count checks matter because SetCapacity and GetAddress read params[0] without
// testing for it.
bool Object::CallBuiltInMethod(const wchar_t* name, ExprToken& result, ExprToken* params[], int count) {
    if (_wcsicmp(name, L"Insert") == 0) {
        if (count >= 1) Insert(result, params, count);
    } else if (_wcsicmp(name, L"Remove") == 0) {
        Remove(result, params, count);
    } else if (_wcsicmp(name, L"MinIndex") == 0) {
        MinMaxIndex(result, false);
    } else if (_wcsicmp(name, L"MaxIndex") == 0) {
        MinMaxIndex(result, true);
    } else if (_wcsicmp(name, L"GetCapacity") == 0) {
        GetCapacity(result, params, count);
    } else if (_wcsicmp(name, L"SetCapacity") == 0) {
        if (count >= 1) SetCapacity(result, params, count);
    } else if (_wcsicmp(name, L"GetAddress") == 0) {
        if (count >= 1) GetAddress(result, params, count);
    } else if (_wcsicmp(name, L"NewEnum") == 0) {
        NewEnum(result);
    } else {
        return false;
    }
    return true;
}

void Object::Insert(ExprToken& result, ExprToken* params[], int count) {
    if (count < 1) return;
    wchar_t buffer[NumberTextChars];
    KeyValue key;
    ExprToken** values = params;
    int valueCount = 1;
    if (count == 1) {
        key.Kind = KeyKind::Integer;
        // Integer keys lie in ascending order at the front of the array, so the field before
        // ObjectKeyStart_ has the largest one. Keys 1 and 5 give 6; an object without integer keys
        // starts at 1.
        key.Key.Integer = ObjectKeyStart_ ? Slot(ObjectKeyStart_ - 1).Key.Integer + 1 : 1;
    } else {
        key = ClassifyKey(*params[0], buffer);
        values = params + 1;
        valueCount = count - 1;
        // Text and object keys have no order to shift, so they take exactly one value, which
        // SetPair stores under the key.
        if (key.Kind != KeyKind::Integer) {
            if (valueCount != 1 || !SetPair(*params[0], *params[1])) return;
            SetIntegerResult(result, 1);
            return;
        }
    }
    // Integer keys at or above the new ones move up to make room.
    uint32_t position = 0;
    // The return value is ignored because an existing key is pushed up, not overwritten. With keys
    // 1, 2, 3, inserting two values at 2 gives position 1; the old 2 and 3 become 4 and 5, and the
    // values take 2 and 3.
    FindField(key, position);
    // Room for all the values is made before a key changes, so a failed growth returns with the
    // numbering intact. The capacity doubles from at least 4: four fields plus five values go from
    // 4 through 8 to 16.
    if (FieldCount_ + uint32_t(valueCount) > FieldCapacity_) {
        uint32_t capacity = FieldCapacity_ ? FieldCapacity_ : 4;
        while (capacity < FieldCount_ + uint32_t(valueCount)) capacity *= 2;
        if (!GrowFields(capacity)) return;
    }
    // This must come before the insertions, while the range from position to ObjectKeyStart_ still
    // holds just the old keys.
    for (uint32_t i = position; i < ObjectKeyStart_; ++i) Slot(i).Key.Integer += valueCount;
    for (int i = 0; i < valueCount; ++i) {
        KeyValue at = key;
        at.Key.Integer = key.Key.Integer + i;
        ObjectField* field = InsertField(at, position + uint32_t(i));
        ObjectField old;
        if (field) (void)StoreValue(*field, *values[i], old);  // old is the empty text
    }
    SetIntegerResult(result, 1);
}

// Without parameters this removes the field with the largest integer key, with one the field of
// that key, and with two a range. The first two forms return the removed value, the range form the
// number of fields removed. A missing key leaves the result unset.
void Object::Remove(ExprToken& result, ExprToken* params[], int count) {
    wchar_t buffer[NumberTextChars];
    uint32_t first = 0;
    if (count == 0) {
        if (ObjectKeyStart_ == 0) return;
        first = ObjectKeyStart_ - 1;
    } else if (count == 1) {
        const KeyValue key = ClassifyKey(*params[0], buffer);
        if (!FindField(key, first)) return;
    }
    if (count <= 1) {
        // The value is handed over: text without copying, an object with its reference.
        MoveGap(first);
        // MoveGap puts the unused slots right before the field, so its place in memory is its
        // index plus the gap's length. With capacity 8, five fields and first 2, the gap covers
        // slots 2 to 4 and the field is in slot 5.
        ObjectField field = Fields_[first + (FieldCapacity_ - FieldCount_)];
        // Read before the counters below change, while index first still refers to this field.
        const KeyKind kind = KeyKindAt(first);
        --FieldCount_;  // the gap takes the field's place
        // Fields are grouped as integer, object and text keys, and the two start values are the
        // borders between the groups. Losing an integer key moves both borders, losing an object
        // key only the second, and losing a text key neither.
        if (kind == KeyKind::Integer) {
            --ObjectKeyStart_;
            --StringKeyStart_;
            // The gap has swallowed the removed field, so index first is now the one after it.
            // Removing 2 from keys 1, 2, 3 turns 3 into 2.
            for (uint32_t i = first; i < ObjectKeyStart_; ++i) --Slot(i).Key.Integer;
        } else if (kind == KeyKind::Object) {
            --StringKeyStart_;
        }
        // The key goes once the field is out of the array (releasing it may run a __Delete).
        if (kind == KeyKind::Text) std::free(field.Key.Text);
        else if (kind == KeyKind::Object) field.Key.Object->DropReference();
        switch (field.Symbol) {
        case TokInteger:
        case TokFloat:
            result.Symbol = field.Symbol;
            result.Integer = field.Integer;
            break;
        case TokObject: ObjectResult(result, field.Object); break;
        default:
            // HeapText gives the buffer to the result, which is why it is not freed here. A text
            // without a buffer leaves the result untouched.
            if (field.Capacity) {
                result.Symbol = TokString;
                result.Text = field.Text;
                result.Length = std::wcslen(field.Text);
                result.HeapText = field.Text;
            }
            break;
        }
        return;
    }

    // A range: both ends of one key type (objects excluded), the last not below the first.
    wchar_t lastBuffer[NumberTextChars];
    // Both keys are in use at the same time, so each needs its own buffer for a number turned into
    // text.
    const KeyValue low = ClassifyKey(*params[0], buffer);
    const KeyValue high = ClassifyKey(*params[1], lastBuffer);
    if (low.Kind != high.Kind || low.Kind == KeyKind::Object) return;
    if (low.Kind == KeyKind::Integer ? high.Key.Integer < low.Key.Integer
                                     : CompareNames(high.Text, high.Length, low.Text) < 0)
        return;
    // After the two searches last is the index just past the range. A key that is found must be
    // stepped over; for a missing one the search already gives the place where it would go. With
    // keys 1, 3, 5 and the range 2 to 4, first is 1 and last is 2, so just key 3 goes.
    uint32_t last = 0;
    FindField(low, first);
    if (ObjectField* found = FindField(high, last)) {
        (void)found;
        ++last;
    }
    const uint32_t removed = last > first ? last - first : 0;
    if (low.Kind == KeyKind::Integer && removed) {
        // The keys behind the range are renumbered first, because RemoveFields makes last and
        // ObjectKeyStart_ out of date.
        for (uint32_t i = last; i < ObjectKeyStart_; ++i) Slot(i).Key.Integer -= int32_t(removed);
    }
    RemoveFields(first, last);
    SetIntegerResult(result, removed);
}

// The integer keys are sorted, so the smallest and largest are the ends of their group. Without
// integer keys the result stays unset.
void Object::MinMaxIndex(ExprToken& result, bool max) {
    if (ObjectKeyStart_ == 0) return;
    SetIntegerResult(result, Slot(max ? ObjectKeyStart_ - 1 : 0).Key.Integer);
}

void Object::GetCapacity(ExprToken& result, ExprToken* params[], int count) {
    if (count == 0) {
        SetIntegerResult(result, FieldCapacity_);
        return;
    }
    wchar_t buffer[NumberTextChars];
    uint32_t position = 0;
    const ObjectField* field = FindField(ClassifyKey(*params[0], buffer), position);
    if (!field || field->Symbol != TokString) return;
    // Capacity counts characters with the terminator, while scripts see bytes without it: 11
    // characters are reported as 20 bytes.
    SetIntegerResult(result, field->Capacity ? int64_t(field->Capacity) * 2 - 2 : 0);
}

void Object::SetCapacity(ExprToken& result, ExprToken* params[], int count) {
    if (count == 1) {
        if (!IsNumericToken(*params[0])) return;
        const int64_t wanted = TokenToInteger(*params[0]);
        // The request is brought into the range 0 to 0x40000000 before it is narrowed to 32 bits,
        // then raised to the number of fields so that none is lost. Asking for 0 with three fields
        // means 3.
        uint32_t capacity = wanted < 0 ? 0 : wanted > 0x40000000 ? 0x40000000u : uint32_t(wanted);
        if (capacity < FieldCount_) capacity = FieldCount_;
        if (!GrowFields(capacity)) return;
        SetIntegerResult(result, FieldCapacity_);
        return;
    }
    if (!IsNumericToken(*params[1])) return;
    const int64_t bytes = TokenToInteger(*params[1]);
    // The upper limit keeps the character count, at most 0x40000000 with the terminator, within
    // the 32-bit Capacity.
    if (bytes < 0 || bytes > 0x7FFFFFFE) return;
    wchar_t buffer[NumberTextChars];
    const KeyValue key = ClassifyKey(*params[0], buffer);
    uint32_t position = 0;
    ObjectField* field = FindField(key, position);
    // A missing key is created, and its new field is an empty text that can take a buffer.
    if (!field && !(field = InsertField(key, position))) return;
    if (field->Symbol != TokString) return;
    if (bytes == 0) {
        // With Capacity 0 the field points at SharedEmptyText, which does not come from the heap
        // and must not be freed. The key itself stays in the object.
        if (field->Capacity) std::free(field->Text);
        field->Text = SharedEmptyText;
        field->Capacity = 0;
        SetIntegerResult(result, 0);
        return;
    }
    // Odd byte counts round up to a whole character, and one more is added for the terminator. A
    // request for 5 bytes makes 4 characters and is reported as 6 bytes.
    const size_t chars = size_t((bytes + 1) / 2) + 1;
    wchar_t* block = field->Capacity ? static_cast<wchar_t*>(std::realloc(field->Text, chars * sizeof(wchar_t)))
                                     : static_cast<wchar_t*>(std::malloc(chars * sizeof(wchar_t)));
    // A failed realloc leaves the old block valid, and the field has not been changed yet, so the
    // text survives.
    if (!block) return;
    // malloc does not clear memory, so a new buffer needs a terminator at its start to read as
    // empty.
    if (!field->Capacity) block[0] = L'\0';
    block[chars - 1] = L'\0';  // a shorter buffer cuts the text
    field->Text = block;
    field->Capacity = uint32_t(chars);
    SetIntegerResult(result, int64_t(chars) * 2 - 2);
}

// Gives an address just for a text with its own buffer. The address holds until that buffer is
// freed or moved, as SetCapacity may do.
void Object::GetAddress(ExprToken& result, ExprToken* params[], int count) {
    wchar_t buffer[NumberTextChars];
    uint32_t position = 0;
    const ObjectField* field = FindField(ClassifyKey(*params[0], buffer), position);
    if (!field || field->Symbol != TokString || field->Capacity == 0) return;
    SetIntegerResult(result, int64_t(reinterpret_cast<uintptr_t>(field->Text)));
}

void Object::NewEnum(ExprToken& result) {
    auto* enumerator = new (std::nothrow) Enumerator(this);
    if (enumerator) ObjectResult(result, enumerator);
}

// ---- The enumerator ----

Object::Enumerator::Enumerator(Object* target) : Target_(target) { target->AddReference(); }

// Gives back the reference taken in the constructor, which kept the enumerated object alive for
// the enumerator's whole life.
Object::Enumerator::~Enumerator() { Target_->DropReference(); }

int Object::Enumerator::CallMember(ExprToken& result, ExprToken& thisToken, int flags, ExprToken* params[],
                                   int count) {
    if ((flags & FlagAccessMask) == FlagSet) return ResultUnhandled;
    if (count == 0) return ResultHandled;
    wchar_t buffer[NumberTextChars];
    // The method name Next comes first unless the call passes the variables directly.
    if (params[0]->Symbol != TokVar) {
        size_t length = 0;
        const wchar_t* name = TokenText(*params[0], buffer, &length);
        if (_wcsicmp(name, L"Next") == 0) {
            if (count == 1) return ResultUnhandled;
            ++params;
            --count;
        }
    }
    // After an optional Next there must be one or two variables. Other calls end here, before the
    // position moves, so they skip no field.
    if (count > 2 || params[0]->Symbol != TokVar || (count == 2 && params[1]->Symbol != TokVar))
        return ResultHandled;
    ++EnumIndex_;
    // The count is read afresh on each call because the script may add or remove fields between
    // calls.
    if (EnumIndex_ < 0 || uint32_t(EnumIndex_) >= Target_->FieldCount_) {
        EnumIndex_ = int32_t(Target_->FieldCount_);  // stays at the end
        SetIntegerResult(result, 0);
        return ResultHandled;
    }
    const uint32_t index = uint32_t(EnumIndex_);
    // Copied first: assigning a variable may release an object whose __Delete changes
    // the enumerated object.
    const ObjectField field = Target_->FieldAt(index);
    const KeyKind kind = Target_->KeyKindAt(index);
    ScriptVar* keyVar = params[0]->Var;
    ScriptVar* valueVar = count == 2 ? params[1]->Var : nullptr;
    // The key and value hold references of their own while they are assigned.
    if (kind == KeyKind::Object) field.Key.Object->AddReference();
    if (field.Symbol == TokObject) field.Object->AddReference();
    // References protect objects, but a text has no count, so it is duplicated: assigning the key
    // variable could run code that frees the original.
    wchar_t* keyText = kind == KeyKind::Text ? _wcsdup(field.Key.Text) : nullptr;
    wchar_t* valueText = field.Symbol == TokString && field.Capacity ? _wcsdup(field.Text) : nullptr;
    ObjectField keyCopy = field, valueCopy = field;
    if (keyText) keyCopy.Key.Text = keyText;
    if (valueText) valueCopy.Text = valueText;
    if (kind != KeyKind::Text || keyText) AssignKey(*keyVar, keyCopy, kind);
    // The value is skipped when its text could not be duplicated. Numbers, objects and texts
    // without a buffer needed no duplicate.
    if (valueVar && (field.Symbol != TokString || !field.Capacity || valueText)) AssignValue(*valueVar, valueCopy);
    std::free(keyText);
    std::free(valueText);
    // Dropped after both assignments, because the copies still use these pointers until then.
    if (kind == KeyKind::Object) field.Key.Object->DropReference();
    if (field.Symbol == TokObject) field.Object->DropReference();
    SetIntegerResult(result, 1);
    return ResultHandled;
}
