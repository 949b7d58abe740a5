// The settings object: its defaults, the one merge through which every change passes, and
// the integer reading of a key. Every function that takes a Store is called with
// GuardedStore::mutex held; the merge writes settings.json while that lock is held, which is
// what serialises the writes of the file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "store/store.h"

namespace vaskel {

// A fresh copy of the default settings object (without "tags"; the load adds those). The
// kinds of its values are the reference for the merge's checks.
Json default_settings();

// Lays `patch` over store.settings, keeping each default key's kind: a value of the wrong
// kind for a default key is replaced by that key's default and a "[settings]" line goes to
// `diagnostics`. Then writes settings.json at once (write_settings_file).
// A patch that is not an object changes nothing but still rewrites the file.
// Returns a copy of the whole new settings.
Json merge_settings(Store& store, const Json& patch);
Json merge_settings(Store& store, const Json& patch, std::ostream& diagnostics);

// Writes settings.json from store.settings now. A failure is a save failure: it records
// "settings.json 保存失败: …" as the last save error and sets settings_dirty, so that every
// later flush_store writes the file again until it succeeds; the object stays in memory.
Status write_settings_file(Store& store);
// The error text of a failed write of settings.json, from the atomic writer's text.
std::string settings_save_error(std::string_view writer_error);

// The integer reading of a settings key: an integer within signed 64 bits, or a text whose
// trimmed form is a whole signed decimal integer; 0 for everything else (absent keys,
// fractional numbers, oversized integers, other texts and kinds). Callers apply their own
// fallbacks to 0 and out-of-range values.
std::int64_t get_int_setting(const Json& settings, std::string_view key);

}  // namespace vaskel
