#include "reminders/due_rule.h"

#include <algorithm>

#include "base/local_time.h"
#include "store/plan_record.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

bool is_unacknowledged(const Json& plan) {
  const Json* ack = find_key(plan, "ackAt");
  return ack == nullptr || ack->is_null();
}

}  // namespace

std::optional<std::int64_t> time_text_ms(std::string_view text) {
  if (const std::optional<std::int64_t> stored = parse_stored_time_text(text)) return stored;
  return parse_time_ms(text);
}

std::optional<std::int64_t> remind_at_ms(const Json& plan) {
  const std::optional<std::string_view> text = text_member(plan, "remindAt");
  if (!text) return std::nullopt;
  return time_text_ms(*text);
}

std::string json_text_or_empty(const Json* value) {
  if (value == nullptr || value->is_null()) return {};
  return dump_compact(*value);
}

std::optional<std::string_view> pending_remind_at(const Json& plan) {
  const std::optional<std::string_view> status = text_member(plan, "status");
  if (!status || *status != "pending") return std::nullopt;
  const std::optional<std::string_view> remind_at = text_member(plan, "remindAt");
  if (!remind_at || remind_at->empty() || !is_unacknowledged(plan)) return std::nullopt;
  return remind_at;
}

bool is_pending_for_bar(const Json& plan) { return pending_remind_at(plan).has_value(); }

std::optional<DueReading> read_due(const Json& plan, std::int64_t now_ms) {
  const std::optional<std::string_view> remind_at = pending_remind_at(plan);
  if (!remind_at) return std::nullopt;
  const std::optional<std::int64_t> at = time_text_ms(*remind_at);
  if (!at || *at > now_ms) return std::nullopt;
  return DueReading{*remind_at, *at};
}

std::optional<std::int64_t> due_time(const Json& plan, std::int64_t now_ms) {
  const std::optional<DueReading> due = read_due(plan, now_ms);
  if (!due) return std::nullopt;
  return due->remind_at_ms;
}

bool fired_key_matches(std::string_view key, std::string_view id, std::string_view remind_at) {
  return key.size() == id.size() + 1 + remind_at.size() && key.starts_with(id) && key[id.size()] == '@' &&
         key.ends_with(remind_at);
}

std::string reminder_signature(const Json& plan) {
  std::string signature = json_text_or_empty(find_key(plan, "status"));
  signature += '|';
  signature += json_text_or_empty(find_key(plan, "ackAt"));
  signature += '|';
  signature += json_text_or_empty(find_key(plan, "remindAt"));
  return signature;
}

std::map<std::string, std::string> reminder_signatures(const std::vector<Json>& plans) {
  std::map<std::string, std::string> signatures;
  for (const Json& plan : plans) {
    std::string id = plan_id_of(plan);
    if (id.empty()) continue;
    signatures.insert_or_assign(std::move(id), reminder_signature(plan));
  }
  return signatures;
}

std::vector<std::string> changed_reminder_ids(const std::map<std::string, std::string>& earlier,
                                              const std::vector<Json>& plans) {
  const std::map<std::string, std::string> now = reminder_signatures(plans);
  std::vector<std::string> changed;
  for (const auto& [id, signature] : earlier) {
    const auto found = now.find(id);
    if (found == now.end() || found->second != signature) changed.push_back(id);
  }
  // std::map already iterates in byte order; the sort keeps that promise explicit.
  std::sort(changed.begin(), changed.end());
  return changed;
}

}  // namespace vaskel
