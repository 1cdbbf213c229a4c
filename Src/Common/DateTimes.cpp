#include "Common/DateTimes.h"

#include "Common/MediaTexts.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <ctime>

using namespace std::chrono;

namespace {

// Date-times count days from 1899-12-30.
constexpr double UnixEpochDate = (sys_days{1970y / January / 1} - sys_days{1899y / December / 30}).count();

// The Gregorian calendar repeats every 400 years, 146097 days. The calendar types hold years up to
// 32767 only, so whole cycles are set aside before the day becomes a date and added back after.
constexpr int64_t DaysPer400Years = 146097;

struct TCivilDate {
    int64_t Year;
    unsigned Month;
    unsigned Day;
};

TCivilDate CivilDate(sys_days day) {
    const int64_t count = day.time_since_epoch().count();
    const int64_t cycles = (count >= 0 ? count : count - (DaysPer400Years - 1)) / DaysPer400Years;
    const year_month_day date{sys_days{days{count - cycles * DaysPer400Years}}};
    return {static_cast<int>(date.year()) + cycles * 400, static_cast<unsigned>(date.month()),
            static_cast<unsigned>(date.day())};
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
    const sys_time<milliseconds> time{milliseconds{std::llround((value - UnixEpochDate) * 86400000.0)}};
    const sys_days day = floor<days>(time);
    const TCivilDate date = CivilDate(day);
    const hh_mm_ss<milliseconds> clock{time - day};
    const struct {
        const char* Token;
        int64_t Value;
        int Digits;
    } fields[] = {
        {"yyyy", date.Year, 4},
        {"mm", date.Month, 2},
        {"dd", date.Day, 2},
        {"hh", clock.hours().count(), 2},
        {"nn", clock.minutes().count(), 2},
        {"ss", clock.seconds().count(), 2},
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
