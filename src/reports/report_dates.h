// Local calendar days for the reports: the day of an instant or of a stored time text, the
// first instant of a day, and the "YYYY-MM-DD" text of a day. Local means the process's zone
// (base/local_time.h). Thread: any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/local_time.h"

namespace vaskel {

// The local date of an instant; none when the zone library cannot represent it.
std::optional<CivilDate> local_date_of_ms(std::int64_t ms);

// The local date of a time text (trimmed, read by parse_time_ms); none for a text that does
// not parse.
std::optional<CivilDate> local_date_of_text(std::string_view text);

// The first instant of a local day. Usually its midnight; where midnight is shown twice, the
// earlier one; where a clock change skips midnight, the instant of the change, the first
// that shows the day. None when the day lies beyond what milliseconds or the zone library
// can hold (about 290 million years either side of 1970).
std::optional<std::int64_t> local_day_start_ms(const CivilDate& date);

// "YYYY-MM-DD" (the year zero-padded to four digits).
std::string date_text(const CivilDate& date);

// "YYYYMMDD", the same way.
std::string compact_date_text(const CivilDate& date);

}  // namespace vaskel
