/*
 * Merges imported plans and deletions into the store, the later updatedAt winning. Tombstones go
 * first: they delete live plans that are not newer and are recorded, so the plan pass that follows
 * judges entries against stored and imported deletions alike. Accepted entries are normalized,
 * then replace the live plan with the same id or are appended, and are handed on for the tag list.
 * Files are written at the end, when something changed.
 */
#include "store/import_merge.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"
#include "store/plan_record.h"
#include "store/saver.h"
#include "store/tags.h"
#include "store/time_text.h"
#include "store/tombstones.h"

namespace vaskel {
namespace {

std::string_view updated_at_of(const Json& plan) { return text_member(plan, "updatedAt").value_or(""); }

// Applies the imported tombstones; returns the ids of live plans they delete.
std::unordered_set<std::string> apply_imported_tombstones(Store& store, std::span<const Json> tombstones,
                                                          bool& upserted) {
  std::unordered_set<std::string> doomed;
  for (const Json& tombstone : tombstones) {
    const std::string_view id = text_member(tombstone, "id").value_or("");
    const std::string_view updated_at = text_member(tombstone, "updatedAt").value_or("");
    if (id.empty() || updated_at.empty()) continue;
    const auto live = store.id_index.find(std::string(id));
    if (live != store.id_index.end()) {
      // A plan edited after this deletion outlives the tombstone.
      if (compare_time_strings(updated_at_of(store.plans[live->second]), updated_at) > 0) continue;
      // Equal times count as deleted. The plan is erased later, in one pass, because erasing here
      // would shift the positions that id_index holds for the tombstones still to come.
      doomed.insert(std::string(id));
    }
    // The deletion time that competes in later merges is the tombstone's updatedAt.
    upsert_tombstone(store.tombstones, id, updated_at, updated_at);
    upserted = true;
  }
  return doomed;
}

}  // namespace

ImportCounters merge_import(Store& store, std::span<const Json> plans, std::span<const Json> tombstones) {
  ImportCounters counters;

  bool upserted = false;
  const std::unordered_set<std::string> doomed = apply_imported_tombstones(store, tombstones, upserted);
  if (!doomed.empty()) {
    erase_plans(store, [&](const Json& plan) {
      const std::optional<std::string_view> id = text_member(plan, "id");
      return id && doomed.contains(std::string(*id));
    });
    counters.tomb_deleted = static_cast<std::int64_t>(doomed.size());
    store.plans_dirty = true;
    store.archive_dirty = true;
    request_save(store);
  }

  bool tombstone_removed = false;
  bool touches_archive = false;
  std::vector<Json> merged;  // added and updated records, for the tag list
  for (const Json& entry : plans) {
    if (!entry.is_object()) {
      ++counters.skipped;
      continue;
    }
    Json copy = entry;
    std::string id(text_member(entry, "id").value_or(""));
    if (id.empty()) {
      id = new_plan_id();
      // The new id goes into the copy as well, so normalize_plan sees the same id the index will
      // use.
      copy["id"] = id;
    }
    const std::optional<std::string_view> title = text_member(entry, "title");
    if (!title || trim(*title).empty()) {
      ++counters.skipped;
      continue;
    }

    const std::string imported_updated_at(text_member(entry, "updatedAt").value_or(""));
    if (const Json* tombstone = find_tombstone(store.tombstones, id)) {
      if (const std::optional<std::string_view> deleted = text_member(*tombstone, "updatedAt")) {
        // An equal time keeps the plan deleted. An entry without updatedAt skips this comparison,
        // so it removes the tombstone.
        if (!imported_updated_at.empty() && !(compare_time_strings(imported_updated_at, *deleted) > 0)) {
          ++counters.revived_suppressed;
          continue;
        }
        remove_tombstones(store.tombstones, id);
        tombstone_removed = true;
      }
    }

    Json record = normalize_plan(copy);
    if (!imported_updated_at.empty()) {
      const std::optional<std::int64_t> instant = parse_time_ms(imported_updated_at);
      // Puts back the imported time, reformatted when it parses and verbatim when not, so the
      // comparison below uses it rather than whatever normalize_plan left.
      record["updatedAt"] = instant ? format_ms_iso(*instant) : imported_updated_at;
    }
    const bool record_done = is_done_entry(record);

    const auto live = store.id_index.find(id);
    if (live != store.id_index.end()) {
      Json& current = store.plans[live->second];
      if (!(compare_time_strings(updated_at_of(record), updated_at_of(current)) > 0)) {
        ++counters.kept;
        continue;
      }
      // Tested before current is overwritten, so a plan that leaves the done state marks the
      // archive as well as one that enters it.
      if (record_done || is_done_entry(current)) touches_archive = true;
      current = record;
      plan_changed(store, current);
      ++counters.updated;
    } else {
      if (record_done) touches_archive = true;
      store.plans.push_back(record);
      // Indexed at once, so a later entry with the same id in this import is compared with this
      // one instead of being added twice.
      store.id_index.insert_or_assign(id, store.plans.size() - 1);
      plan_changed(store, store.plans.back());
      ++counters.added;
    }
    merged.push_back(std::move(record));
  }

  add_missing_tags(store, merged);

  if (counters.tomb_deleted + counters.added + counters.updated > 0) {
    store.plans_dirty = true;
    if (touches_archive) store.archive_dirty = true;
    request_save(store);
    // The import's answer reports the files as written, so they are written now.
    flush_store(store);
  }
  // Saved apart from the plans: a deletion for an unknown id can leave the three counters at 0 and
  // skip the flush, yet must still be stored.
  if (upserted || tombstone_removed) save_tombstones(store);
  return counters;
}

}  // namespace vaskel
