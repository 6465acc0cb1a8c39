/*
 * Draws random numbers for the script, as integers or fractions between two bounds. Seed fills the
 * state and marks it as used up, so the next draw makes Regenerate rebuild the whole block;
 * NextUint32 then hands out its words one by one, and the other draws are built on it.
 * RandomNumber and ReseedRandom act on the generator passed to them, while ProcessRandom holds the
 * shared one.
 */
#include "commands/random.h"

#include <windows.h>

#include <utility>

#include "values/number_text.h"

void RandomGenerator::Seed(uint32_t seed) {
    state_[0] = seed;
    for (int i = 1; i < StateSize; ++i)
        state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + uint32_t(i);
    index_ = StateSize;
}

void RandomGenerator::Regenerate() {
    constexpr int M = 397;
    constexpr uint32_t MatrixA = 0x9908b0dfu, UpperMask = 0x80000000u, LowerMask = 0x7fffffffu;
    auto twist = [](uint32_t upper, uint32_t lower, uint32_t distant) {
        const uint32_t y = (upper & UpperMask) | (lower & LowerMask);
        return distant ^ (y >> 1) ^ ((y & 1u) ? MatrixA : 0u);
    };
    int k = 0;
    for (; k < StateSize - M; ++k) state_[k] = twist(state_[k], state_[k + 1], state_[k + M]);
    // From word 227 on, the distant index steps back 227 words and reads values the first loop has
    // already renewed, so the order of the loops matters.
    for (; k < StateSize - 1; ++k) state_[k] = twist(state_[k], state_[k + 1], state_[k + (M - StateSize)]);
    state_[StateSize - 1] = twist(state_[StateSize - 1], state_[0], state_[M - 1]);
    index_ = 0;
}

uint32_t RandomGenerator::NextUint32() {
    if (index_ >= StateSize) Regenerate();
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

int32_t RandomGenerator::NextInt31() { return int32_t(NextUint32() >> 1); }

double RandomGenerator::NextReal1() { return NextUint32() * (1.0 / 4294967295.0); }

RandomGenerator& ProcessRandom() {
    static RandomGenerator generator = [] {
        RandomGenerator g;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        g.Seed(now.dwLowDateTime);
        return g;
    }();
    return generator;
}

namespace {

bool WrittenAsFloat(std::wstring_view text) {
    return ClassifyNumber(text, ScriptNumber) == NumberFloat;
}

}  // namespace

RandomResult RandomNumber(std::wstring_view minText, std::wstring_view maxText, RandomGenerator& generator) {
    RandomResult result;
    // One bound written as a float is enough: 1.5 and 3 give a fraction between them.
    if (WrittenAsFloat(minText) || WrittenAsFloat(maxText)) {
        double low = minText.empty() ? 0.0 : TextToFloat(minText);
        double high = maxText.empty() ? 2147483647.0 : TextToFloat(maxText);
        if (high < low) std::swap(low, high);
        result.IsFloat = true;
        result.Float = low + generator.NextReal1() * (high - low);
        return result;
    }
    int64_t low = minText.empty() ? 0 : TextToInteger(minText);
    int64_t high = maxText.empty() ? 2147483647 : TextToInteger(maxText);
    if (high < low) std::swap(low, high);
    // Unsigned arithmetic keeps the widest ranges defined: a span of all 2^64 values wraps
    // to 0 and takes the draw as it is.
    const uint64_t span = uint64_t(high) - uint64_t(low) + 1u;
    const uint64_t draw = generator.NextUint32();
    // Bounds 5 and 10 give a span of 6; a draw of 20 leaves 2, so the result is 7. A negative low
    // wraps as unsigned, and the conversion back restores the sign.
    result.Integer = int64_t(uint64_t(low) + (span ? draw % span : draw));
    return result;
}

void ReseedRandom(std::wstring_view seedText, RandomGenerator& generator) {
    // A seed of -1 becomes 4294967295, and 4294967297 becomes 1.
    generator.Seed(uint32_t(uint64_t(TextToInteger(seedText))));
}
