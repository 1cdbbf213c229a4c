// Date-times as days since 1899-12-30 with the time of day as the fraction: conversions from and to
// Unix time in the local time zone, and date texts.
#pragma once

#include <cstdint>
#include <string>

double TimeZoneOffset();
double UnixToLocalDateTime(int64_t seconds);
int64_t DateTimeToUnix(double value);
// Patterns of "yyyy", "mm", "dd", "hh", "nn", "ss" (each zero-padded); other characters as they are.
std::string FormatDateTimeText(const std::string& format, double value);
