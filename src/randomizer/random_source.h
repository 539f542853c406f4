#pragma once
#include <cstdint>
#include <random>

namespace tamix {

// The randomizer's generator, injected so tests can script the draws.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual void Seed(uint64_t seed) = 0;
    // Uniform in [0, 1).
    virtual double Next() = 0;
};

// 64-bit Mersenne Twister, 53 bits per draw.
class StandardRandomSource : public RandomSource {
  public:
    void Seed(uint64_t seed) override { generator_.seed(seed); }
    double Next() override { return static_cast<double>(generator_() >> 11) * 0x1.0p-53; }

  private:
    std::mt19937_64 generator_{0x5eedULL};
};

}  // namespace tamix
