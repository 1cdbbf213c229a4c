// Deterministic damage to a media file's bytes: the kinds of harm a file meets on a disk or a
// network (cut short, bits flipped, a run blanked, blocks out of order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// splitmix64: fixed output on every platform, unlike the standard distributions.
class TFuzzRandom {
  public:
    explicit TFuzzRandom(uint64_t seed) : FState(seed) {}
    uint64_t Next();
    // Uniform in [0, bound); bound > 0.
    uint64_t Below(uint64_t bound);
    // Uniform in [low, high].
    uint64_t Between(uint64_t low, uint64_t high) { return low + Below(high - low + 1); }

  private:
    uint64_t FState;
};

// The generator for one case: the same seed and index give the same case however many ran before.
TFuzzRandom CaseRandom(uint64_t seed, uint64_t caseIndex);

// Applies one to three damages to bytes (at least 2 bytes long) and returns what was done.
std::string DamageBytes(std::vector<char>& bytes, TFuzzRandom& random);
