/*
 * Turns loosely typed JSON into stored plan records and supplies the ids, clock reading and small
 * conversions they need. normalize_plan looks up each known key, passes it through a helper that
 * answers a missing or unusable value with a default, and then writes the results over a copy of
 * the input. Integers given as times go through epoch_rule_ms and are stored as text by
 * format_ms_iso. The only state kept between calls is the atomic id counter; everything else works
 * on its arguments and the clock.
 */
#include "store/plan_record.h"

#include <algorithm>
#include <atomic>

#include "base/clock.h"
#include "base/decimal.h"
#include "base/utf8.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

// Epoch rule limits: one millisecond after 2100-01-01T00:00:00Z, and the bounds between
// milliseconds, seconds and nonsense.
constexpr std::int64_t kFirstRejectedMs = 4102444800001;
constexpr std::int64_t kLargestSecondsValue = 100000000000;
constexpr std::int64_t kSmallestSecondsValue = 1000000001;

// Restarts at 0 with each process, so ids from separate runs are told apart by the clock reading,
// not by this number.
std::atomic<std::uint64_t> plan_id_counter{0};

// A value that is no usable integer gives `otherwise`, while an integer out of range moves to the
// nearer bound: with 0..9999, 20000 becomes 9999 and -3 becomes 0.
std::int64_t clamp_integer(const Json* value, std::int64_t low, std::int64_t high, std::int64_t otherwise) {
  if (value == nullptr) return otherwise;
  const std::optional<std::int64_t> integer = as_int64(*value);
  if (!integer) return otherwise;
  return std::clamp(*integer, low, high);
}

// No time becomes JSON null, so the key stays in the record with an explicit empty value.
Json time_json(std::optional<std::int64_t> ms) {
  if (!ms) return nullptr;
  return format_ms_iso(*ms);
}

// A trimmed text: an integer text goes by the epoch rule, anything else by the time parser.
Json time_from_text(std::string_view text) {
  const std::string_view trimmed = trim(text);
  // An integer text never reaches the time parser, even when the epoch rule refuses it: "20240301"
  // is below 1000000001 and gives null.
  if (const std::optional<std::int64_t> integer = parse_int64_text(trimmed)) return time_json(epoch_rule_ms(*integer));
  return time_json(parse_time_ms(trimmed));
}

Json normalized_remind_at(const Json* value) {
  if (value == nullptr || value->is_null()) return nullptr;
  if (value->is_number()) {
    const std::optional<std::int64_t> integer = as_int64(*value);
    return integer ? time_json(epoch_rule_ms(*integer)) : Json(nullptr);
  }
  if (value->is_string()) return time_from_text(value->get_ref<const std::string&>());
  // Booleans, arrays and objects are tried as their compact JSON text; normalize_time_value
  // instead stores such values unchanged.
  return time_from_text(dump_compact(*value));
}

std::string normalized_title(const Json* value) {
  std::string title;
  // Only null, absent or blank titles take the default; another kind keeps its JSON text, so the
  // number 42 becomes "42".
  if (value != nullptr && value->is_string()) title = trim_copy(value->get_ref<const std::string&>());
  else if (value != nullptr && !value->is_null()) title = trim_copy(dump_compact(*value));
  return title.empty() ? std::string(kDefaultPlanTitle) : title;
}

std::string trimmed_text_or_empty(const Json* value) {
  if (value == nullptr || !value->is_string()) return {};
  return trim_copy(value->get_ref<const std::string&>());
}

std::string normalized_repeat_until(const Json* value) {
  if (value == nullptr || !value->is_string()) return {};
  const std::string_view trimmed = trim(value->get_ref<const std::string&>());
  // The parse only validates; what is stored is the trimmed text itself, or an empty text when it
  // is no date.
  return parse_ymd_date(trimmed) ? std::string(trimmed) : std::string();
}

}  // namespace

std::int64_t normalize_importance(const Json* value) {
  if (value == nullptr) return kDefaultImportance;
  if (value->is_number()) return clamp_integer(value, kMinImportance, kMaxImportance, kDefaultImportance);
  if (value->is_string()) {
    const std::optional<std::int64_t> leading = leading_int(value->get_ref<const std::string&>());
    // The explicit template argument is needed because the limits are int and the reading is
    // 64-bit. "9级" reads as 9 and is stored as 5.
    return leading ? std::clamp<std::int64_t>(*leading, kMinImportance, kMaxImportance) : kDefaultImportance;
  }
  return kDefaultImportance;
}

