// The associative object: its sorted key groups, storing and reading field values, member
// access with bases and meta-functions, and release with __Delete.
#include "objects/object.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <unordered_set>

#include "core/arena.h"
#include "exec/prepare_args.h"
#include "expr/token_call.h"
#include "names/functions.h"
#include "names/scopes.h"
#include "values/script_var.h"

namespace {

// Holds the addresses of the counted objects that exist now. Each is the address of the IObject
// part, so a number being tested must come from an IObject pointer too.
std::unordered_set<uintptr_t>& LiveObjects() {
    // Never destroyed: objects may still be released while the process ends.
    static auto* live = new std::unordered_set<uintptr_t>;
    return *live;
}

// Characters a text buffer gets for a text of `length` characters.
size_t TextCapacityFor(size_t length) {
    // Sizes are in characters and include the terminator, so each branch must give at least
    // `length + 1`. The spare room lets StoreValue write a slightly longer text later without
    // allocating.
    if (length < 15) return 16;
    if (length < 259) return 260;
    // Ten percent spare: 300 characters get 301 * 1.1, cut to 331. The larger ranges switch
    // between a fixed and a relative reserve, so the waste stays moderate.
    if (length < 163840) return size_t(double(length + 1) * 1.1);
    if (length < 1638400) return length + 16385;
    if (length < 6553600) return size_t(double(length + 1) * 1.01);
    return length + 65537;
}

bool IsTextNamed(const wchar_t* text, const wchar_t* name) { return _wcsicmp(text, name) == 0; }

// Both keys must be of the same kind, because an ObjectField does not record which member of its
// key union is in use. FindField ensures this by searching only the section for that kind.
int CompareKey(const KeyValue& key, const ObjectField& field) {
    switch (key.Kind) {
    case KeyKind::Integer:
        return key.Key.Integer < field.Key.Integer ? -1 : key.Key.Integer > field.Key.Integer ? 1 : 0;
    case KeyKind::Object: {
        // Object keys are ordered by address: identity is what counts, and their order says
        // nothing about content.
        const auto a = reinterpret_cast<uintptr_t>(key.Key.Object);
        const auto b = reinterpret_cast<uintptr_t>(field.Key.Object);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    default: return CompareNames(key.Text, key.Length, field.Key.Text);
    }
}

// Would making `candidate` the base of `object` make a chain that returns to it? Lookups
// follow bases until one answers, so a cycle would never end.
bool MakesBaseCycle(const Object* object, IObject* candidate) {
    for (int depth = 0; candidate && depth < 100000; ++depth) {
        if (candidate == object) return true;
        // An object of another class has no base known here, so the chain ends with it.
        auto* next = dynamic_cast<Object*>(candidate);
        candidate = next ? next->BaseObject() : nullptr;
    }
    // Still holding a candidate means the depth limit was reached; such a chain is treated as a
    // cycle and refused.
    return candidate != nullptr;
}

// The parameter list of a call with `first` in front.
class PrependedParams {
public:
    PrependedParams(ExprToken* first, ExprToken* params[], int count) {
        // Up to 15 parameters fit the inline array together with the added one; 16 or more need a
        // heap block.
        list_ = count < InlineCount ? inline_ : static_cast<ExprToken**>(std::malloc((size_t(count) + 1) * sizeof(ExprToken*)));
        // On failure List() is null and Count() is 0, so callers must test List() before making
        // the call.
        if (!list_) return;
        list_[0] = first;
        // Only pointers are copied; the tokens must outlive this list.
        for (int i = 0; i < count; ++i) list_[i + 1] = params[i];
        count_ = count + 1;
    }
    ~PrependedParams() {
        if (list_ && list_ != inline_) std::free(list_);
    }
    PrependedParams(const PrependedParams&) = delete;
    PrependedParams& operator=(const PrependedParams&) = delete;
    ExprToken** List() { return list_; }
    int Count() const { return count_; }

private:
    static constexpr int InlineCount = 16;
    ExprToken* inline_[InlineCount];
    ExprToken** list_ = nullptr;
    int count_ = 0;
};

// Takes no reference. Code that hands the token out as a result must add one itself, while a token
// used just for a call can borrow.
void ObjectToken(ExprToken& token, IObject* object) {
    token.Symbol = TokObject;
    token.Object = object;
    token.Link = nullptr;
}

}  // namespace

// ---- Counted base and the registry of live objects ----

ObjectBase::ObjectBase() { LiveObjects().insert(reinterpret_cast<uintptr_t>(static_cast<IObject*>(this))); }

ObjectBase::~ObjectBase() { LiveObjects().erase(reinterpret_cast<uintptr_t>(static_cast<IObject*>(this))); }

uint32_t ObjectBase::DropReference() {
    // The count stays at 1 while the finaliser runs, so a reference taken and dropped inside goes
    // 1, 2, 1 and does not start a second finalisation. If one is kept, the count is 2 and the
    // decrement below leaves 1 for its new holder.
    if (RefCount == 1) {
        if (Finalize()) return 0;
        // A finaliser kept the object alive (it stored a reference somewhere).
    }
    return --RefCount;
}

bool ObjectBase::Finalize() {
    // True tells DropReference that the object is gone and its count must not be touched.
    delete this;
    return true;
}

// Only looks the number up and never reads through it, so any value may be asked about.
bool IsLiveObject(uintptr_t address) { return LiveObjects().count(address) != 0; }

// ---- Results ----

void ResetResult(ExprToken& result, wchar_t* scratch) {
    // The result owns an object reference or a heap block, and both are released here. Symbol and
    // HeapText must therefore be initialised before the first call.
    if (result.Symbol == TokObject) DropTokenRef(result.Object);
    else if ((result.Symbol == TokString || result.Symbol == TokRawOperand) && result.HeapText) std::free(result.HeapText);
    result.Symbol = TokString;
    result.Text = L"";
    result.Scratch = scratch;
    result.HeapText = nullptr;
}

void SetTextResult(ExprToken& result, const wchar_t* text, size_t length, wchar_t* scratch) {
    result.Symbol = TokString;
    result.HeapText = nullptr;
    // Text that fits goes into the caller's buffer and needs no freeing; the rest gets its own
    // block. Length is filled in only for the block.
    if (length < ScratchBufferChars && scratch) {
        // A plain memcpy, so `text` must not overlap the scratch buffer.
        std::memcpy(scratch, text, length * sizeof(wchar_t));
        scratch[length] = L'\0';
        result.Text = scratch;
        result.Scratch = scratch;
        return;
    }
    auto* block = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    // Out of memory turns into an empty text; the caller is not told.
    if (!block) {
        result.Text = L"";
        result.Scratch = scratch;
        return;
    }
    std::memcpy(block, text, length * sizeof(wchar_t));
    block[length] = L'\0';
    result.Text = block;
    result.Length = length;
    result.HeapText = block;
}

// ---- Keys and fields ----

KeyValue Object::ClassifyKey(ExprToken& token, wchar_t* buffer) {
    // The key only borrows: its object has no added reference, and its text may point into the
    // token or `buffer`, so both must outlive it. InsertField makes the lasting copy.
    KeyValue key;
    if (IObject* object = TokenObject(token)) {
        key.Kind = KeyKind::Object;
        key.Key.Object = object;
        return key;
    }
    // A quoted "1" (TokString) stays a text key, while a variable holding 1 becomes an integer
    // key. Floating-point numbers are not integers and end up as text keys.
    if (token.Symbol == TokInteger ||
        ((token.Symbol == TokVar || token.Symbol == TokRawOperand) && TokenNumericKind(token) == NumberInteger)) {
        key.Kind = KeyKind::Integer;
        // Integer keys have 32 bits, so 4294967297 names the same field as 1.
        key.Key.Integer = int32_t(TokenToInteger(token));
        return key;
    }
    key.Kind = KeyKind::Text;
    key.Text = TokenText(token, buffer, &key.Length);
    return key;
}

// Fields are sorted in three adjoining sections: integer keys up to ObjectKeyStart_, object keys
// up to StringKeyStart_, then text keys. The kind picks the section and a binary search runs
// within it.
ObjectField* Object::FindField(const KeyValue& key, uint32_t& position) {
    uint32_t low, high;
    switch (key.Kind) {
    case KeyKind::Integer: low = 0, high = ObjectKeyStart_; break;
    case KeyKind::Object: low = ObjectKeyStart_, high = StringKeyStart_; break;
    default: low = StringKeyStart_, high = FieldCount_; break;
    }
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        // Positions are logical; Slot turns them into places in the array, on either side of the
        // gap.
        ObjectField& field = Slot(mid);
        const int order = CompareKey(key, field);
        if (order == 0) {
            position = mid;
            return &field;
        }
        if (order < 0) high = mid;
        else low = mid + 1;
    }
    // On a miss this is where the key belongs, inside its own section even if that is empty.
    // InsertField relies on it to keep the order.
    position = low;
    return nullptr;
}

