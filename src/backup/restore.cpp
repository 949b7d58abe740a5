/*
 * Lists the backup sets and puts one of them back over the live data files. A restore runs in a
 * fixed order: read and check the set into memory, save the current data as a new set, flush the
 * store, remember the live bytes, stage, rename, and reload the store. Until the first rename or
 * the removal of the live archive, an error leaves the live files without any of the set's
 * content. After that, a failed rename leads through the rollback, and the reload follows in both
 * cases.
 */
#include "backup/restore.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <limits>
#include <system_error>
#include <vector>

#include "backup/backup_files.h"
#include "backup/backup_lock.h"
#include "backup/backup_prune.h"
#include "backup/backup_sets.h"
#include "base/diagnostics.h"
#include "base/file_read.h"
#include "base/file_system.h"
#include "base/mutex.h"
#include "store/data_folder.h"
#include "store/load.h"
#include "store/saver.h"
#include "store/settings.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

// The bound of every data file read here, as at start-up.
constexpr std::uintmax_t kMaxDataFileBytes = 256u << 20;
constexpr std::uint64_t kNoSize = std::numeric_limits<std::uint64_t>::max();

constexpr const char* kPlansFile = "plans.json";
constexpr const char* kSettingsFile = "settings.json";
constexpr const char* kArchiveFile = "plans-archive.json";
constexpr const char* kTombstonesFile = "tombstones.json";
// The data files in the order of the restore's steps.
constexpr std::array<const char*, 4> kDataFiles = {kPlansFile, kSettingsFile, kArchiveFile, kTombstonesFile};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only the form counts: 15 characters, a dash at index 8 and digits elsewhere.
bool is_plain_stamp(std::string_view name) {
  if (name.size() != 15 || name[8] != '-') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i != 8 && !is_digit(name[i])) return false;
  }
  return true;
}

// With no slash among the allowed characters, a valid name is a single path component. Two dots in
// a row are refused anywhere, so "a..b" fails while "a.b" passes; a name of exactly 128 bytes
// passes.
bool is_valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxBackupNameBytes) return false;
  if (name == "." || name == ".." || name.find("..") != std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '.' || c == '_';
  });
}

// The file beside `path` whose extension "json" is replaced by "json.<suffix>".
fs::path beside(const fs::path& path, std::string_view suffix) {
  // Staying in the same folder keeps the later rename within one file system, where it can replace
  // the live file in one step.
  return path.parent_path() / (path.filename().string() + "." + std::string(suffix));
}

// The error_code overload reports failures without throwing, and a file that is already gone is no
// error, so this can run over names that may not exist.
void remove_file_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// One member of a set: none when the file does not exist.
using Member = std::optional<std::string>;

struct SetFiles {
  std::string plans;
  Member settings;
  Member archive;
  Member tombstones;

  // A null pointer means the name is not an optional member, which includes plans.json; a pointer
  // to an empty Member means the set lacks that file. Callers must keep the two apart.
  const Member* optional_member(std::string_view file) const {
    if (file == kSettingsFile) return &settings;
    if (file == kArchiveFile) return &archive;
    if (file == kTombstonesFile) return &tombstones;
    return nullptr;
  }
};

// Only "not found" becomes an empty Member. A file that is too large or unreadable stays an error,
// so it is not mistaken for an absent one.
Result<Member> read_member(const fs::path& path) {
  Result<std::string> bytes = read_regular_file(path, kMaxDataFileBytes);
  if (bytes) return Member(std::move(bytes).value());
  if (bytes.error_code() == ErrorCode::kNotFound) return Member();
  return std::move(bytes).take_error();
}

bool is_tombstones_value(const Json& value) {
  if (value.is_array()) return true;
  const Json* list = find_key(value, "tombstones");
  return list != nullptr && list->is_array();
}

// A negative number, a fraction or a text gives kNoSize. No member can be that long, as reads stop
// at 256 MiB, so such an entry ends as a size mismatch.
std::uint64_t manifest_size(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return kNoSize;
}

