#pragma once

// Our own generator and Gaussian: the standard library's distributions give
// different numbers on different standard libraries, and the factory files must
// come out the same on every machine.

#include <cstdint>

namespace irgen
{
/** xoshiro256** seeded through splitmix64. */
class Noise
{
public:
    explicit Noise (std::uint64_t seed)
    {
        for (auto& s : state)
        {
            seed += 0x9e3779b97f4a7c15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            s = z ^ (z >> 31);
        }
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl (state[1] * 5, 7) * 9;
        const std::uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = rotl (state[3], 45);
        return result;
    }

    /** Uniform in [0, 1), 53 bits. */
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }

    /** Unit-variance Gaussian as the sum of twelve uniforms (Irwin-Hall): only
        additions, so no libm can change it; the tails stop at 6 sigma, which
        noise for a reverberation tail never misses. */
    double gaussian()
    {
        double sum = 0.0;
        for (int i = 0; i < 12; ++i)
            sum += uniform();
        return sum - 6.0;
    }

private:
    static std::uint64_t rotl (std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t state[4];
};
} // namespace irgen
