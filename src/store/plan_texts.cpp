/*
 * Caches one compact JSON text per plan and joins the cached texts into the two plan documents and
 * the full JSON list. Slots are lined up with the plans by follow, then refresh fills those that
 * are not fresh. The document method only reads the slots, so refresh must come first, while list
 * refreshes by itself. The joined list survives between calls: a few remade texts are spliced into
 * it, and entries coming or going clear list_starts_, which forces a full rebuild.
 */
#include "store/plan_texts.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "store/store.h"

namespace vaskel {

void PlanTexts::forget_all() {
  entries_.clear();
  data_ = nullptr;
  forget_list_layout();
}

void PlanTexts::forget_list_layout() {
  list_fresh_ = false;
  list_starts_.clear();
  respliced_.clear();
}

void PlanTexts::follow(const std::vector<Json>& plans) {
  // The buffer address stands for the identity of the list. Another address or fewer plans means
  // that positions may no longer match their texts, so all of them are dropped; growth in the same
  // buffer keeps them.
  if (plans.data() != data_ || plans.size() < entries_.size()) {
    entries_.clear();
    data_ = plans.data();
    forget_list_layout();
  }
  if (entries_.size() < plans.size()) {
    entries_.resize(plans.size());
    forget_list_layout();
  }
}

void PlanTexts::changed(const std::vector<Json>& plans, std::size_t position) {
  list_fresh_ = false;
  // An append may move the list; anything else that moved it went by unannounced.
  if (position >= entries_.size()) data_ = plans.data();
  // Runs before the flag below is cleared because it creates the slot of an appended plan. With
  // three slots, position 3 adopts the new address first, so the three old texts survive a
  // reallocation.
  follow(plans);
  if (position < entries_.size()) entries_[position].fresh = false;
}

void PlanTexts::keep(const std::vector<bool>& kept, const std::vector<Json>& plans) {
  forget_list_layout();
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
  // Must precede follow, which would take a different address for an unannounced move and drop the
  // texts just packed together.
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
    entry.done = is_done_entry(plans[index]);
    entry.fresh = true;
    remade = true;
    // Without a layout there is nothing to splice into; the next list call builds everything
    // anyway.
    if (!list_starts_.empty()) respliced_.push_back(index);
  }
  if (remade) list_fresh_ = false;
  if (respliced_.size() > kMaxSplices) forget_list_layout();
}

std::string PlanTexts::document(PlanFile file) const {
  const bool archive = file == PlanFile::kArchive;
  std::size_t size = 0;
  for (const Entry& entry : entries_) {
    if (entry.done == archive) size += entry.text.size() + 1;
  }
  return versioned_document(
      "plans", entries_.size(), [&](std::size_t i) { return entries_[i].done == archive; },
      [&](std::size_t i) -> const std::string& { return entries_[i].text; }, size);
}

const std::string& PlanTexts::list(const std::vector<Json>& plans) {
  refresh(plans);
  if (list_fresh_) return list_;
  if (!list_starts_.empty() && list_starts_.size() == entries_.size()) {
    splice_list();
  } else {
    build_list();
  }
  respliced_.clear();
  list_fresh_ = true;
  return list_;
}

// Filled again in place: a fresh buffer of a few megabytes costs more in page faults than
// the copying.
void PlanTexts::build_list() {
  std::size_t size = 2;
  for (const Entry& entry : entries_) size += entry.text.size() + 1;
  list_.clear();
  list_.reserve(size);
  list_starts_.resize(entries_.size());
  list_ += '[';
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    if (index != 0) list_ += ',';
    list_starts_[index] = list_.size();
    list_ += entries_[index].text;
  }
  list_ += ']';
}

// The texts remade since the list was laid out replace their old bytes, from the last one
// back, so the starts before each splice still hold.
void PlanTexts::splice_list() {
  std::sort(respliced_.begin(), respliced_.end());
  // Several saves between two list calls can remake the same entry, and its latest text must go in
  // once.
  respliced_.erase(std::unique(respliced_.begin(), respliced_.end()), respliced_.end());
  const std::size_t count = entries_.size();
  for (auto it = respliced_.rbegin(); it != respliced_.rend(); ++it) {
    const std::size_t index = *it;
    const std::size_t begin = list_starts_[index];
    // The text ends one byte before the next start, at the comma, or at the closing bracket. In
    // [{},{}] the starts are 1 and 4; putting 5 bytes in place of entry 0 replaces bytes 1 to 2
    // and moves the second start to 7.
    const std::size_t end = index + 1 < count ? list_starts_[index + 1] - 1 : list_.size() - 1;
    const std::string& text = entries_[index].text;
    list_.replace(begin, end - begin, text);
    const auto shift = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(end - begin);
    if (shift == 0) continue;
    for (std::size_t later = index + 1; later < count; ++later) {
      list_starts_[later] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(list_starts_[later]) + shift);
    }
  }
}

}  // namespace vaskel
