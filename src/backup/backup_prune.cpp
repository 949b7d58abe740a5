/*
 * Thins out the backups folder by listing its sub-folders, sorting them by modification time and
 * deleting from the old end. Folders without plans.json go first, then the remaining names are
 * split into two groups with separate limits. The caller's lock, or the one taken by the short
 * overload, spans listing and deletion.
 */
#include "backup/backup_prune.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "backup/backup_files.h"
#include "base/utf8.h"
#include "store/data_folder.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

// Other names, "import-before-" ones included, count with the unprefixed sets against the caller's
// limit.
bool is_automatic_set(std::string_view name) {
  return name.starts_with("startup-") || name.starts_with("exit-");
}

// Removes the first count - keep names of `names` (the oldest).
void keep_newest(const fs::path& folder, const std::vector<std::string>& names, std::int64_t keep) {
  if (keep < 0) keep = 0;
  // Comparing before subtracting keeps the unsigned surplus from wrapping. With 7 names and keep 4
  // the surplus is 3, so indexes 0 to 2 go.
  if (static_cast<std::uint64_t>(names.size()) <= static_cast<std::uint64_t>(keep)) return;
  const std::size_t surplus = names.size() - static_cast<std::size_t>(keep);
  for (std::size_t index = 0; index < surplus; ++index) remove_quietly(folder / names[index]);
}

}  // namespace

std::vector<std::string> list_subdirs(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return names;
  // A failed increment turns the iterator into the end iterator, so an error midway yields the
  // names read so far.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code status_error;
    if (fs::is_directory(fs::status(entries->path(), status_error))) {
      names.push_back(lossy_utf8(entries->path().filename().string()));
    }
  }
  return names;
}

void prune_backups(const BackupsFolderLock&, const fs::path& folder, std::int64_t keep) {
  struct Entry {
    std::string name;
    std::optional<fs::file_time_type> time;
  };
  std::vector<Entry> entries;
  for (std::string& name : list_subdirs(folder)) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(folder / name, error);
    entries.push_back({std::move(name), error ? std::nullopt : std::optional(time)});
  }
  // Names without a time come first, then oldest first; equal times keep the listing order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Two entries without a time compare as equal, which keeps this a valid ordering for the sort.
    if (!a.time || !b.time) return !a.time && b.time;
    return *a.time < *b.time;
  });

  std::vector<std::string> automatic;
  std::vector<std::string> others;
  for (const Entry& entry : entries) {
    std::error_code error;
    const fs::file_status plans = fs::status(folder / entry.name / "plans.json", error);
    if (error || !fs::exists(plans)) {
      remove_quietly(folder / entry.name);
      // A dropped folder joins neither group, so it takes up no kept place.
      continue;
    }
    (is_automatic_set(entry.name) ? automatic : others).push_back(entry.name);
  }
  keep_newest(folder, others, keep);
  keep_newest(folder, automatic, kKeptAutomaticSets);
}

void prune_backups(std::int64_t keep) {
  const BackupsFolderLock lock;
  prune_backups(lock, backups_dir(), keep);
}

}  // namespace vaskel
