/*
 * Sorts plans into the three lists of the biweekly report and manages which tags keep a plan out
 * of it. A request first settles the excluded names, from its own list or from the settings, and
 * narrows them to tags that exist. One pass over the plans then derives dates and a label for each
 * and places it by importance and date, after which the lists are sorted and counted. Day
 * comparisons use whole local dates around the Monday of the report week, so the time of day has
 * no effect.
 */
#include "reports/biweekly_report.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "reports/plan_fields.h"
#include "reports/report_dates.h"
#include "store/plan_record.h"
#include "store/settings.h"
#include "store/tags.h"

namespace vaskel {
namespace {

std::optional<CivilDate> date_field(const Json& plan, std::string_view key) {
  const std::optional<std::string_view> text = text_member(plan, key);
  if (!text) return std::nullopt;
  return local_date_of_text(*text);
}

bool any_tag_in(const Json& plan, const TagNameSet& names) {
  if (names.empty()) return false;
  for (std::string_view tag : tag_texts(plan)) {
    // Excluded names are stored trimmed, so the plan's tag must be trimmed as well to match.
    if (names.contains(std::string(trim(tag)))) return true;
  }
  return false;
}

bool within(const CivilDate& day, const CivilDate& first, const CivilDate& last) { return first <= day && day <= last; }

// Date text, then title, in byte order; stable, so equal pairs keep store order.
void order_items(std::vector<BiweeklyItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const BiweeklyItem& a, const BiweeklyItem& b) {
    // Dates are "YYYY-MM-DD" text, so byte order is also calendar order.
    if (a.date != b.date) return a.date < b.date;
    return a.title < b.title;
  });
}

Json date_pair(const CivilDate& first, const CivilDate& last) { return Json::array({date_text(first), date_text(last)}); }

}  // namespace

BiweeklyPeriods biweekly_periods(const CivilDate& today) {
  // weekday counts from Sunday as 0, and the shift makes Monday 0: Sunday gives (0 + 6) % 7 = 6
  // days back, Monday gives (1 + 6) % 7 = 0.
  const int days_since_monday = (weekday(today) + 6) % 7;
  return BiweeklyPeriods{today, add_days(today, -days_since_monday)};
}

CivilDate local_today() {
  const std::int64_t now = now_ms();
  if (std::optional<CivilDate> today = local_date_of_ms(now)) return *today;
  // Without a local date for this instant the day is counted in UTC, so callers get a date in
  // either case.
  return civil_from_days(now / 86'400'000);
}

BiweeklyData compute_biweekly(std::span<const Json> plans, const TagNameSet& excluded, const CivilDate& today) {
  BiweeklyData data;
  data.periods = biweekly_periods(today);
  const CivilDate monday = data.periods.monday;
  const CivilDate previous_first = data.periods.previous_first();
  const CivilDate previous_last = data.periods.previous_last();
  const CivilDate week_last = data.periods.week_last();
  const CivilDate next_last = data.periods.next_last();

  for (const Json& plan : plans) {
    if (any_tag_in(plan, excluded)) continue;
    const std::string_view title = trimmed_text_field(plan, "title");
    if (title.empty()) continue;
    std::string_view text = trimmed_text_field(plan, "summary");
    if (text.empty()) text = trimmed_text_field(plan, "content");
    const int importance = report_importance(plan);
    const std::optional<CivilDate> remind = date_field(plan, "remindAt");
    const std::optional<CivilDate> completed = date_field(plan, "completedAt");
    const bool done = is_done_status(plan, StatusMatch::kTrimmed);

    // The completion day is completedAt when readable. Only a plan with a done status falls back
    // to updatedAt and then remindAt, so an unfinished plan never gets a completion day from its
    // last edit.
    std::optional<CivilDate> done_day = completed;
    if (!done_day && done) {
      done_day = date_field(plan, "updatedAt");
      if (!done_day) done_day = remind;
    }
    // A readable completedAt counts as finished even when the status does not say done.
    const bool finished = done || completed.has_value();

    // The first matching case wins. With today Wednesday 2024-05-15 the week ends on 05-19: a
    // reminder on 05-14 is kLabelOpen, one on 05-17 stays kLabelInProgress, and one on 05-20, or
    // none at all, is kLabelNotStarted.
    std::string_view status = kLabelInProgress;
    if (done) status = kLabelDone;
    else if (remind && *remind < today) status = kLabelOpen;
    else if (!remind || *remind > week_last) status = kLabelNotStarted;
    // Differs from status only for a plan with completedAt but no done status. The key items use
    // this label, while the list of coming work keeps status.
    const std::string_view looking_back = finished ? kLabelDone : status;

    auto item = [&](const CivilDate& date, std::string_view label, DateKind kind) {
      return BiweeklyItem{std::string(title), std::string(text), date_text(date), label, kind};
    };

    if (importance == 5) continue;
    if (importance == 4) {
      // The reminder day decides whether a key item belongs to the four weeks, and the completion
      // day only stands in when there is none. The date shown is still the completion day when
      // known, so it can lie outside the window.
      const std::optional<CivilDate> anchor = remind ? remind : done_day;
      if (anchor && within(*anchor, previous_first, next_last)) {
        // If done_day is empty, the anchor can only have come from remind, so remind holds a value
        // in the second branch.
        data.key_items.push_back(done_day ? item(*done_day, looking_back, DateKind::kCompletion)
                                          : item(*remind, looking_back, DateKind::kPlan));
      }
      continue;
    }
    if (finished) {
      // A finished plan without any usable date has no place in the period and is left out of this
      // list.
      if (done_day && within(*done_day, previous_first, previous_last)) {
        data.previous_items.push_back(item(*done_day, kLabelDone, DateKind::kCompletion));
      }
    } else if (remind && within(*remind, previous_first, previous_last)) {
      // The day lies before this Monday and the plan is not done, so status is kLabelOpen here.
      data.previous_items.push_back(item(*remind, status, DateKind::kPlan));
    }
    // This is not an else: one plan can be in both lists. With today 2024-05-15, a plan completed
    // on 05-10 with its reminder on 05-16 is counted as done work and listed again here.
    if (remind && within(*remind, monday, next_last)) data.next_items.push_back(item(*remind, status, DateKind::kPlan));
  }

  order_items(data.key_items);
  order_items(data.previous_items);
  order_items(data.next_items);
  data.previous_done = static_cast<std::size_t>(std::count_if(
      data.previous_items.begin(), data.previous_items.end(), [](const BiweeklyItem& item) { return item.label == kLabelDone; }));
  data.previous_open = data.previous_items.size() - data.previous_done;
  return data;
}