Status check_manifest(const fs::path& set_path, const SetFiles& set) {
  Result<std::string> bytes = read_regular_file(set_path / "manifest.json", kMaxDataFileBytes);
  if (!bytes) {
    if (bytes.error_code() == ErrorCode::kNotFound) return {};  // a set written before manifests, or a snapshot
    return make_error("备份清单读取失败: " + bytes.error());
  }
  Result<Json> manifest = parse_json(*bytes);
  if (!manifest) return make_error("备份清单已损坏: " + manifest.error());
  if (!manifest->is_object()) return make_error("备份清单格式不正确：需要 {文件名: 字节数}");
  // The check runs from the manifest to the set: names other than the four data files are skipped,
  // and a member that the manifest does not mention passes unchecked. For example, an entry of 500
  // for plans.json with 480 bytes read refuses the set.
  for (const auto& [key, value] : manifest->items()) {
    std::size_t actual = 0;
    if (key == kPlansFile) {
      actual = set.plans.size();
    } else if (const Member* member = set.optional_member(key)) {
      if (!member->has_value()) {
        return make_error("备份不完整：清单里有 " + key + " 但文件缺失（写入可能中断），已中止恢复");
      }
      actual = (*member)->size();
    } else {
      continue;
    }
    const std::uint64_t expected = manifest_size(value);
    if (expected != actual) {
      return make_error("备份不完整：" + key + " 清单记 " + std::to_string(expected) + " 字节、实际 " +
                        std::to_string(actual) + " 字节（写入可能中断），已中止恢复");
    }
  }
  return {};
}

// Steps before anything changes: the name, the folder, every member read and checked.
Result<SetFiles> read_backup_set(const BackupsFolderLock&, std::string_view name) {
  const std::string quoted(name);
  if (!is_valid_name(name)) return make_error("非法备份名: " + quoted);
  const fs::path backups = backups_dir();
  const fs::path set_path = backups / quoted;
  if (set_path.parent_path() != backups) return make_error("非法备份路径: " + quoted);
  // Only a name the list gives, and never a link that leads out of the backups folder.
  const std::vector<std::string> listed = list_subdirs(backups);
  if (std::find(listed.begin(), listed.end(), quoted) == listed.end()) return make_error("备份不存在: " + quoted);
  std::error_code error;
  const fs::path resolved = fs::canonical(set_path, error);
  const fs::path resolved_backups = fs::canonical(backups, error);
  // The second call resets the error code, but a failure of the first is still caught: it returns
  // an empty path, whose parent differs from the resolved backups folder.
  if (error || resolved.parent_path() != resolved_backups) return make_error("非法备份路径: " + quoted);

  SetFiles set;
  Result<std::string> plans = read_regular_file(set_path / kPlansFile, kMaxDataFileBytes);
  // plans.json is the one member a set must have, and any failure to read it gives the same text
  // as an unknown name.
  if (!plans) return make_error("备份不存在: " + quoted);
  set.plans = std::move(plans).value();
  for (Member* member : {&set.settings, &set.archive, &set.tombstones}) {
    const char* file = member == &set.settings ? kSettingsFile : member == &set.archive ? kArchiveFile : kTombstonesFile;
    VASKEL_ASSIGN_OR_RETURN(*member, read_member(set_path / file));
  }

  // Parsed first so that broken JSON is reported with the parser's message; the next check then
  // concerns the shape alone.
  Result<Json> plans_value = parse_json(set.plans);
  if (!plans_value) return make_error("备份已损坏，无法恢复: " + plans_value.error());
  if (!is_plans_document(set.plans)) return make_error("备份结构不正确：需要 {plans:[...]} 或计划数组");
  if (set.archive && !is_plans_document(*set.archive)) {
    return make_error("备份归档文件结构不正确：需要 {plans:[...]} 或计划数组");
  }
  if (set.settings) {
    if (Result<Json> settings = parse_json(*set.settings); !settings) return make_error("备份设置损坏: " + settings.error());
  }
  if (set.tombstones) {
    Result<Json> tombstones = parse_json(*set.tombstones);
    if (!tombstones) return make_error("备份墓碑文件损坏: " + tombstones.error());
    if (!is_tombstones_value(*tombstones)) return make_error("备份墓碑文件结构不正确：需要 {tombstones:[...]} 或数组");
  }
  // Runs on the bytes already in memory, so the sizes compared are those of the content that will
  // be staged.
  VASKEL_TRY(check_manifest(set_path, set));
  return set;
}