std::string normalize_repeat(const Json* value) {
  if (value == nullptr || !value->is_string()) return "none";
  const std::string rule = ascii_lower(trim(value->get_ref<const std::string&>()));
  return rule == "daily" || rule == "weekly" || rule == "monthly" ? rule : "none";
}

std::int64_t integer_reading(const Json* value) {
  if (value == nullptr) return 0;
  if (value->is_number()) return as_int64(*value).value_or(0);
  if (value->is_string()) return parse_int64_text(trim(value->get_ref<const std::string&>())).value_or(0);
  return 0;
}

std::optional<std::int64_t> epoch_rule_ms(std::int64_t value) {
  // The checks run from the top down, each relying on the one before. 1700000000000 passes as
  // milliseconds, 1700000000 is taken as seconds and becomes 1700000000000, and 1000000000 gives
  // no time. The product cannot overflow, since at most 100000000000 gets that far.
  if (value >= kFirstRejectedMs) return std::nullopt;
  if (value > kLargestSecondsValue) return value;
  if (value < kSmallestSecondsValue) return std::nullopt;
  return value * 1000;
}

Json normalize_plan(const Json& input) {
  // One reading serves both stamps, so a plan without createdAt gets createdAt and updatedAt
  // exactly equal.
  const std::string now = format_ms_iso(now_ms());
  auto member = [&input](std::string_view key) { return find_key(input, key); };

  const std::int64_t importance = normalize_importance(member("importance"));
  const Json remind_at = normalized_remind_at(member("remindAt"));
  const std::string title = normalized_title(member("title"));
  const std::string content = trimmed_text_or_empty(member("content"));
  const std::string summary = trimmed_text_or_empty(member("summary"));
  const std::optional<std::string_view> status_text = text_member(input, "status");
  // The match is exact: "Done" becomes pending here, while the load's repair accepts any letter
  // case.
  const std::string status = status_text && *status_text == "done" ? "done" : "pending";
  const std::optional<std::string_view> created_text = text_member(input, "createdAt");
  const std::string created_at = created_text && !created_text->empty() ? std::string(*created_text) : now;
  Json completed_at = normalize_time_value(member("completedAt"));
  Json last_done_at = normalize_time_value(member("lastDoneAt"));
  Json ack_at = normalize_time_value(member("ackAt"));
  const std::int64_t snoozed = integer_reading(member("snoozed"));
  const std::string repeat_until = normalized_repeat_until(member("repeatUntil"));
  const std::int64_t repeat_count = clamp_integer(member("repeatCount"), 0, kMaxRepeatCount, 0);
  const std::int64_t repeat_done = clamp_integer(member("repeatDone"), 0, kMaxRepeatDone, 0);
  const std::string repeat = normalize_repeat(member("repeat"));

  Json repeat_anchor;
  const std::optional<std::string_view> anchor_text = text_member(input, "repeatAnchor");
  // The anchor falls back in order: a given text that parses, kept as written; then the normalized
  // remindAt; then createdAt. It therefore never ends up null.
  if (anchor_text && parse_time_ms(*anchor_text)) repeat_anchor = std::string(*anchor_text);
  else if (!remind_at.is_null()) repeat_anchor = remind_at;
  else repeat_anchor = created_at;

  const std::optional<std::string_view> id_text = text_member(input, "id");
  const std::string id = id_text && !id_text->empty() ? std::string(*id_text) : new_plan_id();
  Json tags = normalize_plan_tags(member("tags"));

  // Starting from a copy of the input is what carries unknown keys through; every key assigned
  // below replaces its incoming value.
  Json plan = input.is_object() ? input : Json::object();
  plan["id"] = id;
  plan["title"] = title;
  plan["content"] = content;
  plan["summary"] = summary;
  plan["importance"] = importance;
  plan["remindAt"] = remind_at;
  plan["repeat"] = repeat;
  plan["repeatAnchor"] = std::move(repeat_anchor);
  plan["repeatUntil"] = repeat_until;
  plan["repeatCount"] = repeat_count;
  plan["repeatDone"] = repeat_done;
  plan["status"] = status;
  plan["createdAt"] = created_at;
  // An incoming updatedAt is overwritten, so a caller that must preserve it has to put it back
  // afterwards.
  plan["updatedAt"] = now;
  plan["completedAt"] = std::move(completed_at);
  plan["lastDoneAt"] = std::move(last_done_at);
  plan["ackAt"] = std::move(ack_at);
  plan["snoozed"] = snoozed;
  plan["tags"] = std::move(tags);
  return plan;
}