ObjectField* Object::FindTextField(const wchar_t* name, uint32_t& position) {
    KeyValue key;
    key.Kind = KeyKind::Text;
    key.Text = name;
    key.Length = std::wcslen(name);
    return FindField(key, position);
}

// The unused slots form one gap inside the array, so inserting or removing near the last change
// moves few fields. With capacity 8, 5 fields and the gap at 5, moving it to 2 shifts fields 2 to
// 4 into slots 5 to 7.
void Object::MoveGap(uint32_t position) {
    const uint32_t gap = FieldCapacity_ - FieldCount_;
    if (gap && position < GapAt_)
        std::memmove(&Fields_[position + gap], &Fields_[position], (GapAt_ - position) * sizeof(ObjectField));
    else if (gap && position > GapAt_)
        std::memmove(&Fields_[GapAt_], &Fields_[GapAt_ + gap], (position - GapAt_) * sizeof(ObjectField));
    // Recorded even for a full array: nothing has to move then, but the position must be right
    // once fields are removed there.
    GapAt_ = position;
}

bool Object::GrowFields(uint32_t capacity) {
    // Never goes below the fields in use, so a small request trims the array without losing any.
    if (capacity < FieldCount_) capacity = FieldCount_;
    MoveGap(FieldCount_);  // the fields contiguous, so that reallocating keeps them
    if (capacity == 0) {
        std::free(Fields_);
        Fields_ = nullptr;
        FieldCapacity_ = 0;
        return true;
    }
    if (size_t(capacity) > SIZE_MAX / sizeof(ObjectField)) return false;
    auto* grown = static_cast<ObjectField*>(std::realloc(Fields_, size_t(capacity) * sizeof(ObjectField)));
    // The old array is untouched when realloc fails, so the object stays usable.
    if (!grown) return false;
    Fields_ = grown;
    FieldCapacity_ = capacity;
    return true;
}

