#include "base/json.h"

#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "base/utf8.h"

namespace vaskel {
namespace {

// Builds nlohmann's reading into our values with a nesting limit: the limit is checked while
// parsing, so the text is read once and nothing deeper than the limit is ever built. An
// object's members are appended as they come and sorted when it closes.
class TreeBuilder {
 public:
  TreeBuilder(Json& root, int max_depth) : root_(root), max_depth_(max_depth) {}

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(Json::number_integer_t value) { return place(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
  bool number_float(Json::number_float_t value, const std::string& /*text*/) { return place(value); }
  bool string(std::string& value) { return place(std::move(value)); }
  bool binary(Json::binary_t& value) { return place(std::move(value)); }
  bool start_object(std::size_t /*elements*/) { return open(Json::object()); }
  bool key(std::string& name) {
    member_ = &open_.back()->get_ref<Json::object_t&>().append(std::move(name), Json());
    return true;
  }
  bool end_object() {
    open_.back()->get_ref<Json::object_t&>().sort_appended();
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*elements*/) { return open(Json::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    throw error;
  }

  bool too_deep() const { return too_deep_; }

 private:
  // Where the next value goes: the root, the member just named, or the end of an array. Only
  // the innermost open value grows, so the pointers to the open ones stay good.
  Json* slot() {
    if (open_.empty()) return &root_;
    if (open_.back()->is_object()) return member_;
    return &open_.back()->get_ref<Json::array_t&>().emplace_back();
  }
  template <class Value>
  bool place(Value&& value) {
    *slot() = std::forward<Value>(value);
    return true;
  }
  bool open(Json container) {
    if (static_cast<int>(open_.size()) >= max_depth_) {
      too_deep_ = true;
      return false;
    }
    Json* target = slot();
    *target = std::move(container);
    open_.push_back(target);
    return true;
  }

  Json& root_;
  int max_depth_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  bool too_deep_ = false;
};

Result<Json> parse_with_nlohmann(std::string_view text, int max_depth) {
  Json result;
  TreeBuilder builder(result, max_depth);
  try {
    Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const Json::exception& error) {
    return make_error(error.what());
  }
  if (builder.too_deep()) return make_error("JSON 嵌套层数过多");
  return result;
}

// Builds our value from simdjson's; false when it nests deeper than `max_depth`.
bool build_value(simdjson::dom::element element, Json& out, int depth, int max_depth) {
  using Type = simdjson::dom::element_type;
  switch (element.type()) {
    case Type::OBJECT: {
      if (depth > max_depth) return false;
      const simdjson::dom::object object = element.get_object().value_unsafe();
      out = Json::object();
      Json::object_t& members = out.get_ref<Json::object_t&>();
      members.reserve(object.size());
      for (const simdjson::dom::key_value_pair member : object) {
        if (!build_value(member.value, members.append(std::string(member.key), Json()), depth + 1, max_depth)) return false;
      }
      members.sort_appended();
      return true;
    }
    case Type::ARRAY: {
      if (depth > max_depth) return false;
      const simdjson::dom::array array = element.get_array().value_unsafe();
      out = Json::array();
      Json::array_t& elements = out.get_ref<Json::array_t&>();
      elements.reserve(array.size());
      for (const simdjson::dom::element item : array) {
        if (!build_value(item, elements.emplace_back(), depth + 1, max_depth)) return false;
      }
      return true;
    }
    case Type::STRING:
      out = std::string(element.get_string().value_unsafe());
      return true;
    case Type::INT64: {
      // nlohmann reads an integer without a sign as unsigned; so must we, or a parsed value
      // would differ in kind from the same text parsed before.
      const std::int64_t value = element.get_int64().value_unsafe();
      if (value >= 0) out = static_cast<std::uint64_t>(value);
      else out = value;
      return true;
    }
    case Type::UINT64:
      out = element.get_uint64().value_unsafe();
      return true;
    case Type::DOUBLE:
      out = element.get_double().value_unsafe();
      return true;
    case Type::BOOL:
      out = element.get_bool().value_unsafe();
      return true;
    case Type::NULL_VALUE:
      out = nullptr;
      return true;
  }
  return false;
}

// simdjson reads a 10,000-plan file several times faster than nlohmann. None when it refuses
// the text or the text nests too deep: nlohmann reads those, so a text only it accepts (an
// integer past 64 bits, which it reads as a double) reads as it always did and a bad one gets
// the error text we have always shown.
std::optional<Json> parse_quickly(std::string_view text, int max_depth) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
  Json result;
  if (!build_value(root, result, 1, max_depth)) return std::nullopt;
  return result;
}

}  // namespace

Result<Json> parse_json(std::string_view text, int max_depth) {
  text = without_byte_order_mark(text);
  if (std::optional<Json> value = parse_quickly(text, max_depth)) return std::move(*value);
  return parse_with_nlohmann(text, max_depth);
}

Result<Json> parse_json_with_nlohmann(std::string_view text, int max_depth) {
  return parse_with_nlohmann(without_byte_order_mark(text), max_depth);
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
