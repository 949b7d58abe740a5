#include "store/store.h"

#include <functional>

namespace vaskel {
namespace {

// The JSON array of the entries i < count for which `belongs(i)`, each written as `text_of(i)`.
template <typename Belongs, typename TextOf>
void append_array(std::string& out, std::size_t count, Belongs belongs, TextOf text_of) {
  out += '[';
  bool first = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (!belongs(i)) continue;
    if (!first) out += ',';
    first = false;
    out += text_of(i);
  }
  out += ']';
}

auto every_entry() {
  return [](std::size_t) { return true; };
}

auto compact_text_of(const std::vector<Json>& entries) {
  return [&entries](std::size_t i) { return dump_compact(entries[i]); };
}

// "plans" sorts before "version", so this is what dumping the document object gives.
template <typename TextOf>
std::string plan_document(const std::vector<Json>& plans, PlanFile file, TextOf text_of) {
  std::string text = "{\"plans\":";
  append_array(text, plans.size(),
               [&](std::size_t i) { return is_done_entry(plans[i]) == (file == PlanFile::kArchive); }, text_of);
  text += ",\"version\":1}";
  return text;
}

}  // namespace

void reindex_plans(Store& store) {
  store.id_index.clear();
  store.id_index.reserve(store.plans.size());
  for (std::size_t position = 0; position < store.plans.size(); ++position) {
    if (auto id = text_member(store.plans[position], "id")) {
      store.id_index.insert_or_assign(std::string(*id), position);
    }
  }
  store.reminder_index.rebuild(store.plans);
}

void plan_changed(Store& store, const Json& plan) {
  const std::vector<Json>& plans = store.plans;
  const bool inside = !plans.empty() && std::less_equal<>()(plans.data(), &plan) && std::less<>()(&plan, plans.data() + plans.size());
  // A plan from elsewhere leaves no position to update: everything is read again.
  if (!inside) {
    reindex_plans(store);
    return;
  }
  store.reminder_index.update(plans, static_cast<std::size_t>(&plan - plans.data()));
}

ReminderIndex& current_reminder_index(Store& store) {
  store.reminder_index.follow(store.plans);
  return store.reminder_index;
}

void refresh_plans_cache(Store& store) {
  if (!store.plans_dirty && !store.archive_dirty && store.plans_text.has_value()) return;
  std::string text;
  append_array(text, store.plans.size(), every_entry(), compact_text_of(store.plans));
  store.plans_text = std::move(text);
}

Json settings_snapshot(const Store& store) { return store.settings; }

bool is_done_entry(const Json& entry) {
  const std::optional<std::string_view> status = text_member(entry, "status");
  return status && *status == "done";
}

// Built from the entries' own texts, without copying every plan into a new document.
std::string plans_document_json(const std::vector<Json>& plans, PlanFile file) {
  return plan_document(plans, file, compact_text_of(plans));
}

std::string plans_document_from_texts(const std::vector<Json>& plans, const std::vector<std::string>& texts,
                                      PlanFile file) {
  return plan_document(plans, file, [&texts](std::size_t i) -> const std::string& { return texts[i]; });
}

std::string json_array_from_texts(const std::vector<std::string>& texts) {
  std::string text;
  append_array(text, texts.size(), every_entry(), [&texts](std::size_t i) -> const std::string& { return texts[i]; });
  return text;
}

std::string tombstones_document_json(const std::vector<Json>& tombstones) {
  std::string text = "{\"tombstones\":";
  append_array(text, tombstones.size(), every_entry(), compact_text_of(tombstones));
  text += ",\"version\":1}";
  return text;
}

}  // namespace vaskel