TagNameSet tag_name_set(std::span<const Json> tags) {
  TagNameSet names;
  for (const Json& tag : tags) {
    const std::string_view name = trimmed_text_field(tag, "name");
    if (!name.empty()) names.emplace(name);
  }
  return names;
}

TagNameSet existing_excluded_set(std::span<const std::string> names, std::span<const Json> tags) {
  const TagNameSet existing = tag_name_set(tags);
  TagNameSet chosen;
  for (const std::string& name : names) {
    std::string trimmed = trim_copy(name);
    // The existing set holds no empty name, so a blank entry drops out without a test of its own.
    if (existing.contains(trimmed)) chosen.insert(std::move(trimmed));
  }
  return chosen;
}

std::vector<std::string> biweekly_exclusions_to_store(std::span<const std::string> names, std::span<const Json> tags) {
  const TagNameSet existing = tag_name_set(tags);
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    std::string trimmed = trim_copy(name);
    if (trimmed.empty() || !existing.contains(trimmed)) continue;
    // A linear search keeps the given order, which a set would lose; the second of two equal names
    // is dropped.
    if (std::find(kept.begin(), kept.end(), trimmed) != kept.end()) continue;
    kept.push_back(std::move(trimmed));
  }
  return kept;
}

std::vector<std::string> biweekly_excluded_tags(const Json& settings, std::span<const Json> tags) {
  std::vector<std::string> configured;
  // The presence of the key decides, not its content. An empty array, or a value that is not an
  // array, means no exclusions and does not fall back to the noReport marks.
  if (const Json* stored = find_key(settings, "biweeklyExcludedTags")) {
    if (stored->is_array()) {
      for (const Json& element : *stored) {
        if (element.is_string()) configured.push_back(element.get<std::string>());
      }
    }
  } else {
    for (const Json& tag : tags) {
      const Json* no_report = find_key(tag, "noReport");
      const std::optional<std::string_view> name = text_member(tag, "name");
      // Only a real boolean true counts; a number or text in noReport is ignored.
      if (name && no_report != nullptr && no_report->is_boolean() && no_report->get<bool>()) {
        configured.emplace_back(*name);
      }
    }
  }
  return biweekly_exclusions_to_store(configured, tags);
}

std::string biweekly_file_name(const CivilDate& first, const CivilDate& last) {
  return "双周例会汇报材料_" + compact_date_text(first) + "-" + compact_date_text(last) + ".docx";
}

BiweeklyReport make_biweekly_report(const Store& store, const std::optional<std::vector<std::string>>& excluded) {
  const std::vector<Json> tags = tags_from_settings(store);
  return make_biweekly_report(store.plans, store.settings, tags, excluded, local_today());
}

BiweeklyReport make_biweekly_report(std::span<const Json> plans, const Json& settings, std::span<const Json> tags,
                                    const std::optional<std::vector<std::string>>& excluded, const CivilDate& today) {
  BiweeklyReport report;
  report.excluded_tags = excluded ? *excluded : biweekly_excluded_tags(settings, tags);
  // The report echoes the request's names as given, but only those that name an existing tag take
  // part in the filtering.
  report.data = compute_biweekly(plans, existing_excluded_set(report.excluded_tags, tags), today);
  report.file_name = biweekly_file_name(report.data.periods.previous_first(), report.data.periods.previous_last());
  return report;
}

Json biweekly_report_json(const BiweeklyReport& report) {
  const BiweeklyData& data = report.data;
  const BiweeklyPeriods& periods = data.periods;
  return Json{
      {"ok", true},
      {"file_name", report.file_name},
      {"period",
       {{"prev", date_pair(periods.previous_first(), periods.previous_last())},
        {"week", date_pair(periods.monday, periods.week_last())},
        {"next", date_pair(periods.monday, periods.next_last())},
        {"sec1", date_pair(periods.previous_first(), periods.next_last())}}},
      {"counts",
       {{"sec1", data.key_items.size()},
        {"sec2", data.previous_items.size()},
        {"sec3", data.next_items.size()},
        {"sec2_done", data.previous_done},
        {"sec2_open", data.previous_open}}},
      {"excluded_tags", report.excluded_tags},
  };
}

Json store_biweekly_excluded_tags(Store& store, std::span<const std::string> names) {
  const std::vector<Json> tags = tags_from_settings(store);
  std::vector<std::string> kept = biweekly_exclusions_to_store(names, tags);
  // The list is stored even when empty, and from then on the noReport marks are no longer
  // consulted. It is copied into the settings here, before the answer takes it over by move.
  merge_settings(store, Json{{"biweeklyExcludedTags", kept}});
  return Json{{"ok", true}, {"excluded", std::move(kept)}};
}

}  // namespace vaskel