// `position` must come from a FindField that missed for this same key, with no change to the
// fields in between. The returned pointer is good only until fields are next inserted, removed or
// reallocated.
ObjectField* Object::InsertField(const KeyValue& key, uint32_t position) {
    if (FieldCount_ == FieldCapacity_) {
        if (FieldCapacity_ >= 0x40000000u) return nullptr;
        // Capacity goes 4, 8, 16 and so on; the limit above keeps the doubling within 32 bits.
        if (!GrowFields(FieldCapacity_ ? FieldCapacity_ * 2 : 4)) return nullptr;
    }
    ObjectKey stored = key.Key;
    if (key.Kind == KeyKind::Text) {
        auto* copy = static_cast<wchar_t*>(std::malloc((key.Length + 1) * sizeof(wchar_t)));
        if (!copy) return nullptr;
        std::memcpy(copy, key.Text, key.Length * sizeof(wchar_t));
        copy[key.Length] = L'\0';
        stored.Text = copy;
    } else if (key.Kind == KeyKind::Object) {
        // The field shares ownership of an object key; RemoveFields and ReleaseAll give the
        // reference back.
        key.Key.Object->AddReference();
    }
    // Everything that can fail is done by now, so an error return leaves the field order and
    // section bounds as they were.
    MoveGap(position);
    // The new field takes the first slot of the gap, which shrinks from the front.
    ++GapAt_;
    ++FieldCount_;
    // The sections after the new key start one place later. A text key is in the last section and
    // shifts none.
    if (key.Kind == KeyKind::Integer) {
        ++ObjectKeyStart_;
        ++StringKeyStart_;
    } else if (key.Kind == KeyKind::Object) {
        ++StringKeyStart_;
    }
    ObjectField& field = Fields_[position];
    field.Symbol = TokString;
    field.Text = SharedEmptyText;
    // Zero capacity marks the shared empty text, which must neither be written to nor freed.
    field.Capacity = 0;
    field.Key = stored;
    return &field;
}

