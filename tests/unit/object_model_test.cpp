// The object's key groups against a reference model: whatever sequence of sets and removals
// a script makes, enumeration yields integer keys ascending, then object keys, then text keys
// in case-insensitive order, each with its last value; and the counted life cycle.
#include "objects/object.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "names/scopes.h"

namespace {

// The braces zero the members that are not set below, so a token never carries leftover values
// into SetPair or Remove.
ExprToken Int(int64_t value) {
    ExprToken token{};
    token.Symbol = TokInteger;
    token.Integer = value;
    return token;
}

ExprToken Text(const wchar_t* text) {
    ExprToken token{};
    token.Symbol = TokString;
    token.Text = text;
    return token;
}

// Orders the reference map with CompareNames, the function the sort check below also uses. "Beta"
// and "beta" compare equal, so they are one key in the model, as they must be in the object.
struct CaseInsensitive {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return CompareNames(a.c_str(), a.size(), b.c_str()) < 0;
    }
};

// The object's keys and values as text, in field order: "1=a 2=b k=v".
std::wstring Listing(const Object& object) {
    std::wstring out;
    for (uint32_t i = 0; i < object.FieldCount(); ++i) {
        const ObjectField& field = object.FieldAt(i);
        if (!out.empty()) out += L' ';
        switch (object.KeyKindAt(i)) {
        case KeyKind::Integer: out += std::to_wstring(field.Key.Integer); break;
        case KeyKind::Object: out += L"[obj]"; break;
        default: out += field.Key.Text; break;
        }
        out += L'=';
        // Only integer and text values are printed; any other kind leaves nothing after the equals
        // sign. A text field with Capacity 0 is shown as empty without reading its Text.
        if (field.Symbol == TokInteger) out += std::to_wstring(field.Integer);
        else if (field.Symbol == TokString) out += field.Capacity ? field.Text : L"";
    }
    return out;
}

// Counts its own destruction in an int that belongs to the test, so the result can still be read
// after the object is gone. That int has to outlive the object.
class Counted : public ObjectBase {
public:
    explicit Counted(int* destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }
    int CallMember(ExprToken&, ExprToken&, int, ExprToken**, int) override { return ResultUnhandled; }

private:
    int* destroyed_;
};

}  // namespace

TEST(ObjectModel, RandomSetsAndRemovalsKeepTheGroupsSorted) {
    // A fixed seed repeats the same sequence, so the step number in a failure message leads back
    // to the same state.
    std::mt19937 random(1234);
    auto* object = new Object;
    std::map<int32_t, int64_t> integers;
    std::map<std::wstring, int64_t, CaseInsensitive> texts;
    // Nine spellings of seven keys, so sets and removals often meet a key stored in another case.
    // "10a" starts with digits but has to stay among the text keys.
    const wchar_t* const names[] = {L"alpha", L"Beta", L"beta", L"GAMMA", L"delta", L"Alpha", L"z", L"_x", L"10a"};
    for (int step = 0; step < 3000; ++step) {
        const int64_t value = step;
        const bool useText = random() % 2;
        // Integer keys run from -10 to 29. With so few keys over 3000 steps, overwriting and
        // removing existing ones is common, and negative keys are sorted too.
        ExprToken key = useText ? Text(names[random() % 9]) : Int(int32_t(random() % 40) - 10);
        ExprToken val = Int(value);
        if (random() % 4 == 0) {
            ExprToken result{};
            wchar_t scratch[ScratchBufferChars];
            ResetResult(result, scratch);
            ExprToken* params[1] = {&key};
            object->Remove(result, params, 1);
            if (useText) {
                if (texts.erase(key.Text)) {
                    EXPECT_EQ(result.Symbol, uint32_t(TokInteger));
                }
            } else {
                auto it = integers.find(int32_t(key.Integer));
                if (it != integers.end()) {
                    EXPECT_EQ(result.Integer, it->second);
                    // Integer keys above the removed one move down by one.
                    std::map<int32_t, int64_t> moved;
                    // Rebuilds the map with the gap closed: keys 1, 3, 4 without 3 become 1, 3,
                    // and 3 now holds what 4 held. This happens only if the key was present;
                    // removing an absent key moves nothing.
                    for (auto& [k, v] : integers)
                        if (k < it->first) moved[k] = v;
                        else if (k > it->first) moved[k - 1] = v;
                    integers.swap(moved);
                }
            }
        } else {
            ASSERT_TRUE(object->SetPair(key, val));
            if (useText) {
                auto it = texts.find(key.Text);
                // Assigning through the iterator replaces the value and leaves the stored spelling
                // alone.
                if (it != texts.end()) it->second = value;
                else texts.emplace(key.Text, value);
            } else {
                integers[int32_t(key.Integer)] = value;
            }
        }
        std::wstring expected;
        for (auto& [k, v] : integers) expected += (expected.empty() ? L"" : L" ") + std::to_wstring(k) + L"=" + std::to_wstring(v);
        for (auto& [k, v] : texts) {
            // The key keeps the spelling it was first stored with; compare case-insensitively.
            (void)k;
            expected += (expected.empty() ? L"" : L" ") + std::wstring(L"?") + L"=" + std::to_wstring(v);
        }
        std::wstring actual = Listing(*object);
        // Blank out the spelling of text keys for the comparison.
        std::wstring masked;
        for (uint32_t i = 0; i < object->FieldCount(); ++i) {
            const ObjectField& field = object->FieldAt(i);
            if (!masked.empty()) masked += L' ';
            // This test stores no object keys, so whatever is not a text key is an integer key.
            // Text keys become "?", but their values still show whether they stand in the right
            // order.
            masked += object->KeyKindAt(i) == KeyKind::Text ? std::wstring(L"?") : std::to_wstring(field.Key.Integer);
            masked += L'=' + std::to_wstring(field.Integer);
        }
        ASSERT_EQ(masked, expected) << "after step " << step;
        for (uint32_t i = 1; i < object->FieldCount(); ++i) {
            if (object->KeyKindAt(i) != KeyKind::Text || object->KeyKindAt(i - 1) != KeyKind::Text) continue;
            const wchar_t* previous = object->FieldAt(i - 1).Key.Text;
            // Strictly less, not just in order: two spellings of the same key side by side would
            // compare as 0 and fail.
            ASSERT_LT(CompareNames(previous, std::wcslen(previous), object->FieldAt(i).Key.Text), 0);
        }
    }
    object->DropReference();
}

