// splitmix64: a small, fast generator that gives the same numbers on every
// platform, so a seed names the same generated inputs everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

struct SplitMix {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1.
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};
