#include "base/local_time.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "base/clock.h"
#include "base/mutex.h"

namespace vaskel {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
  return quotient;
}

// glibc guards tzset with a lock of its own that ThreadSanitizer cannot see; ours makes the
// zone reads visibly ordered, and keeps a tzset from running under another thread's read.
Mutex& zone_mutex() {
  static Mutex mutex;
  return mutex;
}

// localtime_r of whole seconds; false when time_t or struct tm cannot hold the result.
bool local_tm(std::int64_t seconds, struct tm& out) {
  const time_t value = static_cast<time_t>(seconds);
  if (static_cast<std::int64_t>(value) != seconds) return false;
  return localtime_r(&value, &out) != nullptr;
}

std::int64_t offset_at_seconds(std::int64_t seconds) {
  struct tm fields {};
  if (!local_tm(seconds, fields)) return 0;
  return fields.tm_gmtoff;
}

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && is_leap_year(year)) return 29;
  return kDays[month - 1];
}

bool is_valid_date(const CivilDate& date) {
  return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= days_in_month(date.year, date.month);
}

// Howard Hinnant's days-from-civil, in 64 bits so that every int year is exact.
std::int64_t days_from_civil(const CivilDate& date) {
  const std::int64_t year = static_cast<std::int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t month = date.month;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{static_cast<int>(year), month, day};
}

CivilDate add_days(const CivilDate& date, std::int64_t days) { return civil_from_days(days_from_civil(date) + days); }

int weekday(const CivilDate& date) {
  // 1970-01-01 was a Thursday.
  const std::int64_t shifted = days_from_civil(date) + 4;
  return static_cast<int>(shifted - floor_div(shifted, 7) * 7);
}

std::int64_t local_offset_seconds_at(std::int64_t ms) {
  MutexLock zone_lock(zone_mutex());
  tzset();
  return offset_at_seconds(floor_div(ms, 1000));
}

std::int64_t current_local_offset_seconds() { return local_offset_seconds_at(clock().wall().milliseconds()); }

std::optional<LocalFields> local_fields_at(std::int64_t ms) {
  MutexLock zone_lock(zone_mutex());
  tzset();
  const std::int64_t seconds = floor_div(ms, 1000);
  struct tm fields {};
  if (!local_tm(seconds, fields)) return std::nullopt;
  LocalFields out;
  out.time.date = CivilDate{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
  out.time.hour = fields.tm_hour;
  out.time.minute = fields.tm_min;
  // A leap second is not something glibc's zones show; clamp in case a zone file does.
  out.time.second = std::min(fields.tm_sec, 59);
  out.millisecond = static_cast<int>((ms % 1000 + 1000) % 1000);
  out.weekday = fields.tm_wday;
  out.offset_seconds = fields.tm_gmtoff;
  return out;
}

LocalResolution resolve_local_time(const LocalDateTime& time) {
  MutexLock zone_lock(zone_mutex());
  tzset();
  // The reading taken as if it were UTC; the instant is this minus the offset in force then.
  const std::int64_t as_utc = days_from_civil(time.date) * kSecondsPerDay + time.hour * 3600 + time.minute * 60 +
                              time.second;
  // Offsets never exceed a day, so the offsets in force within a day either side are every
  // candidate; a reading is shown at as_utc - offset exactly when that offset is in force there.
  std::array<std::int64_t, 5> offsets{};
  std::size_t offset_count = 0;
  for (std::int64_t probe : {-kSecondsPerDay, -kSecondsPerDay / 2, std::int64_t{0}, kSecondsPerDay / 2, kSecondsPerDay}) {
    const std::int64_t offset = offset_at_seconds(as_utc + probe);
    if (std::find(offsets.begin(), offsets.begin() + offset_count, offset) == offsets.begin() + offset_count) {
      offsets[offset_count++] = offset;
    }
  }
  std::array<std::int64_t, 5> matches{};
  std::size_t match_count = 0;
  for (std::size_t i = 0; i < offset_count; ++i) {
    const std::int64_t candidate = as_utc - offsets[i];
    if (offset_at_seconds(candidate) == offsets[i]) matches[match_count++] = candidate;
  }
  LocalResolution result;
  if (match_count > 0) {
    const auto [first, last] = std::minmax_element(matches.begin(), matches.begin() + match_count);
    result.kind = match_count == 1 ? LocalTimeKind::kUnique : LocalTimeKind::kOverlap;
    result.earlier_ms = *first * 1000;
    result.later_ms = *last * 1000;
  } else {
    result.kind = LocalTimeKind::kGap;
    // With the offset after the change (the larger one) the reading lands earlier.
    const auto [smallest, largest] = std::minmax_element(offsets.begin(), offsets.begin() + offset_count);
    result.earlier_ms = (as_utc - *largest) * 1000;
    result.later_ms = (as_utc - *smallest) * 1000;
  }
  return result;
}

std::optional<std::int64_t> local_time_to_ms(const LocalDateTime& time) { return resolve_local_time(time).unique_ms(); }

std::string format_local_time(std::int64_t ms, const char* format) {
  MutexLock zone_lock(zone_mutex());
  tzset();
  struct tm fields {};
  if (!local_tm(floor_div(ms, 1000), fields)) return {};
  char buffer[256];
  const std::size_t length = strftime(buffer, sizeof buffer, format, &fields);
  return std::string(buffer, length);
}

std::string local_stamp(std::int64_t ms) { return format_local_time(ms, "%Y%m%d-%H%M%S"); }

}  // namespace vaskel
