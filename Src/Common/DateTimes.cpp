#include "Common/DateTimes.h"

#include "Common/MediaTexts.h"

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

const double UnixEpochDate = 25569; // 1970-01-01 as a date-time

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

double TimeZoneOffset() {
    const time_t now = time(nullptr);
    struct tm local {};
    if (!localtime_r(&now, &local)) return 0;
    return static_cast<double>(local.tm_gmtoff) / 86400;
}

double UnixToLocalDateTime(int64_t seconds) {
    return static_cast<double>(seconds) / 86400 + UnixEpochDate + TimeZoneOffset();
}

int64_t DateTimeToUnix(double value) {
    return std::llround((value - UnixEpochDate - TimeZoneOffset()) * 86400);
}

std::string FormatDateTimeText(const std::string& format, double value) {
    // Whole milliseconds first, so that a value a hair below midnight shows the next day.
    const int64_t totalMs = std::llround((value - UnixEpochDate) * 86400000.0);
    int64_t days = totalMs / 86400000;
    int64_t msOfDay = totalMs % 86400000;
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    const int64_t secondOfDay = msOfDay / 1000;
    const struct {
        const char* Token;
        int64_t Value;
        int Digits;
    } fields[] = {
        {"yyyy", year, 4},
        {"mm", month, 2},
        {"dd", day, 2},
        {"hh", secondOfDay / 3600, 2},
        {"nn", secondOfDay / 60 % 60, 2},
        {"ss", secondOfDay % 60, 2},
    };
    std::string text;
    size_t i = 0;
    while (i < format.size()) {
        bool matched = false;
        for (const auto& field : fields) {
            if (format.compare(i, std::strlen(field.Token), field.Token) != 0) continue;
            text += Format("%0*" PRId64, field.Digits, field.Value);
            i += std::strlen(field.Token);
            matched = true;
            break;
        }
        if (!matched) text += format[i++];
    }
    return text;
}
