#pragma once
// The program's one random-number generator (shared by Random and Sort's random order) and
// the Random command's range rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

// The Mersenne Twister MT19937: 624-word state, initialisation multiplier 1812433253,
// standard tempering. A new generator starts from the reference seed 5489.
class RandomGenerator {
public:
    RandomGenerator() { Seed(5489u); }
    void Seed(uint32_t seed);
    uint32_t NextUint32();  // genrand_int32
    int32_t NextInt31();    // genrand_int31: the 32-bit draw shifted right once
    double NextReal1();     // genrand_real1: in [0, 1], the 32-bit draw times 1/(2^32 - 1)

private:
    static constexpr int StateSize = 624;
    void Regenerate();
    uint32_t state_[StateSize];
    int index_ = StateSize;
};

// The process-wide generator. Start-up seeds it with the low 32 bits of the current system
// time as a file time; until then it is seeded that way on first use.
RandomGenerator& ProcessRandom();

// What Random stores in ResultVar.
struct RandomResult {
    bool IsFloat = false;
    int64_t Integer = 0;
    double Float = 0.0;
};

// Random, ResultVar [, Min, Max] with Min and Max as their expanded texts. When either is
// written as a float the result is a float in [Min, Max] (defaults 0.0 and 2147483647.0),
// otherwise an integer Min + draw mod (Max - Min + 1) in 64 bits (defaults 0 and
// 2147483647). Bounds given the wrong way round are swapped.
RandomResult RandomNumber(std::wstring_view minText, std::wstring_view maxText, RandomGenerator& generator);

// Random, , NewSeed: the generator restarts from the seed's low 32 bits.
void ReseedRandom(std::wstring_view seedText, RandomGenerator& generator);