// Puts the new value in place and moves the previous one to `old`, for the caller to pass to
// FreeValue when it is ready. Releasing an object may run script code, so it must not happen
// halfway through the change. On failure the field keeps its value.
bool Object::StoreValue(ObjectField& field, ExprToken& value, ObjectField& old) {
    old.Symbol = TokInteger;  // nothing to free
    if (value.Symbol == TokInteger || value.Symbol == TokFloat) {
        old = field;
        field.Symbol = value.Symbol;
        field.Integer = value.Integer;  // the 8 bytes, whichever number they are
        return true;
    }
    if (IObject* object = TokenObject(value)) {
        // Counted before the old value can be released, so storing the object a field already
        // holds does not destroy it.
        object->AddReference();
        old = field;
        field.Symbol = TokObject;
        field.Object = object;
        return true;
    }
    wchar_t buffer[NumberTextChars];
    size_t length = 0;
    const wchar_t* text = TokenText(value, buffer, &length);
    // The buffer is reused when text and terminator fit. A field on the shared empty text has
    // capacity 0 and so never takes this path.
    if (field.Symbol == TokString && length < field.Capacity) {
        // The source may be this field's own buffer, hence memmove.
        std::memmove(field.Text, text, length * sizeof(wchar_t));
        field.Text[length] = L'\0';
        return true;
    }
    const size_t capacity = TextCapacityFor(length);
    if (capacity > UINT32_MAX) return false;
    auto* block = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
    if (!block) return false;
    std::memcpy(block, text, length * sizeof(wchar_t));
    block[length] = L'\0';
    old = field;
    field.Symbol = TokString;
    field.Text = block;
    field.Capacity = uint32_t(capacity);
    return true;
}

// The result gets something of its own, an added reference or a copy of the text, so it outlives
// later changes to the field.
void Object::ReadValue(const ObjectField& field, ExprToken& result) {
    switch (field.Symbol) {
    case TokInteger:
    case TokFloat:
        result.Symbol = field.Symbol;
        result.Integer = field.Integer;
        break;
    case TokObject:
        field.Object->AddReference();
        result.Symbol = TokObject;
        result.Object = field.Object;
        break;
    default:
        if (field.Capacity == 0) {
            result.Symbol = TokString;
            result.Text = L"";
        } else {
            SetTextResult(result, field.Text, std::wcslen(field.Text), result.Scratch);
        }
        break;
    }
}

void Object::FreeValue(ObjectField& field) {
    if (field.Symbol == TokObject) {
        IObject* object = field.Object;
        // Marked as empty before the release, because a __Delete running from it may reach this
        // field again.
        field.Symbol = TokInteger;
        object->DropReference();
    } else if (field.Symbol == TokString) {
        if (field.Capacity) std::free(field.Text);
        field.Text = SharedEmptyText;
        field.Capacity = 0;
    }
}

// Removes the logical range from `first` up to but not including `last`.
void Object::RemoveFields(uint32_t first, uint32_t last) {
    if (first >= last) return;
    const uint32_t n = last - first;
    // Taken out of the array before anything is released: a released value may run a
    // __Delete that looks at this object. With the gap moved to `first` they follow it, and
    // removing them only widens it.
    MoveGap(first);
    // After the gap has moved, the doomed fields sit directly behind it: `first` plus the gap's
    // size.
    const ObjectField* taken = &Fields_[first + (FieldCapacity_ - FieldCount_)];
    ObjectField inlineRemoved[8];
    ObjectField* removed = n <= 8 ? inlineRemoved : static_cast<ObjectField*>(std::malloc(n * sizeof(ObjectField)));
    // The old bounds are needed below to tell what kind of key each removed field had.
    const uint32_t firstObjectKey = ObjectKeyStart_, firstStringKey = StringKeyStart_;
    if (!removed) {
        // Out of memory: released in place, after the bookkeeping.
        removed = const_cast<ObjectField*>(taken);
    } else {
        std::memcpy(removed, taken, n * sizeof(ObjectField));
    }
    FieldCount_ -= n;
    // With bounds 4 and 6, removing positions 3 and 4 (first 3, last 5) sets the object bound to
    // 3, as it lay inside the range, and the text bound to 4, as it lay beyond.
    auto shrink = [&](uint32_t& start) {
        if (start > last) start -= n;
        else if (start > first) start = first;
    };
    shrink(ObjectKeyStart_);
    shrink(StringKeyStart_);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = first + i;
        // Integer keys own nothing; object keys give back a reference and text keys their copy.
        if (at >= firstObjectKey && at < firstStringKey) removed[i].Key.Object->DropReference();
        else if (at >= firstStringKey) std::free(removed[i].Key.Text);
        FreeValue(removed[i]);
    }
    if (removed != inlineRemoved && removed != taken) std::free(removed);
}

