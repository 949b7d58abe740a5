#include "store/store.h"

namespace vaskel {
namespace {

void append_array(std::string& out, const std::vector<Json>& entries, const PlanFile* file) {
  out += '[';
  bool first = true;
  for (const Json& entry : entries) {
    if (file != nullptr && is_done_entry(entry) != (*file == PlanFile::kArchive)) continue;
    if (!first) out += ',';
    first = false;
    out += dump_compact(entry);
  }
  out += ']';
}

}  // namespace

void rebuild_id_index(Store& store) {
  store.id_index.clear();
  store.id_index.reserve(store.plans.size());
  for (std::size_t position = 0; position < store.plans.size(); ++position) {
    if (auto id = text_member(store.plans[position], "id")) {
      store.id_index.insert_or_assign(std::string(*id), position);
    }
  }
}

void refresh_plans_cache(Store& store) {
  if (!store.plans_dirty && !store.archive_dirty && store.plans_text.has_value()) return;
  std::string text;
  append_array(text, store.plans, nullptr);
  store.plans_text = std::move(text);
}

Json settings_snapshot(const Store& store) { return store.settings; }

bool is_done_entry(const Json& entry) {
  const std::optional<std::string_view> status = text_member(entry, "status");
  return status && *status == "done";
}

// Built from the entries' own texts, which is the same as dumping {"plans":[...],"version":1}
// ("plans" sorts before "version") without copying every plan into a new document.
std::string plans_document_json(const std::vector<Json>& plans, PlanFile file) {
  std::string text = "{\"plans\":";
  append_array(text, plans, &file);
  text += ",\"version\":1}";
  return text;
}

std::string tombstones_document_json(const std::vector<Json>& tombstones) {
  std::string text = "{\"tombstones\":";
  append_array(text, tombstones, nullptr);
  text += ",\"version\":1}";
  return text;
}

}  // namespace vaskel
