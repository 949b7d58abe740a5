// The information commands of the about box and the start-up check: "app_info" (the
// program's name, version and maker, the window shell with its web engine, the back end's
// language and the platform) and "data_corrupted_info" (the quarantined copies of damaged
// data files in the data folder). Neither takes the store lock nor changes anything.
// Thread: dispatched on the UI thread.
#pragma once

#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "core/dispatcher.h"

namespace vaskel {

inline constexpr std::string_view kAuthor = "Orlume";
inline constexpr std::string_view kImplementationLanguage = "C++20";
inline constexpr std::string_view kPlatform = "linux";
// What the load puts in the name of a quarantined copy ("plans.json.corrupt-…").
inline constexpr std::string_view kCorruptMarker = ".json.corrupt";

// {name, version, author, framework, node, platform}.
Json app_info(const Shell& shell);
// The names of the data folder's entries that are valid UTF-8 and hold kCorruptMarker, in
// the order the folder lists them; empty when the folder cannot be listed.
Json data_corrupted_info();

Status register_info_commands(CommandRegistry& registry);

}  // namespace vaskel
