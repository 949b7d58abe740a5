// The Store: the one in-memory home of every plan, tombstone and the settings.
// Every function here that takes a Store& is called with GuardedStore::mutex held.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/mutex.h"
#include "store/reminder_index.h"

namespace vaskel {

struct Store {
  // Every plan, pending and done: plans.json's entries, then plans-archive.json's, then
  // insertions. Entries that are not objects are carried along and written back unchanged.
  std::vector<Json> plans;
  // Tombstone records; after loading each has a non-empty id and updatedAt text.
  std::vector<Json> tombstones;
  // Compact JSON text of `plans`; equals its serialisation whenever both dirty flags are clear.
  std::optional<std::string> plans_text;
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
};

// The store with its one mutex; AppState and the saver thread share it.
struct GuardedStore {
  explicit GuardedStore(Store initial = {}) : store(std::move(initial)) {}
  Mutex mutex;
  Store store VASKEL_GUARDED_BY(mutex);
};
using StorePtr = std::shared_ptr<GuardedStore>;

// Everything kept by position beside `plans` (the id index, the reminder index), read again:
// after entries were removed, reordered or the list replaced.
void reindex_plans(Store& store);
// `plan`, an entry of `plans`, changed in place or was just appended.
void plan_changed(Store& store, const Json& plan);
// The reminder index, brought up to date with the plan list's length and the local zone.
ReminderIndex& current_reminder_index(Store& store);
// Serialises `plans` into `plans_text` when a dirty flag is set or no text exists yet.
void refresh_plans_cache(Store& store);
Json settings_snapshot(const Store& store);

// Whether a plans entry belongs in plans-archive.json: an object whose "status" is exactly
// the text "done". Everything else, non-objects included, belongs in plans.json.
bool is_done_entry(const Json& entry);

// The compact plan document {"plans":[...],"version":1} of the entries of `plans` that belong
// in plans-archive.json (done) or plans.json (not done), in list order.
enum class PlanFile { kPending, kArchive };
std::string plans_document_json(const std::vector<Json>& plans, PlanFile file);

// The same document, and the JSON array of the whole list, made from `texts`: the compact
// text of each entry of `plans`, in the same order. The saver serialises each plan once per
// flush for both files and plans_text.
std::string plans_document_from_texts(const std::vector<Json>& plans, const std::vector<std::string>& texts,
                                      PlanFile file);
std::string json_array_from_texts(const std::vector<std::string>& texts);

// The compact tombstone document {"tombstones":[...],"version":1}.
std::string tombstones_document_json(const std::vector<Json>& tombstones);

}  // namespace vaskel
