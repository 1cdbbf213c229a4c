/*
 * Compares, converts and clamps the media libraries' rationals and plain integers; each routine
 * stands alone and keeps no state.
 */
#include "Common/Rationals.h"

#include "Libraries/FFmpegFunctions.h"

#include <algorithm>
#include <cmath>

int CompareRational(AVRational a, AVRational b) {
    // Cross-multiplies in 64 bits, so two 32-bit products cannot overflow; the sign gives the
    // order only when both denominators are positive.
    const int64_t difference = static_cast<int64_t>(a.num) * b.den - static_cast<int64_t>(b.num) * a.den;
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

double RationalToDouble(AVRational r) {
    return static_cast<double>(r.num) / r.den;
}

AVRational DoubleToRational(double value, int max) {
    // Values no 64-bit fraction can hold: 0/0 for no number, ±1/0 for out of range.
    if (std::isnan(value)) return AVRational{0, 0};
    // The 1e-20 keeps the logarithm finite for zero.
    const double binaryLog = std::log(std::fabs(value) + 1e-20) / std::log(2.0);
    // The negated test also catches infinity.
    if (!(binaryLog < 61.5)) return AVRational{value < 0 ? -1 : 1, 0};
    const long exponent = std::max(std::lround(binaryLog), 0L);
    // Scales the value to about 2^61 so the numerator still fits in 64 bits: for 3.0 the log is
    // 1.58, the exponent 2, den 2^59, num 3·2^59, which av_reduce brings to 3/1 within max.
    const int64_t den = int64_t{1} << (61 - exponent);
    const auto num = static_cast<int64_t>(value * static_cast<double>(den) + 0.5);
    AVRational result{0, 1};
    ff::av_reduce(&result.num, &result.den, num, den, max);
    return result;
}

int Clip(int value, int min, int max) {
    return value < min ? min : value > max ? max : value;
}