// Each case starts from keys 1 to 5 with values 10 to 50. Inserting two values at 2 moves 20 from
// key 2 to key 4, while inserting at 9 moves nothing. Removing 2 to 3 brings 40 and 50 down by two
// keys.
TEST(ObjectModel, InsertAndRemoveShiftIntegerKeys) {
    struct Case {
        const wchar_t* Name;
        std::vector<int64_t> InsertKeyThenValues;  // empty: _Remove(2, 3)
        const wchar_t* Expected;
    };
    const Case cases[] = {
        {L"insert at key moves the rest up", {1, 100}, L"1=100 2=10 3=20 4=30 5=40 6=50"},
        {L"insert several values", {2, 7, 8}, L"1=10 2=7 3=8 4=20 5=30 6=40 7=50"},
        {L"insert past the end", {9, 1}, L"1=10 2=20 3=30 4=40 5=50 9=1"},
        {L"remove a range", {}, L"1=10 2=40 3=50"},
    };
    for (const Case& c : cases) {
        auto* object = new Object;
        for (int i = 1; i <= 5; ++i) {
            ExprToken key = Int(i), value = Int(i * 10);
            ASSERT_TRUE(object->SetPair(key, value));
        }
        wchar_t scratch[ScratchBufferChars];
        ExprToken result{};
        ResetResult(result, scratch);
        std::vector<ExprToken> tokens;
        std::vector<ExprToken*> params;
        if (c.InsertKeyThenValues.empty()) {
            tokens = {Int(2), Int(3)};
            for (ExprToken& t : tokens) params.push_back(&t);
            object->Remove(result, params.data(), 2);
            // Given a range, Remove returns how many fields it took out; with a single key, as in
            // the test above, it returns the removed value.
            EXPECT_EQ(result.Integer, 2) << c.Name;
        } else {
            for (int64_t v : c.InsertKeyThenValues) tokens.push_back(Int(v));
            // The pointers are taken only once tokens is complete. Taken during the push_back
            // calls above, they would dangle as soon as the vector moved its elements.
            for (ExprToken& t : tokens) params.push_back(&t);
            object->Insert(result, params.data(), int(params.size()));
            EXPECT_EQ(result.Integer, 1) << c.Name;
        }
        EXPECT_EQ(Listing(*object), c.Expected) << c.Name;
        object->DropReference();
    }
}

TEST(ObjectModel, ReferencesDestroyAtLastReleaseAndRegistryForgets) {
    int destroyed = 0;
    auto* held = new Counted(&destroyed);
    // The address is taken as an IObject pointer, since a cast to a base may shift it, and kept as
    // a number so it can still be looked up after the object is destroyed.
    const auto address = reinterpret_cast<uintptr_t>(static_cast<IObject*>(held));
    EXPECT_TRUE(IsLiveObject(address));
    auto* owner = new Object;
    ExprToken key = Text(L"child");
    ExprToken value{};
    value.Symbol = TokObject;
    value.Object = held;
    ASSERT_TRUE(owner->SetPair(key, value));  // the field holds a reference of its own
    // Two references exist, one from creation and one held by the field. Dropping the first leaves
    // 1, and the object lives on through its owner.
    EXPECT_EQ(held->DropReference(), 1u);
    EXPECT_EQ(destroyed, 0);
    // The owner's last reference goes, its field is released with it, and that destroys the child.
    owner->DropReference();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsLiveObject(address));
}

// Adding and dropping references both report 1, and a second drop in a row still does not reach
// zero. Code that holds the base can therefore count references as for any other object without
// destroying the shared one.
TEST(ObjectModel, DefaultBaseIsNeverCounted) {
    MetaObject& base = DefaultBase();
    EXPECT_EQ(base.AddReference(), 1u);
    EXPECT_EQ(base.DropReference(), 1u);
    EXPECT_EQ(base.DropReference(), 1u);
    EXPECT_FALSE(base.Finalize());
}
