/*
 * Sets the noReport flag of each settings tag from one list of names, so a call replaces the
 * earlier choice instead of adding to it.
 */
#include "reports/monthly_exclusions.h"

#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"
#include "store/settings.h"
#include "store/tags.h"

namespace vaskel {

Json store_report_excluded_tags(Store& store, std::span<const std::string> names) {
  std::unordered_set<std::string> wanted;
  for (const std::string& name : names) {
    std::string trimmed = trim_copy(name);
    if (!trimmed.empty()) wanted.insert(std::move(trimmed));
  }
  std::vector<Json> tags = tags_from_settings(store);
  for (Json& tag : tags) {
    const std::optional<std::string_view> name = text_member(tag, "name");
    // Names are compared byte for byte, so "Work" does not match "work"; a tag without a text name
    // gets false.
    tag["noReport"] = name.has_value() && wanted.contains(std::string(*name));
  }
  merge_settings(store, Json{{"tags", tags}});
  return Json{{"ok", true}, {"tags", tags_from_settings(store)}};
}

}  // namespace vaskel
