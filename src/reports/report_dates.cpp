#include "reports/report_dates.h"

#include <cstdio>
#include <limits>

#include "store/time_text.h"

namespace vaskel {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Days whose midnight, give or take two days of zone offset and probing, fits in signed
// 64-bit milliseconds; resolve_local_time multiplies without a check.
constexpr std::int64_t kMaxAbsDays = std::numeric_limits<std::int64_t>::max() / kMsPerDay - 2;

bool shows_day_or_later(std::int64_t ms, const LocalDateTime& midnight) {
  const std::optional<LocalFields> fields = local_fields_at(ms);
  return fields && fields->time >= midnight;
}

}  // namespace

std::optional<CivilDate> local_date_of_ms(std::int64_t ms) {
  const std::optional<LocalFields> fields = local_fields_at(ms);
  if (!fields) return std::nullopt;
  return fields->time.date;
}

std::optional<CivilDate> local_date_of_text(std::string_view text) {
  const std::optional<std::int64_t> ms = parse_time_ms(text);
  if (!ms) return std::nullopt;
  return local_date_of_ms(*ms);
}

std::optional<std::int64_t> local_day_start_ms(const CivilDate& date) {
  if (!is_valid_date(date)) return std::nullopt;
  const std::int64_t days = days_from_civil(date);
  if (days > kMaxAbsDays || days < -kMaxAbsDays) return std::nullopt;
  const LocalDateTime midnight{date, 0, 0, 0};
  const LocalResolution resolution = resolve_local_time(midnight);
  std::int64_t start = resolution.earlier_ms;
  if (resolution.kind == LocalTimeKind::kGap) {
    // The change lies between the two readings: before it the clock shows the day before,
    // from it on a time past midnight. Find the first millisecond that shows the day.
    std::int64_t low = resolution.earlier_ms;  // may still show the day before
    std::int64_t high = resolution.later_ms;   // shows the day
    if (!shows_day_or_later(high, midnight)) return std::nullopt;
    while (low < high) {
      const std::int64_t middle = low + (high - low) / 2;
      if (shows_day_or_later(middle, midnight)) high = middle;
      else low = middle + 1;
    }
    start = high;
  }
  if (!local_fields_at(start)) return std::nullopt;
  return start;
}

std::string date_text(const CivilDate& date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buffer;
}

std::string compact_date_text(const CivilDate& date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", date.year, date.month, date.day);
  return buffer;
}

}  // namespace vaskel
