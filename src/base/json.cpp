#include "base/json.h"

#include <charconv>

namespace vaskel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The parser's own tree builder with a nesting limit: the limit is checked while parsing, so
// the text is read once and nothing deeper than the limit is ever built.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  DepthLimitedBuilder(Json& result, int max_depth) : json_sax_dom_parser(result), max_depth_(max_depth) {}
  bool start_object(std::size_t elements) { return enter() && json_sax_dom_parser::start_object(elements); }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool start_array(std::size_t elements) { return enter() && json_sax_dom_parser::start_array(elements); }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }
  bool too_deep() const { return too_deep_; }

 private:
  bool enter() {
    if (++depth_ <= max_depth_) return true;
    too_deep_ = true;
    return false;
  }
  int max_depth_;
  int depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

Result<Json> parse_json(std::string_view text, int max_depth) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  Json result;
  DepthLimitedBuilder builder(result, max_depth);
  try {
    Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const Json::exception& error) {
    return make_error(error.what());
  }
  if (builder.too_deep()) return make_error("JSON 嵌套层数过多");
  return result;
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
