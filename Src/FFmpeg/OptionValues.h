// Readers of the value formats of the engine's options: strict numbers, stream and meta-data maps,
// aspect ratios, pad colours, quantiser matrices, four-character codes and the default statistics
// file name. They know nothing of the engine; the option handlers apply their results.
#pragma once

#include "EngineOptions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace OptionValues {

// The whole text as a number, else ConversionError naming the text. Floats use the decimal
// separator of the current locale.
int ParseInt(const std::string& text);
int64_t ParseInt64(const std::string& text);
float ParseFloat(const std::string& text);

// A flag is set by any value but "0", so an empty value sets it.
inline bool FlagValue(const std::string& value) {
    return value != "0";
}

// Microseconds of a duration or a date, or nothing when the text is neither.
std::optional<int64_t> ParseTime(const std::string& text, bool isDuration);

// File, separator, stream, and optionally separator, sync file, separator, sync stream; numbers
// in base 0 (decimal, "0x" hexadecimal, leading-zero octal).
TStreamMap ParseStreamMap(const std::string& text);
TMetaDataMap ParseMetaDataMap(const std::string& text);

// "w:h" or a decimal number; 0 when the text gives no usable ratio.
float ParseAspectRatio(const std::string& text);

// Y, U, V of an RGB colour (red in the lowest byte) by the fixed-point conversion.
std::array<uint8_t, 3> PadColorFromRGB(int rgb);

// Reads 64 comma-separated coefficients into Matrix. Returns -1 when all were read, else the
// index of the last coefficient read before the text ran out of commas.
int ParseQuantMatrix(const std::string& text, TQuantMatrix& matrix);

// The four bytes in order as a little-endian value; Tag must hold exactly four bytes.
uint32_t FourCC(const std::string& tag);

// "<folder of the program>/vstats_<hhnnss>.log" with the local time.
std::string DefaultVStatsFileName();

// The name this library build has for a codec name stored profiles may hold, or null.
const char* CodecAlias(const std::string& name);

std::string Trim(const std::string& text);

} // namespace OptionValues