// Repeats only after an interrupting signal. On any other failure errno still holds the cause for
// the caller.
int rename_file(const fs::path& from, const fs::path& to) {
  FileSystem& files = file_system();
  int result;
  do {
    result = files.rename(from.c_str(), to.c_str());
  } while (result != 0 && errno == EINTR);
  return result;
}

// The dereference relies on `file` being one of kDataFiles: plans.json is taken by the first
// branch, and optional_member knows the other three. The result refers into the arguments, so both
// must outlive it.
const Member& set_member(const SetFiles& set, const Member& plans, std::string_view file) {
  return file == kPlansFile ? plans : *set.optional_member(file);
}

}  // namespace

std::string backup_at_text(std::string_view name) {
  if (!is_plain_stamp(name)) return std::string(name);
  std::string at;
  at.reserve(19);
  // The dash at index 8 separates the parts: year, month and day start at 0, 4 and 6, and hour,
  // minute and second at 9, 11 and 13. With the separators that makes 19 characters.
  at.append(name.substr(0, 4)).append("-").append(name.substr(4, 2)).append("-").append(name.substr(6, 2));
  at.append(" ").append(name.substr(9, 2)).append(":").append(name.substr(11, 2)).append(":").append(name.substr(13, 2));
  return at;
}

Json list_backups() {
  const fs::path backups = backups_dir();
  std::vector<std::string> names = list_subdirs(backups);
  // For plain stamp names, descending byte order is also newest first, because their digits run
  // from year to second.
  std::stable_sort(names.begin(), names.end(), std::greater<>());
  Json entries = Json::array();
  for (const std::string& name : names) {
    // Done plans sit in the archive file, so the count of a set is the sum over both files.
    const std::size_t count = backup_plan_count(backups / name / kPlansFile) +
                              backup_plan_count(backups / name / kArchiveFile);
    entries.push_back(Json{{"at", backup_at_text(name)}, {"name", name}, {"planCount", count}});
  }
  return entries;
}

void rollback_data_file(const fs::path& path, const std::optional<std::string>& saved) {
  if (!saved) {
    remove_file_quietly(path);
    return;
  }
  const fs::path copy = beside(path, "rollback");
  // The live file is replaced only once the copy is fully written; if the write fails, it stays as
  // it is. After a successful rename the removal below finds nothing, otherwise it clears the
  // leftover copy.
  if (write_file_synced(copy, *saved)) (void)rename_file(copy, path);
  remove_file_quietly(copy);
}

