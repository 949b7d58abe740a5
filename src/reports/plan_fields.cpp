/*
 * Reads single values out of a stored plan, turning a missing member or one of the wrong JSON type
 * into a default, an empty result or none.
 */
#include "reports/plan_fields.h"

#include <algorithm>

#include "base/utf8.h"
#include "store/plan_record.h"
#include "store/time_text.h"

namespace vaskel {

int report_importance(const Json& plan) {
  const Json* value = find_key(plan, "importance");
  if (value == nullptr) return kDefaultImportance;
  switch (integer_kind(*value)) {
    case IntegerKind::kNotInteger: return kDefaultImportance;
    // Answered before as_int64 is reached, because its result is dereferenced below without a
    // check.
    case IntegerKind::kTooLarge: return kMaxImportance;
    case IntegerKind::kInRange: break;
  }
  const std::int64_t importance = *as_int64(*value);
  // Clamped while still 64 bits wide, so the cast to int cannot lose anything: 9 gives 5 and 0
  // gives 2.
  return static_cast<int>(std::clamp<std::int64_t>(importance, kMinImportance, kMaxImportance));
}

std::vector<std::string_view> tag_texts(const Json& plan) {
  std::vector<std::string_view> texts;
  const Json* tags = find_key(plan, "tags");
  if (tags == nullptr || !tags->is_array()) return texts;
  for (const Json& element : *tags) {
    // The views point into the plan's own strings, so they dangle once the plan is changed or
    // destroyed.
    if (element.is_string()) texts.push_back(element.get_ref<const std::string&>());
  }
  return texts;
}

std::string_view text_field(const Json& plan, std::string_view key) {
  return text_member(plan, key).value_or(std::string_view());
}

std::string_view trimmed_text_field(const Json& plan, std::string_view key) { return trim(text_field(plan, key)); }

std::optional<std::int64_t> time_field_ms(const Json& plan, std::string_view key) {
  const std::optional<std::string_view> text = text_member(plan, key);
  if (!text) return std::nullopt;
  return parse_time_ms(*text);
}

bool is_done_status(const Json& plan, StatusMatch match) {
  const std::string_view status = text_field(plan, "status");
  // A stored " done " matches only with kTrimmed; "Done" matches in neither mode.
  return (match == StatusMatch::kTrimmed ? trim(status) : status) == "done";
}

}  // namespace vaskel