std::string new_plan_id() {
  const WallTime wall = clock().wall();
  const std::uint64_t ms = static_cast<std::uint64_t>(wall.seconds) * 1000 + static_cast<std::uint64_t>(wall.nanoseconds) / 1000000;
  const std::uint64_t counter = plan_id_counter.fetch_add(1);
  // Multiplying the counter by a large odd constant spreads consecutive values over all 64 bits
  // before the XOR, so calls with the same clock reading enter the mixing with different numbers.
  std::uint64_t mixed = (static_cast<std::uint64_t>(wall.seconds) * 1000000000u + static_cast<std::uint64_t>(wall.nanoseconds)) ^
                        (counter * 0x9E3779B97F4A7C15u);
  mixed ^= mixed >> 33;
  mixed *= 0xFF51AFD7ED558CCDu;
  mixed ^= mixed >> 33;
  const std::string mixed_text = to_base36(mixed);
  // The size test keeps the unsigned subtraction from wrapping when the mixed number has fewer
  // than six digits; the tail is then shorter.
  std::string tail = mixed_text.substr(mixed_text.size() > 6 ? mixed_text.size() - 6 : 0);
  std::reverse(tail.begin(), tail.end());
  return to_base36(ms) + tail;
}

// With a fixed clock, setting the counter makes the following ids repeatable.
void reset_plan_id_counter_for_test(std::uint64_t value) { plan_id_counter.store(value); }

std::int64_t now_ms() { return std::max<std::int64_t>(clock().wall().milliseconds(), 0); }

std::string to_base36(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  // The body runs before the test so that 0 yields one digit. Digits come out lowest first: 36
  // gives "01", reversed to "10".
  do {
    text += kDigits[value % 36];
    value /= 36;
  } while (value != 0);
  std::reverse(text.begin(), text.end());
  return text;
}

void truncate_string_field(Json& plan, std::string_view key, std::size_t max_chars) {
  Json* member = find_key_mut(plan, key);
  if (member == nullptr || !member->is_string()) return;
  std::string& text = member->get_ref<std::string&>();
  const std::string_view kept = first_code_points(text, max_chars);
  // The limit counts code points but the cut is in bytes; resizing to the length of the kept
  // prefix avoids splitting a multi-byte character.
  if (kept.size() < text.size()) text.resize(kept.size());
}

std::optional<std::int64_t> leading_int(std::string_view text) {
  const std::string_view trimmed = trim(text);
  std::size_t end = 0;
  if (end < trimmed.size() && (trimmed[end] == '+' || trimmed[end] == '-')) ++end;
  while (end < trimmed.size() && trimmed[end] >= '0' && trimmed[end] <= '9') ++end;
  // The slice holds at most one sign and the digits after it, so "-3 days" passes "-3" on; a text
  // without leading digits leaves nothing numeric to parse.
  return parse_int64_text(trimmed.substr(0, end));
}

Json normalize_time_value(const Json* value) {
  if (value == nullptr || value->is_null()) return nullptr;
  if (value->is_boolean() || value->is_array() || value->is_object()) return *value;
  if (value->is_number()) {
    const std::optional<std::int64_t> integer = as_int64(*value);
    return integer ? time_json(epoch_rule_ms(*integer)) : Json(nullptr);
  }
  if (value->is_string()) {
    const std::string_view trimmed = trim(value->get_ref<const std::string&>());
    if (trimmed.empty()) return nullptr;
    if (const std::optional<std::int64_t> integer = parse_int64_text(trimmed)) {
      // A refused integer text falls through and is kept as text: "12345" stays "12345", whereas
      // the number 12345 becomes null.
      if (const std::optional<std::int64_t> ms = epoch_rule_ms(*integer)) return format_ms_iso(*ms);
    }
    return std::string(trimmed);
  }
  return nullptr;
}

Json normalize_plan_tags(const Json* value) {
  Json tags = Json::array();
  if (value == nullptr || !value->is_array()) return tags;
  // These views point into the strings of `value`, which must stay unchanged until the names are
  // copied into the result.
  std::vector<std::string_view> taken;
  for (const Json& element : *value) {
    // The limit counts accepted names, so blanks, repeats and non-texts use up no place; the first
    // ten distinct names stay in their order.
    if (taken.size() >= kMaxPlanTags) break;
    if (!element.is_string()) continue;
    const std::string_view name = trim(element.get_ref<const std::string&>());
    if (name.empty() || std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
    taken.push_back(name);
  }
  for (std::string_view name : taken) tags.push_back(std::string(name));
  return tags;
}

Json* plan_tags_mut(Json& plan) { return find_key_mut(plan, "tags"); }

// Returns a copy, so the id stays valid after the plan is changed or moved.
std::string plan_id_of(const Json& plan) { return std::string(text_member(plan, "id").value_or("")); }

}  // namespace vaskel