// Stores directly in this object, without asking bases or meta-functions and without treating
// "base" specially.
bool Object::SetPair(ExprToken& keyToken, ExprToken& value) {
    wchar_t buffer[NumberTextChars];
    const KeyValue key = ClassifyKey(keyToken, buffer);
    uint32_t position = 0;
    ObjectField* field = FindField(key, position);
    if (!field && !(field = InsertField(key, position))) return false;
    ObjectField old;
    if (!StoreValue(*field, value, old)) return false;
    // Last, because releasing the old value may run script code that changes the fields and
    // invalidates `field`.
    FreeValue(old);
    return true;
}

// ---- Member access ----

int Object::CallFieldValue(const ObjectField& field, ExprToken& result, ExprToken& thisToken, bool passThis,
                           ExprToken* params[], int count) {
    // `passThis` has no effect here; it matters only for a function stored by name.
    if (field.Symbol == TokObject) {
        // A function object: it receives a call whose first parameter is the object the
        // access started from, so that its __Call can tell who called.
        IObject* callee = field.Object;
        PrependedParams list(&thisToken, params, count);
        if (!list.List()) return ResultUnhandled;
        // Keeps the function object alive if the call overwrites or removes the field that holds
        // it.
        callee->AddReference();
        ExprToken calleeToken;
        ObjectToken(calleeToken, callee);
        const int r = callee->CallMember(result, calleeToken, FlagCall, list.List(), list.Count());
        callee->DropReference();
        return r;
    }
    // Numbers and the shared empty text cannot name a function.
    if (field.Symbol != TokString || field.Capacity == 0) return ResultUnhandled;
    ScriptFunc* func = LookupFunction(field.Text, std::wcslen(field.Text));
    if (!func) return ResultUnhandled;
    TokenCallOutcome outcome;
    if (passThis) {
        PrependedParams list(&thisToken, params, count);
        if (!list.List()) return ResultUnhandled;
        outcome = CallWithTokens(func, list.List(), list.Count(), result);
    } else {
        outcome = CallWithTokens(func, params, count, result);
    }
    // The two codes differ for the meta-function code in CallMember, which accepts only
    // ResultReturned as an answer and otherwise goes on with the normal lookup.
    return outcome == TokenCallOutcome::Returned ? ResultReturned : ResultHandled;
}

