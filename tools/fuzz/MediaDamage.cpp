/*
 * Turns a seed and a case index into a splitmix64 stream, and uses it to choose, place and size
 * damages to a byte buffer. CaseRandom gives each case its own generator. DamageBytes then draws
 * how many damages to apply and of which kind, and each helper draws its own positions and lengths
 * from the same generator, so the order of the draws fixes the result. Each helper returns a short
 * text naming what it changed, and DamageBytes joins these with semicolons.
 */
#include "MediaDamage.h"

#include <algorithm>

// Adds a fixed increment to the state and scrambles the sum with two xor-shift-multiply rounds, so
// the state alone decides each output.
uint64_t TFuzzRandom::Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t TFuzzRandom::Below(uint64_t bound) {
    // Lemire's multiply-shift: no modulo bias worth speaking of at these sizes, and no loop.
    return static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * bound) >> 64);
}

// The seed goes through one Next() before the index, multiplied by a constant, is xored in; case 0
// therefore starts from that first output unchanged.
TFuzzRandom CaseRandom(uint64_t seed, uint64_t caseIndex) {
    TFuzzRandom mix(seed);
    return TFuzzRandom(mix.Next() ^ (caseIndex * 0xD1B54A32D192ED03ull));
}

namespace {

// Headers and indexes sit in the first kilobytes; parsers meet most of their decisions there.
constexpr size_t HeaderBytes = 4096;
constexpr size_t LongestRun = 64 * 1024;

// Half the draws land in the first HeaderBytes bytes, or anywhere in a shorter file, and the rest
// anywhere in the file; bytes must not be empty.
size_t Position(const std::vector<char>& bytes, TFuzzRandom& random) {
    if (random.Below(2) == 0) return random.Below(std::min(bytes.size(), HeaderBytes));
    return random.Below(bytes.size());
}

std::string Truncate(std::vector<char>& bytes, TFuzzRandom& random) {
    // Keeps between 1 and size-1 bytes, so at least one byte goes and one stays; a 2-byte buffer
    // is always cut to 1.
    const size_t keep = random.Between(1, bytes.size() - 1);
    bytes.resize(keep);
    return "cut to " + std::to_string(keep) + " bytes";
}

std::string FlipBytes(std::vector<char>& bytes, TFuzzRandom& random) {
    const size_t count = random.Between(1, 16);
    std::string positions;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = Position(bytes, random);
        // The xor mask is 1..255, so each flip changes its byte; the same position can be drawn
        // twice, and the second flip may undo the first.
        bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(random.Between(1, 255)));
        positions += (i ? "," : "") + std::to_string(at);
    }
    return "flipped bytes at " + positions;
}

std::string FillRun(std::vector<char>& bytes, TFuzzRandom& random) {
    // The run is at most LongestRun and a quarter of the file, but never under 1 byte: a 3-byte
    // file still gets a 1-byte run.
    const size_t length = random.Between(1, std::min(LongestRun, std::max<size_t>(1, bytes.size() / 4)));
    const size_t at = random.Below(bytes.size() - length + 1);
    const char value = random.Below(2) ? '\xFF' : '\0';
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, value);
    return "filled " + std::to_string(length) + " bytes at " + std::to_string(at) + " with " +
           (value ? "0xFF" : "zeros");
}

std::string SwapChunks(std::vector<char>& bytes, TFuzzRandom& random) {
    const size_t length = random.Between(1, std::min(LongestRun, bytes.size() / 2));
    // first in [0, size - 2*length], second after it, both inside the file
    const size_t first = random.Below(bytes.size() - 2 * length + 1);
    // second starts no earlier than first + length and ends inside the file, so the two chunks
    // never overlap.
    const size_t second = random.Between(first + length, bytes.size() - length);
    std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                     bytes.begin() + static_cast<std::ptrdiff_t>(first + length),
                     bytes.begin() + static_cast<std::ptrdiff_t>(second));
    return "swapped " + std::to_string(length) + " bytes at " + std::to_string(first) + " and " +
           std::to_string(second);
}

} // namespace

std::string DamageBytes(std::vector<char>& bytes, TFuzzRandom& random) {
    // Mostly one damage, so that a failure points at one cause; sometimes a few together.
    const uint64_t roll = random.Below(10);
    // Rolls 0-5 give one damage, 6-8 two and 9 three, which is 60, 30 and 10 percent.
    const size_t count = roll < 6 ? 1 : roll < 9 ? 2 : 3;
    std::string done;
    bool truncated = false;
    // The loop stops once a cut leaves fewer than 2 bytes, and a skipped second cut still uses up
    // a turn, so count is only a maximum.
    for (size_t i = 0; i < count && bytes.size() >= 2; ++i) {
        std::string step;
        switch (random.Below(4)) {
        case 0:
            // Once is enough: a second cut only shortens the first.
            if (truncated) continue;
            step = Truncate(bytes, random);
            truncated = true;
            break;
        case 1:
            step = FlipBytes(bytes, random);
            break;
        case 2:
            step = FillRun(bytes, random);
            break;
        default:
            step = SwapChunks(bytes, random);
            break;
        }
        done += (done.empty() ? "" : "; ") + step;
    }
    // The result is "unchanged" only when the buffer was shorter than 2 bytes from the start,
    // because the first turn can never be a skipped cut.
    return done.empty() ? "unchanged" : done;
}
