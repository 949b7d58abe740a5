// libFuzzer harness of the JSON import: an input is the bytes of a chosen file. Its checks
// must refuse or accept without crashing, and an accepted document merged into a small store
// (two live plans, one tombstone) must leave it consistent: every id found where its index
// says, no id twice, and the counters adding up to what came in. The data folder is on tmpfs
// and the file system seam syncs nothing, so the merge's writes do not bind the runs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "backup/json_import.h"
#include "base/file_system.h"
#include "fuzz/fuzz_checks.h"
#include "store/data_folder.h"
#include "store/import_merge.h"
#include "store/plan_record.h"
#include "store/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace vaskel;
using fuzz::check;
using fuzz::check_id_index;


void prepare_once() {
  static const bool prepared = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path home = base / ("vaskel-import-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(home / "Vaskel" / "data");
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    static fuzz::UnsyncedFileSystem files;
    set_file_system(&files);
    return true;
  }();
  (void)prepared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  prepare_once();
  Result<ImportInput> input = parse_import_document(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!input) return 0;
  check(input->plans.size() <= kImportMaxPlans && input->tombstones.size() <= kImportMaxTombstones, "a limit passed");

  reset_plan_id_counter_for_test(0);
  Store store;
  store.settings = default_settings();
  store.plans = {Json{{"id", "a"}, {"title", "留着"}, {"status", "pending"}, {"updatedAt", "2025-06-01T09:00:00.000Z"}},
                 Json{{"id", "b"}, {"title", "完成"}, {"status", "done"}, {"updatedAt", "2025-06-01T09:00:00.000Z"}}};
  store.tombstones = {Json{{"id", "c"}, {"deletedAt", "2025-06-02T09:00:00.000Z"}, {"updatedAt", "2025-06-02T09:00:00.000Z"}}};
  reindex_plans(store);
  const ImportCounters counters = merge_import(store, input->plans, input->tombstones);
  check(counters.added + counters.updated + counters.kept + counters.skipped + counters.revived_suppressed ==
            static_cast<std::int64_t>(input->plans.size()),
        "the counters do not add up to the imported plans");

  std::unordered_set<std::string> ids;
  for (const Json& plan : store.plans) {
    const Json* id = find_key(plan, "id");
    check(id != nullptr && id->is_string(), "a plan without an id text");
    check(ids.insert(id->get<std::string>()).second, "an id twice");
  }
  check_id_index(store);
  return 0;
}
