#include "store/plan_texts.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace vaskel {
namespace {

bool entry_is_done(const Json& entry) {
  const std::optional<std::string_view> status = text_member(entry, "status");
  return status && *status == "done";
}

}  // namespace

void PlanTexts::forget_all() {
  entries_.clear();
  data_ = nullptr;
  list_fresh_ = false;
}

void PlanTexts::follow(const std::vector<Json>& plans) {
  if (plans.data() != data_ || plans.size() < entries_.size()) {
    entries_.clear();
    data_ = plans.data();
    list_fresh_ = false;
  }
  if (entries_.size() < plans.size()) {
    entries_.resize(plans.size());
    list_fresh_ = false;
  }
}

void PlanTexts::changed(const std::vector<Json>& plans, std::size_t position) {
  list_fresh_ = false;
  // An append may move the list; anything else that moved it went by unannounced.
  if (position >= entries_.size()) data_ = plans.data();
  follow(plans);
  if (position < entries_.size()) entries_[position].fresh = false;
}

void PlanTexts::keep(const std::vector<bool>& kept, const std::vector<Json>& plans) {
  list_fresh_ = false;
  if (kept.size() != entries_.size()) {
    forget_all();
    return;
  }
  std::size_t next = 0;
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    if (!kept[index]) continue;
    if (next != index) entries_[next] = std::move(entries_[index]);
    ++next;
  }
  entries_.resize(next);
  data_ = plans.data();
  follow(plans);
}

void PlanTexts::refresh(const std::vector<Json>& plans) {
  follow(plans);
  bool remade = false;
  for (std::size_t index = 0; index < plans.size(); ++index) {
    Entry& entry = entries_[index];
    if (entry.fresh) {
#ifndef NDEBUG
      if (entry.text != dump_compact(plans[index])) {
        std::fprintf(stderr, "plan text %zu outlived a change of its plan (no plan_changed?)\n", index);
        std::abort();
      }
#endif
      continue;
    }
    entry.text = dump_compact(plans[index]);
    entry.done = entry_is_done(plans[index]);
    entry.fresh = true;
    remade = true;
  }
  if (remade) list_fresh_ = false;
}

std::string PlanTexts::document(PlanFile file) const {
  const bool archive = file == PlanFile::kArchive;
  std::size_t size = 0;
  for (const Entry& entry : entries_) {
    if (entry.done == archive) size += entry.text.size() + 1;
  }
  // "plans" sorts before "version", so this is what dumping the document object gives.
  std::string out;
  out.reserve(size + 32);
  out += "{\"plans\":[";
  bool first = true;
  for (const Entry& entry : entries_) {
    if (entry.done != archive) continue;
    if (!first) out += ',';
    first = false;
    out += entry.text;
  }
  out += "],\"version\":1}";
  return out;
}

const std::string& PlanTexts::list(const std::vector<Json>& plans) {
  refresh(plans);
  if (list_fresh_) return list_;
  std::size_t size = 2;
  for (const Entry& entry : entries_) size += entry.text.size() + 1;
  // Filled again in place: a fresh buffer of a few megabytes costs more in page faults than
  // the copying.
  list_.clear();
  list_.reserve(size);
  list_ += '[';
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    if (index != 0) list_ += ',';
    list_ += entries_[index].text;
  }
  list_ += ']';
  list_fresh_ = true;
  return list_;
}

}  // namespace vaskel
