// The tag commands of the pages: "list_tags", "save_tag", "rename_tag", "delete_tag" and
// "reorder_tags". They work on the clean tag list (tags_from_settings), store it back whole
// through merge_settings (settings.json is written at once), and answer the list read again
// after the change. Renaming and deleting also rewrite the tags of every plan (nothing else
// of a plan, not even updatedAt) and leave the plan files to the saver. Every command but
// "list_tags" runs the after-change step after releasing the store lock, refusals included.
// Thread: dispatched on the UI thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "core/dispatcher.h"

namespace vaskel {

inline constexpr std::string_view kTagLimitError = "标签最多 15 个";
inline constexpr std::string_view kTagMissingError = "标签不存在";
inline constexpr std::string_view kTagDuplicateError = "已存在同名标签";

// "标签名称不能为空且最多 2 个字": a name given by the user is 1 to 2 characters.
std::string tag_name_error();

Status register_tag_commands(CommandRegistry& registry);

}  // namespace vaskel
