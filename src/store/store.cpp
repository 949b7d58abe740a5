/*
 * Keeps what is derived from the plan list in step with it and builds the JSON documents from it.
 * Changes take one of three routes: a full re-read, an update at one position, or a compacting
 * erase. Each route that changes something raises plan_edits, by which a write can tell that its
 * gathered bytes have gone stale. The document builders only read the entries they are given.
 */
#include "store/store.h"

#include <atomic>
#include <functional>

namespace vaskel {
namespace {

// The returned callable holds a reference to `entries`, so it must not outlive the vector; the
// callers here use it within a single expression.
auto compact_text_of(const std::vector<Json>& entries) {
  return [&entries](std::size_t i) { return dump_compact(entries[i]); };
}

// The id index and the reminder index, read again.
void reindex_positions(Store& store) {
  store.id_index.clear();
  store.id_index.reserve(store.plans.size());
  for (std::size_t position = 0; position < store.plans.size(); ++position) {
    if (auto id = text_member(store.plans[position], "id")) {
      store.id_index.insert_or_assign(std::string(*id), position);
    }
  }
  store.reminder_index.rebuild(store.plans);
}

}  // namespace

std::uint64_t next_store_serial() {
  // Atomic because stores may be made on different threads without a common lock. The first serial
  // handed out is 1.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

void reindex_plans(Store& store) {
  ++store.plan_edits;
  store.plan_texts.forget_all();
  reindex_positions(store);
}

void plan_changed(Store& store, const Json& plan) {
  const std::vector<Json>& plans = store.plans;
  // std::less orders unrelated pointers too, which the built-in < does not guarantee, so a plan
  // outside the vector is reliably told apart. The subtraction below is valid only once this has
  // passed.
  const bool inside = !plans.empty() && std::less_equal<>()(plans.data(), &plan) && std::less<>()(&plan, plans.data() + plans.size());
  // A plan from elsewhere leaves no position to update: everything is read again.
  if (!inside) {
    reindex_plans(store);
    return;
  }
  ++store.plan_edits;
  const auto position = static_cast<std::size_t>(&plan - plans.data());
  store.plan_texts.changed(plans, position);
  store.reminder_index.update(plans, position);
}

std::size_t erase_plans(Store& store, const std::function<bool(const Json&)>& doomed) {
  std::vector<Json>& plans = store.plans;
  const std::size_t before = plans.size();
  std::vector<bool> kept(before);
  std::size_t next = 0;
  for (std::size_t index = 0; index < before; ++index) {
    // `doomed` sees each entry once, in list order and before it is moved.
    kept[index] = !doomed(plans[index]);
    if (!kept[index]) continue;
    // Survivors slide down over the gaps. With A, B, C and B doomed, kept is true, false, true; C
    // moves to position 1, next ends at 2 and the result is 1. The test avoids moving an entry
    // onto itself.
    if (next != index) plans[next] = std::move(plans[index]);
    ++next;
  }
  // Nothing went, so plan_edits stays as it was and a write under way still counts as current.
  if (next == before) return 0;
  plans.resize(next);
  ++store.plan_edits;
  // `kept` has the old length and `plans` is already shortened: the flags map old positions to new
  // ones, so surviving texts need not be serialised again.
  store.plan_texts.keep(kept, plans);
  reindex_positions(store);
  return before - next;
}

ReminderIndex& current_reminder_index(Store& store) {
  store.reminder_index.follow(store.plans);
  return store.reminder_index;
}

const std::string& plans_list_text(Store& store) { return store.plan_texts.list(store.plans); }

Json settings_snapshot(const Store& store) { return store.settings; }

bool is_done_entry(const Json& entry) {
  const std::optional<std::string_view> status = text_member(entry, "status");
  return status && *status == "done";
}

// Built from the entries' own texts, without copying every plan into a new document.
std::string plans_document_json(const std::vector<Json>& plans, PlanFile file) {
  // An entry is taken when its done state equals "this is the archive", so each entry lands in
  // exactly one of the two files.
  return versioned_document(
      "plans", plans.size(), [&](std::size_t i) { return is_done_entry(plans[i]) == (file == PlanFile::kArchive); },
      compact_text_of(plans));
}

std::string tombstones_document_json(const std::vector<Json>& tombstones) {
  return versioned_document(
      "tombstones", tombstones.size(), [](std::size_t) { return true; }, compact_text_of(tombstones));
}

}  // namespace vaskel
