// The reminder index: what the reminder rules need of each plan, read once when the plan
// changes instead of once a second: whether it is pending and unacknowledged, its remindAt as
// an instant, its early-hint offsets, kept in time order, so that a scheduler pass looks only
// at the plans that can fire now. It lives beside the plans in the Store (under its lock) and
// follows them through reindex_plans and plan_changed (store.h).
//
// The index only narrows the search: callers check each plan it names against the plan
// itself with the same rules the full scan uses, so a plan it names needlessly costs time,
// never a wrong reminder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json.h"

namespace vaskel {

// ---- The rules the index reads ----------------------------------------------------------

// How long after its fire time an early hint may still be raised, and how long its key is kept.
inline constexpr std::int64_t kEarlyHintWindowMs = 120000;
// At most this many valid entries of a plan's remindOffsets count.
inline constexpr std::size_t kMaxEarlyOffsets = 10;
// Accepted offsets, both ends included: one millisecond to 365 days.
inline constexpr std::int64_t kMinEarlyOffsetMs = 1;
inline constexpr std::int64_t kMaxEarlyOffsetMs = 31536000000;

// parse_time_ms of a time text, with a quick path for the stored form.
std::optional<std::int64_t> time_text_ms(std::string_view text);

// status exactly "pending", remindAt a non-empty text, ackAt missing or null. Any other ackAt
// (the empty text included) counts as acknowledged.
bool is_pending_for_bar(const Json& plan);
// The remindAt text of a plan pending for the bar; none for any other plan.
std::optional<std::string_view> pending_remind_at(const Json& plan);

// The offsets of a plan that count, in order: the JSON integers (3.0 is no integer) from 1 to
// 365 days of its remindOffsets array, at most the first ten of them. Nothing when
// remindOffsets is missing or no array.
std::vector<std::int64_t> early_offsets(const Json& plan);

// ---- The index ----------------------------------------------------------------------------

class ReminderIndex {
 public:
  // Reads every plan again.
  void rebuild(const std::vector<Json>& plans);
  // plans[position] changed in place or was just appended. A position beyond the end of the
  // index (plans appended without telling it) rebuilds it.
  void update(const std::vector<Json>& plans, std::size_t position);
  std::size_t size() const { return entries_.size(); }
  // Rebuilds when the plan list's length no longer matches, and reads the local-time
  // remindAt texts again when the local zone or its offset changed since they were read.
  void follow(const std::vector<Json>& plans);

  // The plans that may fire at `now_ms`, ascending by position. A plan counts as settled once
  // a call named it while it was due (the caller then records it as fired): later calls name
  // only the plans that fell due since, or changed. `fired_generation` counts the times
  // anyone else took records out of the caller's fired map; when it moved, or force_full_scan
  // was called, every due plan is named again (`full`).
  struct DueScan {
    bool full = false;
    std::vector<std::size_t> positions;
  };
  DueScan due_candidates(std::int64_t now_ms, std::uint64_t fired_generation);
  // Every plan due at `now_ms`, ascending by position.
  std::vector<std::size_t> all_due(std::int64_t now_ms) const;
  // The next due_candidates names every due plan (a fired record was replaced).
  void force_full_scan() { full_next_ = true; }

  // The early hints that are due at `now_ms` (fire time not after now, less than the window
  // behind it, the plan's remindAt still ahead), in plan order and then offset order.
  struct HintCandidate {
    std::size_t position = 0;
    std::int64_t offset_ms = 0;
    std::int64_t fire_ms = 0;
  };
  std::vector<HintCandidate> hint_candidates(std::int64_t now_ms) const;

  // The plan the reminder bar shows: the earliest readable remindAt (the first of equal ones)
  // among the plans pending for the bar, else the first of those plans; none when there is none.
  std::optional<std::size_t> next_bar_position() const;
  // Whether a plan with this text id is due at `now_ms`.
  bool any_due_with_id(std::string_view id, std::int64_t now_ms) const;

 private:
  struct Entry {
    std::optional<std::string> id;  // the text id
    bool bar_pending = false;       // pending, unacknowledged, remindAt a non-empty text
    std::optional<std::int64_t> at; // remindAt read, for a plan pending for the bar
    bool zone_dependent = false;    // remindAt not in the stored UTC form
    std::vector<std::int64_t> offsets;
  };
  static Entry read_entry(const Json& plan);
  void insert_keys(std::size_t position);
  void erase_keys(std::size_t position);

  std::vector<Entry> entries_;  // one per plan, by position
  std::set<std::pair<std::int64_t, std::size_t>> due_order_;  // (remindAt, position), readable ones
  std::set<std::tuple<std::int64_t, std::size_t, std::size_t>> hint_order_;  // (fire, position, offset #)
  std::set<std::size_t> unreadable_;  // pending for the bar with an unreadable remindAt
  std::size_t zone_dependent_ = 0;
  std::optional<std::pair<std::string, std::int64_t>> zone_;  // TZ and offset when last read

  std::optional<std::int64_t> watermark_;  // now of the last due_candidates; none: scan all
  std::uint64_t fired_generation_ = 0;
  bool full_next_ = true;
  std::vector<std::size_t> changed_;  // positions updated since the last due_candidates
};

}  // namespace vaskel
