/*
 * Maintains the tag list kept under "tags" in the settings and carries renames and deletions over
 * into the plans. Each change takes the list from tags_from_settings, checks the request against
 * it and writes the whole list back through store_tags; a rename or deletion then walks the plans
 * with edit_plan_tags. The helpers that take a Store do no locking of their own: list_tags locks
 * around its call, and the changing commands go through change_then_notify.
 */
#include "commands/tag_commands.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/mutex.h"
#include "base/utf8.h"
#include "commands/after_change.h"
#include "core/app_state.h"
#include "store/saver.h"
#include "store/settings.h"
#include "store/store.h"
#include "store/tags.h"

namespace vaskel {

namespace {

struct StateArgs {
  std::shared_ptr<AppState> state;
};
struct SaveTagArgs {
  std::shared_ptr<AppState> state;
  std::string name;
  std::optional<std::string> color;
};
struct RenameTagArgs {
  std::shared_ptr<AppState> state;
  std::string from;
  std::string to;
};
struct NameArgs {
  std::shared_ptr<AppState> state;
  std::string name;
};
struct OrderArgs {
  std::shared_ptr<AppState> state;
  std::vector<std::string> order;
};

Json refusal(std::string_view error) { return Json{{"ok", false}, {"error", error}}; }

Json tags_answer(const Store& store) {
  return Json{{"ok", true}, {"tags", tags_from_settings(store)}};
}

// Pass the full list, not just the tags that changed: delete_tag removes a tag simply by leaving
// it out.
void store_tags(Store& store, const std::vector<Json>& tags) {
  merge_settings(store, Json{{"tags", tags}});
}

// Expects a trimmed name, as blanks alone would pass. The length is in code points, not bytes:
// "工作" counts as 2, though it takes 6 bytes in UTF-8.
bool is_user_tag_name(std::string_view name) {
  return !name.empty() && count_code_points(name) <= kMaxUserTagNameLength;
}

std::string_view name_of(const Json& tag) { return text_member(tag, "name").value_or(""); }

// Position of the tag named `name` in a clean list (names are unique there).
std::optional<std::size_t> find_tag(const std::vector<Json>& tags, std::string_view name) {
  for (std::size_t index = 0; index < tags.size(); ++index) {
    // An exact comparison, so "Work" and "work" are two different tags.
    if (name_of(tags[index]) == name) return index;
  }
  return std::nullopt;
}

// The type test must come first, because get_ref throws on a value that is not a string. Other
// values in a plan's tags match no name and so survive renames and deletions.
bool is_text(const Json& value, std::string_view text) {
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

// How a walk over the plans' tags went.
struct PlanTagsEdit {
  // Counts plans, not tag entries; it becomes "renamed" or "removed" in the answers.
  std::size_t changed = 0;
  bool done_changed = false;
};

// Runs `edit` on the non-empty "tags" array of every plan; it answers whether it changed the
// array. The flags and the save request follow only when a plan changed.
template <typename Edit>
PlanTagsEdit edit_plan_tags(Store& store, Edit edit) {
  PlanTagsEdit result;
  for (Json& plan : store.plans) {
    if (!plan.is_object()) continue;
    Json* tags = find_key_mut(plan, "tags");
    if (tags == nullptr || !tags->is_array() || tags->empty()) continue;
    if (!edit(*tags)) continue;
    // Reached only after `edit` answered true, so untouched plans are neither marked nor counted.
    plan_changed(store, plan);
    ++result.changed;
    if (is_done_entry(plan)) result.done_changed = true;
  }
  if (result.changed != 0) {
    // One request covers the whole walk, with the flags set before it. If three plans changed and
    // one of them is done, both flags are set; if none is done, archive_dirty stays as it was.
    store.plans_dirty = true;
    if (result.done_changed) store.archive_dirty = true;
    request_save(store);
  }
  return result;
}

// Adds a tag or, if the trimmed name is already in the list, changes its colour. A blank colour
// counts as none given: an existing tag then keeps its colour and a new one takes a palette
// colour.
Json save_tag(Store& store, const std::string& given_name, const std::optional<std::string>& given_color) {
  const std::string name = trim_copy(given_name);
  if (!is_user_tag_name(name)) return refusal(tag_name_error());
  std::optional<std::string> color;
  if (given_color) {
    std::string trimmed = trim_copy(*given_color);
    if (!trimmed.empty()) color = std::move(trimmed);
  }
  std::vector<Json> tags = tags_from_settings(store);
  if (const std::optional<std::size_t> found = find_tag(tags, name)) {
    if (color) tags[*found]["color"] = *color;
  } else {
    // The limit applies to additions alone; with a full list, existing tags can still be
    // recoloured.
    if (tags.size() >= kMaxTags) return refusal(kTagLimitError);
    // The palette index is the list size before the new tag goes in: with three tags present, the
    // fourth gets palette_color(3).
    const std::string new_color = color ? *color : std::string(palette_color(tags.size()));
    tags.push_back(Json{{"name", name}, {"color", new_color}});
  }
  store_tags(store, tags);
  return tags_answer(store);
}

// All refusals come before the first write, so a refused rename leaves settings and plans as they
// were. The settings list is renamed first, then the plans.
Json rename_tag(Store& store, const std::string& given_from, const std::string& given_to) {
  const std::string from = trim_copy(given_from);
  const std::string to = trim_copy(given_to);
  // The length limit is put on the new name only, so an overlong name already in the list can
  // still be renamed to a shorter one.
  if (from.empty() || !is_user_tag_name(to)) return refusal(tag_name_error());
  std::vector<Json> tags = tags_from_settings(store);
  const std::optional<std::size_t> found = find_tag(tags, from);
  if (!found) return refusal(kTagMissingError);
  for (std::size_t index = 0; index < tags.size(); ++index) {
    // The tag's own position is left out, so renaming a tag to its present name is accepted; the
    // plans that carry it are then still rewritten and counted.
    if (index != *found && name_of(tags[index]) == to) return refusal(kTagDuplicateError);
  }
  tags[*found]["name"] = to;
  store_tags(store, tags);

  const PlanTagsEdit edit = edit_plan_tags(store, [&](Json& plan_tags) {
    bool replaced = false;
    for (const Json& element : plan_tags) replaced = replaced || is_text(element, from);
    // A first pass looks for the old name, so a plan that carries only the new one is left alone
    // and not counted.
    if (!replaced) return false;
    // A plan that carried both names keeps the new one once, at its first place.
    Json renamed = Json::array();
    bool has_to = false;
    for (const Json& element : plan_tags) {
      const bool becomes_to = is_text(element, from) || is_text(element, to);
      // Both names fall together into one entry: renaming "a" to "b" turns ["a", "x", "b", "a"]
      // into ["b", "x"], while other elements keep their order.
      if (!becomes_to) {
        renamed.push_back(element);
      } else if (!has_to) {
        renamed.push_back(to);
        has_to = true;
      }
    }
    plan_tags = std::move(renamed);
    return true;
  });
  Json answer = tags_answer(store);
  // May be 0 in a successful answer, when no plan carried the old name.
  answer["renamed"] = edit.changed;
  return answer;
}

// Checks no length: whatever trimmed name is in the list can be deleted, and one that is not there
// is refused as missing.
Json delete_tag(Store& store, const std::string& given_name) {
  const std::string name = trim_copy(given_name);
  std::vector<Json> tags = tags_from_settings(store);
  if (!find_tag(tags, name)) return refusal(kTagMissingError);
  std::erase_if(tags, [&](const Json& tag) { return name_of(tag) == name; });
  store_tags(store, tags);

  const PlanTagsEdit edit = edit_plan_tags(store, [&](Json& plan_tags) {
    const std::size_t before = plan_tags.size();
    Json kept = Json::array();
    for (const Json& element : plan_tags) {
      if (!is_text(element, name)) kept.push_back(element);
    }
    // Comparing sizes shows whether anything went. Deleting "a" from ["a", "b", "a"] keeps 1 of 3
    // elements, so the plan counts as changed, once.
    if (kept.size() == before) return false;
    plan_tags = std::move(kept);
    return true;
  });
  Json answer = tags_answer(store);
  answer["removed"] = edit.changed;
  return answer;
}

// `order` may be partial or hold unknown names. The tags it names come first, in its order, and
// the others follow in their old order: with A, B, C stored, the order C, X, C, A gives C, A, B.
Json reorder_tags(Store& store, const std::vector<std::string>& order) {
  const std::vector<Json> tags = tags_from_settings(store);
  std::vector<bool> taken(tags.size(), false);
  std::vector<Json> reordered;
  reordered.reserve(tags.size());
  for (const std::string& text : order) {
    const std::string_view name = trim(text);
    if (name.empty()) continue;
    const std::optional<std::size_t> found = find_tag(tags, name);
    // `taken` lets a repeated name count once. Together with the loop below, this puts every
    // stored tag into the result exactly once, so reordering cannot lose or double a tag.
    if (!found || taken[*found]) continue;
    taken[*found] = true;
    reordered.push_back(tags[*found]);
  }
  for (std::size_t index = 0; index < tags.size(); ++index) {
    if (!taken[index]) reordered.push_back(tags[index]);
  }
  store_tags(store, reordered);
  return tags_answer(store);
}

Result<std::shared_ptr<AppState>> state_of(const CommandContext& context) { return context.app_state(); }

}  // namespace

// Built from the constant, so the text keeps up with the limit that is_user_tag_name enforces.
std::string tag_name_error() {
  return "标签名称不能为空且最多 " + std::to_string(kMaxUserTagNameLength) + " 个字";
}

Status register_tag_commands(CommandRegistry& registry) {
  VASKEL_TRY(registry.add<StateArgs>(
      "list_tags",
      [](const CommandContext& context, const CommandArguments&) -> Result<StateArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, state_of(context));
        return StateArgs{std::move(state)};
      },
      [](const CommandContext&, StateArgs args) -> CommandRegistry::Answer {
        // Only reads, so it locks directly and does without change_then_notify.
        MutexLock lock(args.state->store->mutex);
        return tags_answer(args.state->store->store);
      }));

