// libFuzzer harness of the command arguments through the dispatcher: the plan, tag, settings
// and information commands of the pages on the headless shell, with the real store. An input
// is a command name, a line break and the JSON of its arguments; an argument text that is not
// JSON is sent as {} so that the name and the dispatcher's own checks still run. Every call
// must answer or refuse (never crash or hang), and the store must stay consistent: every id
// found where its index says, no id twice. The data folder is on tmpfs and the file system
// seam syncs nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/file_system.h"
#include "commands/info_commands.h"
#include "commands/plan_commands.h"
#include "commands/settings_commands.h"
#include "commands/tag_commands.h"
#include "fuzz/fuzz_checks.h"
#include "store/saver.h"
#include "store/settings.h"
#include "support/headless_fixture.h"

namespace {

using namespace vaskel;
using fuzz::check;
using fuzz::check_id_index;


testing::HeadlessFixture& fixture() {
  static testing::HeadlessFixture* made = [] {
    if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    static fuzz::UnsyncedFileSystem files;
    set_file_system(&files);
    auto registry = std::make_shared<CommandRegistry>();
    check(register_plan_commands(*registry).ok(), "plan commands");
    check(register_tag_commands(*registry).ok(), "tag commands");
    check(register_settings_commands(*registry, [](Shell&, AppState&, const Json&, const Json&) {}).ok(),
          "settings commands");
    check(register_info_commands(*registry).ok(), "info commands");
    testing::HeadlessFixtureOptions options;
    options.registry = registry;
    // Never destroyed: the process ends with the fuzzer.
    return new testing::HeadlessFixture(std::move(options));
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::HeadlessFixture& harness = fixture();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line = input.find('\n');
  const std::string name(input.substr(0, line));
  Json arguments = Json::object();
  if (line != std::string_view::npos) {
    Result<Json> parsed = parse_json(input.substr(line + 1));
    if (parsed) arguments = std::move(parsed).value();
  }
  (void)harness.shell->invoke("main", name, std::move(arguments));
  // The shell records every event it sends; kept, the record would grow with every run.
  harness.shell->clear_log();

  GuardedStore& guarded = *harness.app->store;
  MutexLock lock(guarded.mutex);
  Store& store = guarded.store;
  std::unordered_set<std::string> ids;
  for (const Json& plan : store.plans) {
    const Json* id = find_key(plan, "id");
    if (id != nullptr && id->is_string()) check(ids.insert(id->get<std::string>()).second, "an id twice");
  }
  check_id_index(store);
  // Keeps every run about as fast as the first: each deletion rewrites every tombstone, and
  // each settings change the whole settings, which the tags and keys of the inputs grow.
  const Json* tags = find_key(store.settings, "tags");
  if (store.plans.size() > 64 || store.tombstones.size() > 64 || store.settings.size() > 64 ||
      (tags != nullptr && tags->size() > 64)) {
    store.plans.clear();
    store.tombstones.clear();
    store.settings = default_settings();
    reindex_plans(store);
    store.plans_dirty = store.archive_dirty = store.tombstones_dirty = store.settings_dirty = true;
    request_save(store);
  }
  return 0;
}
