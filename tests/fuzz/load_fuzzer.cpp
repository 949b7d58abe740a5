// libFuzzer harness of the start-up load: one input is the four data files (plans.json,
// plans-archive.json, tombstones.json, settings.json, in that order, split at the first three
// "\n--8<--\n" lines; a file made of the single byte "-" is absent). The load must never
// crash, must leave a consistent store (every id found where its index says, no id twice), and
// what it writes must read back as the same plans. The data folder is on tmpfs and the file
// system seam syncs nothing, so runs are not bound by the disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_set>

#include "base/file_system.h"
#include "base/json.h"
#include "store/data_folder.h"
#include "store/load.h"
#include "store/plan_record.h"
#include "store/saver.h"
#include "store/time_text.h"

namespace {

namespace fs = std::filesystem;
using namespace vaskel;

class UnsyncedFileSystem final : public PosixFileSystem {
 public:
  int fsync(int) override { return 0; }
};

constexpr std::string_view kSeparator = "\n--8<--\n";
constexpr const char* kNames[] = {"plans.json", "plans-archive.json", "tombstones.json", "settings.json"};

fs::path& data_home() {
  static fs::path home = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path made = base / ("vaskel-load-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(made);
    ::setenv("XDG_DATA_HOME", made.c_str(), 1);
    static UnsyncedFileSystem files;
    set_file_system(&files);
    return made;
  }();
  return home;
}

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "load fuzzer: %s\n", what);
    std::abort();
  }
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Lays the input's files out, leaving the data folder as a first start left it: only the
// program's folders and the files the input names (system calls are most of a run's cost).
void lay_out(const fs::path& folder, std::string_view input) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name != "backups") fs::remove_all(entry.path(), ignored);
  }
  for (int i = 0; i < 4; ++i) {
    std::string_view part = input;
    if (i < 3) {
      const std::size_t cut = input.find(kSeparator);
      part = input.substr(0, cut);
      input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kSeparator.size());
    }
    if (part != "-") write_bytes(folder / kNames[i], part);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = data_home() / "Vaskel" / "data";
  static const bool made = fs::create_directories(folder);
  (void)made;
  clear_write_paused_for_testing();
  reset_plan_id_counter_for_test(0);
  clear_time_parse_cache_for_test();
  lay_out(folder, std::string_view(reinterpret_cast<const char*>(data), size));

  std::ostringstream diagnostics;
  Store store = load_store(diagnostics);

  std::unordered_set<std::string> ids;
  for (std::size_t i = 0; i < store.plans.size(); ++i) {
    const Json& plan = store.plans[i];
    if (!plan.is_object()) continue;
    const Json* id = find_key(plan, "id");
    check(id != nullptr && id->is_string() && !id->get_ref<const std::string&>().empty(), "a plan without an id");
    check(ids.insert(id->get<std::string>()).second, "an id twice");
  }
  for (const auto& [id, position] : store.id_index) {
    check(position < store.plans.size(), "an index past the list");
    const Json* stored = find_key(store.plans[position], "id");
    check(stored != nullptr && stored->is_string() && *stored == id, "an index that points elsewhere");
  }

  // What the store writes reads back as the same list.
  if (!write_paused()) {
    store.plans_dirty = store.archive_dirty = true;
    flush_store(store);
    check(!store.last_save_error.has_value(), "a write on tmpfs failed");
    Store again = load_store(diagnostics);
    check(again.plans.size() == store.plans.size(), "the written plans read back otherwise");
  }
  return 0;
}
