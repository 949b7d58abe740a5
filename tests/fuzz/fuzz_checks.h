// What the harnesses share: a failed check aborts, so that libFuzzer keeps the input; the
// store's id index checked after a run; a file system whose fsync is a no-op, for harnesses
// whose files go to tmpfs.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "base/file_system.h"
#include "base/json.h"
#include "store/store.h"

namespace vaskel::fuzz {

inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// Every entry of the id index points at a plan that has that id.
inline void check_id_index(const Store& store) {
  for (const auto& [id, position] : store.id_index) {
    check(position < store.plans.size(), "an index past the list");
    const Json* stored = find_key(store.plans[position], "id");
    check(stored != nullptr && stored->is_string() && *stored == id, "an index that points elsewhere");
  }
}

class UnsyncedFileSystem final : public PosixFileSystem {
 public:
  int fsync(int) override { return 0; }
};

}  // namespace vaskel::fuzz
