// The JSON export document: every kept plan and tombstone exactly as stored, with SHA-256
// checksums over the canonical JSON of both arrays, so that the import can tell a document
// altered on its way. Built with the store lock held; the dialog and the write happen after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/store.h"

namespace vaskel {

inline constexpr std::int64_t kExportDocumentVersion = 2;
inline constexpr std::string_view kExportNoMatchError = "所选时间范围内没有带提醒时间的计划";

// Which plans and tombstones go out.
struct ExportFilter {
  // Above 0: only what changed within that many days (updatedAt, deletedAt); entries
  // without such a text stay. 0, negative and none: no cut-off.
  std::optional<std::int64_t> since_days;
  // The reminder-time range (both ends included, compared on their first 19 bytes); the
  // filter is on when either is given, even as an empty text. Plans without a remindAt text
  // and tombstones without a deletedAt text are then dropped.
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;

  bool date_filter_on() const { return date_from.has_value() || date_to.has_value(); }
};

struct ExportDocument {
  std::string text;  // the compact JSON of the whole document, keys sorted
  std::size_t plan_count = 0;
  std::size_t tombstone_count = 0;
};

// With the store lock held. `now_ms` gives "exportedAt" and the cut-off; `app_version` goes
// into "appVersion".
ExportDocument build_export_document(const Store& store, const ExportFilter& filter, std::int64_t now_ms,
                                     std::string_view app_version);

}  // namespace vaskel