// Looks in order at this object's meta-function (when reached as a base), its own fields, its base
// chain, then the built-in methods and "base". `thisToken` stays the object the script named while
// the bases are followed. ResultUnhandled lets the caller carry on looking; ResultHandled ends the
// access, perhaps with an empty result.
int Object::CallMember(ExprToken& result, ExprToken& thisToken, int flags, ExprToken* params[], int count) {
    const int access = flags & FlagAccessMask;
    const bool viaBase = (flags & FlagViaBase) != 0;
    wchar_t* scratch = result.Scratch;

    if (flags & FlagMetaLookup) {
        const wchar_t* metaName = access == FlagSet ? L"__Set" : access == FlagCall ? L"__Call" : L"__Get";
        uint32_t position = 0;
        // Only a base is asked for __Get, __Set or __Call, since the flag is added when the lookup
        // moves on to one.
        if (ObjectField* meta = FindTextField(metaName, position)) {
            // A copy: the function may change this object's fields while it runs.
            ObjectField callee = *meta;
            if (callee.Symbol == TokObject) callee.Object->AddReference();
            wchar_t* name = nullptr;
            if (callee.Symbol == TokString && callee.Capacity) {
                // If the copy fails, `name` stays null and the meta-function is skipped as if it
                // were not there.
                name = _wcsdup(callee.Text);
                callee.Text = name;
            }
            int r = name || callee.Symbol == TokObject
                        ? CallFieldValue(callee, result, thisToken, true, params, count)
                        : ResultUnhandled;
            if (callee.Symbol == TokObject) callee.Object->DropReference();
            std::free(name);
            // The function returned a value and so answered the access. If it merely ran to its
            // end, its result is dropped and the lookup continues.
            if (r == ResultReturned) return ResultReturned;
            if (RoutineFailurePending()) return ResultHandled;  // the thread is ending
            ResetResult(result, scratch);
        }
    }

    int keyCount = count;
    ExprToken* value = nullptr;
    if (access == FlagSet) {
        if (count < 1) return ResultUnhandled;
        // For a set the last parameter is the value and the ones before it are keys: x[1, 2] := 3
        // arrives with a count of 3 and two keys.
        value = params[count - 1];
        keyCount = count - 1;
    }
    if (keyCount == 0) return ResultUnhandled;

    wchar_t keyBuffer[NumberTextChars];
    const KeyValue key = ClassifyKey(*params[0], keyBuffer);
    // A set on behalf of a derived object with one key belongs to that object, not here.
    const bool ownFieldsSkipped = access == FlagSet && viaBase && keyCount == 1;
    uint32_t position = 0;
    ObjectField* field = ownFieldsSkipped ? nullptr : FindField(key, position);
    if (!field && Base_) {
        IObject* base = Base_;
        base->AddReference();  // a meta-function may replace it while it runs
        // The original `thisToken` goes along, so a method or meta-function found in a base works
        // on the derived object.
        const int r = base->CallMember(result, thisToken, flags | FlagViaBase | FlagMetaLookup, params, count);
        base->DropReference();
        if (r != ResultUnhandled) return r;
        if (RoutineFailurePending()) return ResultHandled;
        ResetResult(result, scratch);
        // A meta-function may have created the field (or removed others).
        if (!ownFieldsSkipped) field = FindField(key, position);
    }

    // Reached only when neither a field nor the bases answered, so scripts can override the
    // built-in names. Bases skip this, and it is the object the access started from that supplies
    // them.
    if (!viaBase && !field && key.Kind == KeyKind::Text) {
        if (access == FlagCall) {
            // Built-in methods are called with a leading underscore, which is removed before the
            // lookup.
            if (key.Text[0] == L'_' && CallBuiltInMethod(key.Text + 1, result, params + 1, count - 1))
                return ResultHandled;
        } else if (keyCount == 1 && IsTextNamed(key.Text, L"base")) {
            if (access == FlagSet) {
                IObject* object = TokenObject(*value);
                if (object && MakesBaseCycle(this, object)) return ResultHandled;  // refused
                // Two references are needed: one for Base_ here and one for the result below. A
                // value that is no object simply removes the base.
                if (object) object->AddReference();
                IObject* old = Base_;
                Base_ = object;
                if (object) {
                    object->AddReference();
                    ObjectToken(result, object);
                }
                // Dropped after Base_ has its new value, since this may run a __Delete that looks
                // at the object.
                if (old) old->DropReference();
            } else if (Base_) {
                Base_->AddReference();
                ObjectToken(result, Base_);
            }
            return ResultHandled;
        }
    }

    if (access == FlagCall) {
        if (!field) return ResultUnhandled;
        // The copy holds its own reference or text, because the call may change the array and
        // leave `field` dangling.
        ObjectField callee = *field;
        if (callee.Symbol == TokObject) callee.Object->AddReference();
        wchar_t* name = nullptr;
        if (callee.Symbol == TokString && callee.Capacity) {
            // The function may assign to this very field while it runs.
            name = _wcsdup(callee.Text);
            callee.Text = name;
            if (!name) return ResultUnhandled;
        }
        // A function found in a base is a method and receives the object as its first parameter.
        // One stored in the object itself gets only the parameters the script wrote.
        const int r = CallFieldValue(callee, result, thisToken, viaBase, params + 1, count - 1);
        if (callee.Symbol == TokObject) callee.Object->DropReference();
        std::free(name);
        return r;
    }

    if (keyCount == 1) {
        if (access == FlagSet) {
            // The object the access started from stores the value, once the whole base chain has
            // declined.
            if (viaBase) return ResultUnhandled;
            if (!field && !(field = InsertField(key, position))) return ResultUnhandled;
            ObjectField old;
            if (!StoreValue(*field, *value, old)) return ResultUnhandled;
            // Read before the old value is freed: a __Delete run by FreeValue may alter the fields
            // and make `field` invalid.
            ReadValue(*field, result);
            FreeValue(old);
            return ResultHandled;
        }
        if (field) {
            ReadValue(*field, result);
            return ResultHandled;
        }
        // A missing key gives an empty result at the starting object, but a base reports it
        // unhandled so the lookup can continue.
        return viaBase ? ResultUnhandled : ResultHandled;
    }

    // Several keys: the first names a field whose object takes the rest.
    IObject* next = nullptr;
    if (field) {
        // A field holding a number or text leaves `next` null, so the access is unhandled and the
        // value is not replaced.
        if (field->Symbol == TokObject) next = field->Object;
    } else if (!viaBase) {
        if (key.Kind == KeyKind::Text && IsTextNamed(key.Text, L"base")) {
            // Setting x.base.key on an object without a base creates one; a get or call does not.
            if (!Base_ && access == FlagSet) Base_ = new (std::nothrow) Object;
            next = Base_;
        } else if (access == FlagSet) {
            // Missing levels are created only by a set: x[1, 2] := 3 on an empty object makes an
            // object under key 1, which then stores 3 under key 2.
            auto* created = new (std::nothrow) Object;
            if (!created) return ResultUnhandled;
            if (!(field = InsertField(key, position))) {
                created->DropReference();
                return ResultUnhandled;
            }
            field->Symbol = TokObject;
            field->Object = created;  // the creation's reference
            next = created;
        }
    }
    if (!next) return ResultUnhandled;
    next->AddReference();
    ExprToken nextToken;
    ObjectToken(nextToken, next);
    // The inner object becomes the starting point of a new access, so the base flags are cleared
    // and it is its own `this`.
    const int r = next->CallMember(result, nextToken, flags & ~(FlagViaBase | FlagMetaLookup), params + 1, count - 1);
    next->DropReference();
    return r;
}

