#include "base/json.h"

#include <charconv>

namespace vaskel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Deepest nesting of arrays and objects, counted outside strings; stops early past `limit`.
int nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<Json> parse_json(std::string_view text, int max_depth) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  if (nesting_depth(text, max_depth) > max_depth) return make_error("JSON 嵌套层数过多");
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& error) {
    return make_error(error.what());
  }
}

std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

const Json* find_key(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Json* find_key_mut(Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string_view> text_member(const Json& object, std::string_view key) {
  const Json* member = find_key(object, key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return std::string_view(member->get_ref<const std::string&>());
}

IntegerKind integer_kind(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX) ? IntegerKind::kTooLarge
                                                                              : IntegerKind::kInRange;
  }
  if (value.is_number_integer()) return IntegerKind::kInRange;
  return IntegerKind::kNotInteger;
}

std::optional<std::int64_t> as_int64(const Json& value) {
  if (integer_kind(value) != IntegerKind::kInRange) return std::nullopt;
  if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
  return value.get<std::int64_t>();
}

}  // namespace vaskel
