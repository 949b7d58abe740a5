// The user's ordered tag list, kept in the settings key "tags": its clean reading, the
// default list, the colour palette, and the joining of tags that arrive with plans.
// Functions that take a Store are called with GuardedStore::mutex held.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "store/store.h"

namespace vaskel {

inline constexpr std::size_t kMaxTags = 15;
// Longest name, in code points, that a plan can add to the list by carrying it.
inline constexpr std::size_t kMaxPlanTagNameLength = 8;
// Longest name, in code points, that the user can give a tag in the tag manager.
inline constexpr std::size_t kMaxUserTagNameLength = 2;
// The colour of a tag whose stored colour is missing or blank.
inline constexpr std::string_view kDefaultTagColor = "#64748B";
// Colours of new tags: a tag added to a list of n tags takes kTagPalette[n % 14].
inline constexpr std::array<std::string_view, 14> kTagPalette = {
    "#5B7CFA", "#8B5CF6", "#EC4899", "#F97316", "#F59E0B", "#84CC16", "#10B981",
    "#14B8A6", "#06B6D4", "#0EA5E9", "#6366F1", "#A855F7", "#EF4444", "#64748B"};

// The palette colour for a tag joining a list that already holds `tag_count` tags.
std::string_view palette_color(std::size_t tag_count);

// The twelve tags stored at first start, as a JSON array of {"name", "color"} objects.
Json default_tags();

// The clean tag list: each entry {"name", "color", "noReport"} with a trimmed, non-empty
// name that no earlier entry took, the stored colour (kDefaultTagColor when blank) and
// noReport true only when stored as true. Empty when settings hold no "tags" array.
std::vector<Json> tags_from_settings(const Store& store);

// Appends to the tag list every trimmed tag name that `plans` carry and the list lacks,
// within the limits (names up to kMaxPlanTagNameLength characters, at most kMaxTags tags),
// and saves the settings through merge_settings only when it appended one.
void add_missing_tags(Store& store, std::span<const Json> plans);

}  // namespace vaskel