Result<Json> restore_backup_set(GuardedStore& guarded, std::string_view name) {
  // Held until the return, so no other holder of the store lock sees the store between the flush
  // and the reload.
  MutexLock lock(guarded.mutex);
  Store& store = guarded.store;
  const fs::path data = data_dir();

  // Declared outside the block because its bytes are needed after the folder lock is released;
  // from then on the set's folder is not read again.
  SetFiles set;
  std::optional<Json> last_backup_at;
  {
    const BackupsFolderLock folder_lock;
    VASKEL_ASSIGN_OR_RETURN(set, read_backup_set(folder_lock, name));
    // Taken before the reload replaces the settings, for the merge at the end when the set brings
    // no settings of its own.
    if (const Json* last = find_key(store.settings, "lastBackupAt")) last_backup_at = *last;
    const Json safety = make_backup(store, folder_lock, BackupPrune::kNo, BackupRecordTime::kNo);
    // An answer without "ok" counts as a failure too: no restore goes on without a safety set.
    if (const Json* ok = find_key(safety, "ok"); ok == nullptr || *ok != true) {
      const std::optional<std::string_view> error = text_member(safety, "error");
      return make_error("恢复前备份当前数据失败（" + std::string(error.value_or("未知原因")) +
                        "），已中止恢复，当前数据保持不变");
    }
  }
  // Pending plan changes go to disk first: a rollback puts back what is on disk, and the
  // changes would be lost from the live data otherwise (they are in the safety set too).
  flush_store(store);

  // What a rollback puts back. Only a file that is not there counts as absent: any other
  // failure to read it ends the restore here, or the rollback would delete a live file.
  std::array<Member, kDataFiles.size()> saved;
  // saved[index] belongs to kDataFiles[index], and the rollback loop depends on that pairing.
  for (std::size_t index = 0; index < kDataFiles.size(); ++index) {
    Result<Member> current = read_member(data / kDataFiles[index]);
    if (!current) {
      return make_error(std::string("读取当前数据 ") + kDataFiles[index] + " 失败（" + current.error() +
                        "），已中止恢复，当前数据保持不变");
    }
    saved[index] = std::move(current).value();
  }

  // Wraps the mandatory plans in a Member so that the loops can treat all four files alike.
  const Member plans = set.plans;
  auto remove_staged = [&] {
    for (const char* file : kDataFiles) remove_file_quietly(beside(data / file, "restore"));
  };
  // Every member is written before the first rename, so a full disk shows up while the live files
  // are still untouched.
  for (const char* file : kDataFiles) {
    const Member& member = set_member(set, plans, file);
    if (!member) continue;
    if (Status written = write_file_synced(beside(data / file, "restore"), *member); !written) {
      remove_staged();
      return make_error(written.error());
    }
  }

  std::optional<std::string> failure;
  for (const char* file : kDataFiles) {
    const fs::path live = data / file;
    const Member& member = set_member(set, plans, file);
    if (!member) {
      // A set without an archive has no done plans: the live archive goes. A set without
      // settings or tombstones leaves those live files as they are.
      if (std::string_view(file) == kArchiveFile) remove_file_quietly(live);
      continue;
    }
    if (rename_file(beside(live, "restore"), live) != 0) {
      std::cerr << "[backup] 恢复 " << file << " 失败: " << os_error_text(errno) << '\n';
      // The break leaves the later files unmoved; their staged copies are cleared by remove_staged
      // below.
      failure = std::string("恢复 ") + file + " 失败：重命名被中断";
      break;
    }
  }
  if (failure) {
    for (std::size_t index = 0; index < kDataFiles.size(); ++index) {
      // Live tombstones were not touched when the set has none, so they need no rollback. The
      // archive does, because it may have been deleted above. If the archive's rename fails, for
      // example, plans and settings are put back and the archive is rewritten with its own bytes.
      if (std::string_view(kDataFiles[index]) == kTombstonesFile && !set.tombstones) continue;
      rollback_data_file(data / kDataFiles[index], saved[index]);
    }
  }
  // After a full success the staged names are already gone; after a failure this removes those
  // that were not renamed.
  remove_staged();

  // The restored files may be the repaired ones; a file still damaged pauses writes again.
  if (!failure) clear_write_paused();
  // Assigns into the existing object, so references to guarded.store stay valid. It also runs
  // after a rollback, to match whatever is then on disk.
  store = load_store();
  if (failure) return make_error(*failure + "（已回滚到恢复前的数据）");
  if (!set.settings && last_backup_at) merge_settings(store, Json{{"lastBackupAt", *last_backup_at}});
  return settings_snapshot(store);
}

}  // namespace vaskel