  VASKEL_TRY(registry.add<SaveTagArgs>(
      "save_tag",
      [](const CommandContext& context, const CommandArguments& arguments) -> Result<SaveTagArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, state_of(context));
        VASKEL_ASSIGN_OR_RETURN(std::string name, arguments.text("name"));
        VASKEL_ASSIGN_OR_RETURN(std::optional<std::string> color, arguments.optional_text("color"));
        return SaveTagArgs{std::move(state), std::move(name), std::move(color)};
      },
      [](const CommandContext& context, SaveTagArgs args) -> CommandRegistry::Answer {
        // The callback borrows `args` by reference, so it must not be kept beyond this call. A
        // refusal from save_tag is an ordinary JSON answer and takes the same way back as a
        // success.
        return change_then_notify(context.shell(), *args.state,
                                  [&](Store& store) { return save_tag(store, args.name, args.color); });
      }));

  VASKEL_TRY(registry.add<RenameTagArgs>(
      "rename_tag",
      [](const CommandContext& context, const CommandArguments& arguments) -> Result<RenameTagArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, state_of(context));
        VASKEL_ASSIGN_OR_RETURN(std::string from, arguments.text("from"));
        VASKEL_ASSIGN_OR_RETURN(std::string to, arguments.text("to"));
        return RenameTagArgs{std::move(state), std::move(from), std::move(to)};
      },
      [](const CommandContext& context, RenameTagArgs args) -> CommandRegistry::Answer {
        return change_then_notify(context.shell(), *args.state,
                                  [&](Store& store) { return rename_tag(store, args.from, args.to); });
      }));

  VASKEL_TRY(registry.add<NameArgs>(
      "delete_tag",
      [](const CommandContext& context, const CommandArguments& arguments) -> Result<NameArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, state_of(context));
        VASKEL_ASSIGN_OR_RETURN(std::string name, arguments.text("name"));
        return NameArgs{std::move(state), std::move(name)};
      },
      [](const CommandContext& context, NameArgs args) -> CommandRegistry::Answer {
        return change_then_notify(context.shell(), *args.state,
                                  [&](Store& store) { return delete_tag(store, args.name); });
      }));

  VASKEL_TRY(registry.add<OrderArgs>(
      "reorder_tags",
      [](const CommandContext& context, const CommandArguments& arguments) -> Result<OrderArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, state_of(context));
        VASKEL_ASSIGN_OR_RETURN(std::vector<std::string> order, arguments.texts("order"));
        return OrderArgs{std::move(state), std::move(order)};
      },
      [](const CommandContext& context, OrderArgs args) -> CommandRegistry::Answer {
        // reorder_tags has no refusal: even when no name in `order` matches, the list is written
        // back in its old order and the answer is ok.
        return change_then_notify(context.shell(), *args.state,
                                  [&](Store& store) { return reorder_tags(store, args.order); });
      }));
  return {};
}

}  // namespace vaskel
