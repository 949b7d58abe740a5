// How the reports read a plan: by key and tolerant of any stored form, so that no stored
// value can fail a report. A plan that is not an object reads as having no values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vaskel {

// "importance" when it is a JSON integer, clamped to 2..5; 3 for anything else (a fraction,
// a text, missing). Unlike the normaliser, a text such as "4" is not read.
int report_importance(const Json& plan);

// The text elements of the "tags" array as stored, in order; none for a missing or
// non-array value.
std::vector<std::string_view> tag_texts(const Json& plan);

// The member's text; empty when missing or not a text.
std::string_view text_field(const Json& plan, std::string_view key);

// The member's text trimmed of white space; empty when missing or not a text.
std::string_view trimmed_text_field(const Json& plan, std::string_view key);

// The instant of a time text member (parse_time_ms); none when missing, not a text or not
// readable.
std::optional<std::int64_t> time_field_ms(const Json& plan, std::string_view key);

// Whether "status" is the text "done": exactly (the monthly report) or once trimmed (the
// biweekly report).
enum class StatusMatch { kExact, kTrimmed };
bool is_done_status(const Json& plan, StatusMatch match);

}  // namespace vaskel
