// The compact JSON text of each entry of the plan list, kept by position beside it, so that a
// save and "list_plans" serialise only the entries that changed and concatenate the rest. It
// lives in the Store (under its lock) and follows the list through reindex_plans,
// plan_changed and erase_plans (store.h); a text that outlived a change would be written to
// disk in its place, so builds with assertions check every text against its plan. Only a list
// that moved or shrank is noticed unannounced.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/json.h"

namespace vaskel {

// The two plan files: plans.json holds every entry that is not done, plans-archive.json the
// done ones.
enum class PlanFile { kPending, kArchive };

class PlanTexts {
 public:
  // Every text is made again on next use.
  void forget_all();
  // plans[position] changed in place or was just appended.
  void changed(const std::vector<Json>& plans, std::size_t position);
  // Entries were taken out of the list: `kept[i]` says whether old entry i is still there,
  // the others keep their order.
  void keep(const std::vector<bool>& kept, const std::vector<Json>& plans);

  // Serialises the entries whose text is missing; afterwards text() and done() hold for each.
  void refresh(const std::vector<Json>& plans);
  // After refresh.
  const std::string& text(std::size_t position) const { return entries_[position].text; }
  // After refresh: whether the entry belongs in plans-archive.json.
  bool done(std::size_t position) const { return entries_[position].done; }
  // After refresh: {"plans":[...],"version":1} of the entries that belong in `file`.
  std::string document(PlanFile file) const;
  // The JSON array of every entry, kept until an entry changes; valid until the next call.
  const std::string& list(const std::vector<Json>& plans);

 private:
  struct Entry {
    std::string text;
    bool done = false;
    bool fresh = false;
  };
  // The list was replaced or moved without being told: nothing known can be trusted.
  void follow(const std::vector<Json>& plans);
  // The list text must be laid out afresh: entries came or went.
  void forget_list_layout();
  void build_list();
  void splice_list();

  // Beyond this many remade texts one new list costs less than the splices.
  static constexpr std::size_t kMaxSplices = 8;

  std::vector<Entry> entries_;
  const Json* data_ = nullptr;  // plans.data() when the entries were last matched to it
  std::string list_;
  bool list_fresh_ = false;
  // Where each entry's text begins in list_, while the entries are the ones it was made of.
  std::vector<std::size_t> list_starts_;
  std::vector<std::size_t> respliced_;  // entries whose text was remade since list_ was made
};

}  // namespace vaskel
