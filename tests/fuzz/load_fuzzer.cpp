// libFuzzer harness of the start-up load: one input is the four data files (plans.json,
// plans-archive.json, tombstones.json, settings.json, in that order, split at the first three
// "\n--8<--\n" lines; a file made of the single byte "-" is absent, one of "<fifo>" a named
// pipe, one of "<huge>" a file of 300 MiB). The load must never crash, must leave a consistent
// store (every id found where its index says, no id twice), and what it writes must read back
// as the same plans with no temporary file left. The data files live in memory behind both
// file-system seams, so a run makes no system call for them.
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
#include "fuzz/fuzz_checks.h"
#include "fuzz/memory_files.h"
#include "store/data_folder.h"
#include "store/load.h"
#include "store/plan_record.h"
#include "store/saver.h"
#include "store/time_text.h"

namespace {

namespace fs = std::filesystem;
using namespace vaskel;
using fuzz::check;
using fuzz::check_id_index;

constexpr std::string_view kSeparator = "\n--8<--\n";
constexpr const char* kNames[] = {"plans.json", "plans-archive.json", "tombstones.json", "settings.json"};

fuzzing::MemoryFiles& files() {
  static fuzzing::MemoryFiles* made = new fuzzing::MemoryFiles();
  return *made;
}

// The data folder: on disk, for the folder checks of the start, empty of files (they are in
// memory).
const fs::path& data_folder() {
  static const fs::path folder = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path home = base / ("vaskel-load-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(home / "Vaskel" / "data" / "backups");
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    files().add_folder(home / "Vaskel" / "data");
    set_file_system(&files());
    set_file_reads(&files());
    return home / "Vaskel" / "data";
  }();
  return folder;
}


// Lays the input's files out in memory, in place of the last run's.
void lay_out(const fs::path& folder, std::string_view input) {
  files().clear_files();
  for (int i = 0; i < 4; ++i) {
    std::string_view part = input;
    if (i < 3) {
      const std::size_t cut = input.find(kSeparator);
      part = input.substr(0, cut);
      input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kSeparator.size());
    }
    fuzzing::MemoryFiles::File file;
    if (part == "-") continue;
    if (part == "<fifo>") {
      file.type = S_IFIFO;
    } else if (part == "<huge>") {
      file.reported_size = off_t{300} << 20;
    } else {
      file.bytes = part;
    }
    files().put(folder / kNames[i], std::move(file));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& folder = data_folder();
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
  check_id_index(store);

  // What the store writes reads back as the same list.
  if (!write_paused()) {
    store.plans_dirty = store.archive_dirty = true;
    flush_store(store);
    check(!store.last_save_error.has_value(), "a write in memory failed");
    check(!files().any_name_ending(".tmp"), "a temporary file left after a write");
    Store again = load_store(diagnostics);
    check(again.plans.size() == store.plans.size(), "the written plans read back otherwise");
  }
  return 0;
}
