/*
 * Builds the export text from the store's plans and tombstones. Both lists pass through the same
 * filter, which applies an age cut-off and a date range, each on its own time field. Counts and
 * checksums are then taken from the filtered lists, so they describe what is exported and not the
 * whole store.
 */
#include "backup/json_export.h"

#include <vector>

#include "base/json.h"
#include "base/saturating_ms.h"
#include "store/checksum.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

constexpr std::int64_t kDayMs = 86400000;

// Whether `entry` has a text `key` that sorts before `cut_off` in byte order.
bool older_than(const Json& entry, std::string_view key, const std::string& cut_off) {
  const std::optional<std::string_view> text = text_member(entry, key);
  // The comparison is strict, so an entry exactly at the cut-off stays. One without the text is
  // not older and stays too.
  return text && *text < cut_off;
}

// Whether `entry` has a text `key` inside the range, on the first 19 bytes of each text.
bool in_range(const Json& entry, std::string_view key, const ExportFilter& filter) {
  const std::optional<std::string_view> text = text_member(entry, key);
  // Unlike the cut-off, the range drops an entry that lacks the time.
  if (!text) return false;
  const std::string_view prefix = time_prefix_19(*text);
  // Both bounds are inclusive. Cutting to 19 bytes ignores fractions of a second, so a time half a
  // second past date_to still matches.
  if (filter.date_from && prefix < time_prefix_19(*filter.date_from)) return false;
  if (filter.date_to && prefix > time_prefix_19(*filter.date_to)) return false;
  return true;
}

Json kept(const std::vector<Json>& entries, std::string_view time_key, const std::optional<std::string>& cut_off,
          const ExportFilter& filter, std::string_view range_key) {
  Json out = Json::array();
  for (const Json& entry : entries) {
    if (cut_off && older_than(entry, time_key, *cut_off)) continue;
    if (filter.date_filter_on() && !in_range(entry, range_key, filter)) continue;
    out.push_back(entry);
  }
  return out;
}

}  // namespace

ExportDocument build_export_document(const Store& store, const ExportFilter& filter, std::int64_t now_ms,
                                     std::string_view app_version) {
  std::optional<std::string> cut_off;
  // Zero or negative days mean no cut-off at all.
  if (filter.since_days && *filter.since_days > 0) {
    // The limit is tested by division because the multiplication could overflow. 2 days give
    // 172800000 ms, while a huge count is capped at kMaxMs.
    const std::int64_t span = *filter.since_days > kMaxMs / kDayMs ? kMaxMs : *filter.since_days * kDayMs;
    cut_off = format_ms_iso(saturating_sub_ms(now_ms, span));
  }
  Json plans = kept(store.plans, "updatedAt", cut_off, filter, "remindAt");
  Json tombstones = kept(store.tombstones, "deletedAt", cut_off, filter, "deletedAt");

  ExportDocument document;
  document.plan_count = plans.size();
  document.tombstone_count = tombstones.size();
  Json whole = Json::object();
  whole["algo"] = "sha256";
  whole["appVersion"] = app_version;
  // Both checksums must be computed before the lists are moved into the document below; afterwards
  // they would hash emptied values.
  whole["checksum"] = sha256_hex(canonical_json(plans));
  whole["count"] = document.plan_count;
  whole["exportedAt"] = format_ms_iso(now_ms);
  whole["tombstonesChecksum"] = sha256_hex(canonical_json(tombstones));
  whole["version"] = kExportDocumentVersion;
  whole["plans"] = std::move(plans);
  whole["tombstones"] = std::move(tombstones);
  document.text = dump_compact(whole);
  return document;
}

}  // namespace vaskel