// ---- Life cycle ----

bool Object::Finalize() {
    // Only a base can supply __Delete; a field of that name in the object itself is not called.
    // Without a base the object is deleted at once.
    if (Base_) {
        wchar_t scratch[ScratchBufferChars];
        ExprToken result;
        result.Symbol = TokString;
        // ResetResult looks at these two members, so they must be set before it.
        result.HeapText = nullptr;
        ResetResult(result, scratch);
        ExprToken self;
        ObjectToken(self, this);
        ExprToken name;
        name.Symbol = TokString;
        name.Text = L"__Delete";
        name.Aux = 0;
        ExprToken* params[1] = {&name};
        // The release may come in the middle of a command that still reads its expanded
        // arguments: the script code gets buffers and slots of its own.
        auto* slots = static_cast<ArgSlotsBackup*>(std::malloc(sizeof(ArgSlotsBackup)));
        if (slots) SaveArgSlots(*slots);
        // A failure already noted is set aside, so that __Delete runs normally, and is noted again
        // afterwards.
        const ExecResult pending = TakeRoutineFailure();
        IObject* base = Base_;
        // Held for the call, since __Delete may give the object another base.
        base->AddReference();
        (void)base->CallMember(result, self, FlagCall | FlagViaBase, params, 1);
        base->DropReference();
        ResetResult(result, scratch);
        // A failing __Delete has shown its error; the thread that released the object
        // goes on.
        (void)TakeRoutineFailure();
        if (pending != ExecResult::Ok) NoteRoutineFailure(pending);
        if (slots) {
            RestoreArgSlots(*slots);
            std::free(slots);
        }
        // The caller's own reference is still counted, so anything above 1 was taken by __Delete.
        // The object then lives on, and its next last release runs __Delete again.
        if (RefCount > 1) return false;  // __Delete stored the object somewhere
    }
    delete this;
    return true;
}

// Detaches all members before releasing anything, so script code run by a release finds an empty
// object without a base, not half-freed fields.
void Object::ReleaseAll() {
    // With the gap at the end the fields are contiguous, and the loops below can index the array
    // directly.
    MoveGap(FieldCount_);
    IObject* base = Base_;
    ObjectField* fields = Fields_;
    const uint32_t count = FieldCount_, objectKeys = ObjectKeyStart_, stringKeys = StringKeyStart_;
    Base_ = nullptr;
    Fields_ = nullptr;
    FieldCount_ = FieldCapacity_ = ObjectKeyStart_ = StringKeyStart_ = GapAt_ = 0;
    // The order scripts can see through __Delete: the base, then the object keys, then the
    // values in key order.
    if (base) base->DropReference();
    for (uint32_t i = stringKeys; i < count; ++i) std::free(fields[i].Key.Text);
    for (uint32_t i = objectKeys; i < stringKeys; ++i) fields[i].Key.Object->DropReference();
    for (uint32_t i = 0; i < count; ++i) FreeValue(fields[i]);
    // The array goes last, as the loops above still read keys and values from it.
    std::free(fields);
}

Object::~Object() { ReleaseAll(); }
