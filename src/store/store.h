// The Store: the one in-memory home of every plan, tombstone and the settings.
// Every function here that takes a Store& is called with GuardedStore::mutex held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/mutex.h"
#include "store/plan_texts.h"
#include "store/reminder_index.h"

namespace vaskel {

// A number no other Store of this process was made with.
std::uint64_t next_store_serial();

struct Store {
  // Every plan, pending and done: plans.json's entries, then plans-archive.json's, then
  // insertions. Entries that are not objects are carried along and written back unchanged.
  std::vector<Json> plans;
  // Tombstone records; after loading each has a non-empty id and updatedAt text.
  std::vector<Json> tombstones;
  // The compact text of each entry, for saves and "list_plans" (store/plan_texts.h).
  PlanTexts plan_texts;
  // Error text of the last failed save; cleared by the next successful plan-file flush.
  std::optional<std::string> last_save_error;
  Json settings = Json::object();
  // Plan id -> position in `plans`, for every object entry with a text id (later wins).
  std::unordered_map<std::string, std::size_t> id_index;
  // The reminder rules' reading of every entry (store/reminder_index.h).
  ReminderIndex reminder_index;
  bool plans_dirty = false;    // plans.json must be rewritten
  bool archive_dirty = false;  // plans-archive.json must be rewritten
  // tombstones.json and settings.json are written at once by their changes; when such a write
  // fails the flag stays set and every later flush_store tries the file again.
  bool tombstones_dirty = false;
  bool settings_dirty = false;

  // The saver writes the plan files without the store lock, from bytes gathered under it. A
  // write clears the dirty flags only when no plan changed since its bytes were gathered and
  // no later write has settled first; a restore that replaced this Store ignores it.
  std::uint64_t serial = next_store_serial();
  std::uint64_t plan_edits = 0;       // counts plan_changed, reindex_plans and erase_plans
  std::uint64_t flush_tickets = 0;    // one per gathering of the plan files' bytes
  std::uint64_t settled_ticket = 0;   // the latest gathering whose write was settled
};

// The store with its one mutex; AppState and the saver thread share it.
struct GuardedStore {
  explicit GuardedStore(Store initial = {}) : store(std::move(initial)) {}
  Mutex mutex;
  Store store VASKEL_GUARDED_BY(mutex);
};
using StorePtr = std::shared_ptr<GuardedStore>;

// Every change of `plans` is followed by one of these three, under the same lock hold: what
// is kept by position beside the list (the id index, the reminder index, the plan texts)
// would otherwise describe entries that are no longer there, and a stale text would be saved.
//
// Everything beside `plans` read again: after entries were reordered or the list replaced.
void reindex_plans(Store& store);
// `plan`, an entry of `plans`, changed in place or was just appended.
void plan_changed(Store& store, const Json& plan);
// Takes out every entry for which `doomed` answers true, keeping the others' order and texts.
// Returns how many went.
std::size_t erase_plans(Store& store, const std::function<bool(const Json&)>& doomed);
// The reminder index, brought up to date with the plan list's length and the local zone.
ReminderIndex& current_reminder_index(Store& store);
// The JSON array of every entry, as "list_plans" answers it; only changed entries are
// serialised again. Valid while the lock is held and nothing changes.
const std::string& plans_list_text(Store& store);
Json settings_snapshot(const Store& store);

// Whether a plans entry belongs in plans-archive.json: an object whose "status" is exactly
// the text "done". Everything else, non-objects included, belongs in plans.json.
bool is_done_entry(const Json& entry);

// The compact plan document {"plans":[...],"version":1} of the entries of `plans` that belong
// in plans-archive.json (done) or plans.json (not done), in list order, serialised whole.
std::string plans_document_json(const std::vector<Json>& plans, PlanFile file);

// {"KEY":[...],"version":1} of the first `count` entries that `belongs(i)` takes, in order,
// each written as `text_of(i)`: what dumping the document object gives, while KEY sorts
// before "version" ("plans", "tombstones"). `size` is the texts' total, to reserve.
template <typename Belongs, typename TextOf>
std::string versioned_document(std::string_view key, std::size_t count, Belongs belongs, TextOf text_of,
                               std::size_t size = 0) {
  std::string out;
  out.reserve(key.size() + size + 32);
  out += "{\"";
  out += key;
  out += "\":[";
  bool first = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (!belongs(i)) continue;
    if (!first) out += ',';
    first = false;
    out += text_of(i);
  }
  out += "],\"version\":1}";
  return out;
}

// The compact tombstone document {"tombstones":[...],"version":1}.
std::string tombstones_document_json(const std::vector<Json>& tombstones);

}  // namespace vaskel
