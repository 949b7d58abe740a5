/*
 * Turns a page's call into a typed command run and exactly one reply. dispatch finds the stored
 * function by name, wraps the call in a CommandContext and a CommandArguments, and runs the
 * function, which extracts its arguments and then calls the handler. Readers report a bad argument
 * as an error value, and that error travels back through the Answer to reply.reject. Registration
 * fills the maps beforehand; dispatch only reads them and takes no lock.
 */
#include "core/dispatcher.h"

#include <cstdio>
#include <limits>

#include "core/app_state.h"
#include "core/command_table.h"

namespace vaskel {

namespace {

// Names the kind found for an error text. Only numbers show their value, because there the kind
// alone may not explain the refusal: 3.5 given for an integer reads "数字 3.5".
std::string kind_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "布尔值";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "数字 " + dump_compact(value);
    case Json::value_t::string: return "文本";
    case Json::value_t::array: return "数组";
    case Json::value_t::object: return "对象";
    default: return "未知值";
  }
}

// Lets an optional reader reuse the strict one: an error passes through unchanged, and a value is
// wrapped as present.
template <typename T>
Result<std::optional<T>> optional_of(Result<T> value) {
  if (!value) return std::move(value).take_error();
  return std::optional<T>(std::move(value).value());
}

}  // namespace

// ---- CommandArguments ----------------------------------------------------------------------

CommandArguments::CommandArguments(std::string_view command, const Json& arguments)
    : command_(command), arguments_(arguments) {}

// Null means the key is absent. A key holding JSON null gives a valid pointer, and the readers
// rely on that difference.
const Json* CommandArguments::find(std::string_view key) const {
  return find_key(arguments_, key);
}

// Builds the detail from both kinds: text() given 5 yields "应为文本，实际为数字 5". Some callers start
// `expected` with a space to set it off before a digit.
Error CommandArguments::wrong_kind(std::string_view key, std::string_view expected,
                                   const Json& value) const {
  return make_error(wrong_argument_kind_text(
      command_, key, "应为" + std::string(expected) + "，实际为" + kind_name(value)));
}

Result<std::string> CommandArguments::text(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return make_error(missing_argument_text(command_, key));
  if (!value->is_string()) return wrong_kind(key, "文本", *value);
  return value->get<std::string>();
}

Result<std::optional<std::string>> CommandArguments::optional_text(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  // Presence is settled above, so text() can only fail here on the kind.
  return optional_of(text(key));
}

Result<double> CommandArguments::number(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return make_error(missing_argument_text(command_, key));
  if (!value->is_number()) return wrong_kind(key, "数字", *value);
  return value->get<double>();
}

Result<std::int32_t> CommandArguments::int32(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return make_error(missing_argument_text(command_, key));
  std::optional<std::int64_t> integer = as_int64(*value);
  // Compared at 64 bits before narrowing: 2147483648 is refused here, where a direct cast would
  // change its value.
  if (!integer || *integer < std::numeric_limits<std::int32_t>::min() ||
      *integer > std::numeric_limits<std::int32_t>::max()) {
    return wrong_kind(key, " 32 位有符号整数", *value);
  }
  return static_cast<std::int32_t>(*integer);
}

Result<std::uint32_t> CommandArguments::uint32(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return make_error(missing_argument_text(command_, key));
  std::optional<std::int64_t> integer = as_int64(*value);
  // -1 must be refused before the cast, which would turn it into 4294967295, itself an accepted
  // value.
  if (!integer || *integer < 0 || *integer > std::numeric_limits<std::uint32_t>::max()) {
    return wrong_kind(key, " 32 位无符号整数", *value);
  }
  return static_cast<std::uint32_t>(*integer);
}

Result<std::optional<std::int64_t>> CommandArguments::optional_int64(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::int64_t>();
  std::optional<std::int64_t> integer = as_int64(*value);
  // An empty optional here means a value that is not a usable integer, so it must become an error;
  // returned as it is, it would look like an absent argument.
  if (!integer) return wrong_kind(key, "整数", *value);
  return integer;
}

Result<bool> CommandArguments::boolean(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return make_error(missing_argument_text(command_, key));
  if (!value->is_boolean()) return wrong_kind(key, "布尔值", *value);
  return value->get<bool>();
}

Result<std::optional<bool>> CommandArguments::optional_boolean(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<bool>();
  return optional_of(boolean(key));
}

Result<std::vector<std::string>> CommandArguments::texts(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return make_error(missing_argument_text(command_, key));
  if (!value->is_array()) return wrong_kind(key, "文本数组", *value);
  std::vector<std::string> items;
  items.reserve(value->size());
  // Stops at the first element that is not a text and names its position counted from 0: ["a", 5]
  // reports "第 1 项为数字 5". An empty array is accepted and gives no items.
  for (std::size_t index = 0; index < value->size(); ++index) {
    const Json& item = (*value)[index];
    if (!item.is_string()) {
      return make_error(wrong_argument_kind_text(
          command_, key,
          "应为文本数组，第 " + std::to_string(index) + " 项为" + kind_name(item)));
    }
    items.push_back(item.get<std::string>());
  }
  return items;
}

Result<std::optional<std::vector<std::string>>> CommandArguments::optional_texts(
    std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::vector<std::string>>();
  return optional_of(texts(key));
}

Result<Json> CommandArguments::any(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return make_error(missing_argument_text(command_, key));
  return *value;
}

Json CommandArguments::optional_any(std::string_view key) const {
  const Json* value = find(key);
  return value == nullptr ? Json(nullptr) : *value;
}

// ---- CommandContext ------------------------------------------------------------------------

Result<std::shared_ptr<AppState>> CommandContext::app_state() const {
  std::shared_ptr<AppState> state = find_app_state(shell_);
  if (!state) return make_error(missing_state_text(call_.name, "AppState"));
  return state;
}

Result<std::string> CommandContext::calling_window() const {
  if (!call_.window) return make_error(not_a_window_text(call_.name));
  return *call_.window;
}

// ---- CommandRegistry -----------------------------------------------------------------------

Status CommandRegistry::add_erased(std::string name, Erased run) {
  // Both checks come before the name is moved into the map, since their error texts still use it.
  // A refused registration leaves the existing handler in place.
  if (!is_table_command(name)) return make_error("命令不在命令表中：" + name);
  if (commands_.count(name) != 0) return make_error("命令已注册：" + name);
  commands_.emplace(std::move(name), std::move(run));
  return {};
}

Status CommandRegistry::add_plain(std::string name,
                                  std::function<Answer(const CommandContext&)> handler) {
  // Wraps the handler in the common stored shape and drops the arguments, so whatever the page
  // sends along is ignored.
  return add_erased(std::move(name),
                    [handler = std::move(handler)](const CommandContext& context,
                                                   const CommandArguments&) -> Answer {
                      return handler(context);
                    });
}

bool CommandRegistry::dispatch(Shell& shell, const CommandCall& call,
                               const CommandResponder& reply) const {
  auto found = commands_.find(call.name);
  // No reply is sent on this path; past this point the function replies once and returns true.
  if (found == commands_.end()) return false;
  // Both objects refer to the call instead of owning it, so a command that starts a thread must
  // copy what it needs.
  CommandContext context(shell, call);
  CommandArguments arguments(call.name, call.arguments);
  // Declared outside the try block so that the replies below stay out of it: an exception from a
  // reply cannot lead to a second one. The empty error is replaced as soon as the command returns.
  Answer answer = make_error("");
  try {
    answer = found->second(context, arguments);
  } catch (const std::exception& error) {
    // Nothing a command does ends the process; the page sees the failure instead.
    std::fprintf(stderr, "命令 %s 异常：%s\n", call.name.c_str(), error.what());
    reply.reject("命令 " + call.name + " 执行失败：" + error.what());
    return true;
  }
  // A command marked by answers_json_text still takes the ordinary route when its answer is not a
  // string or is empty, as an empty text cannot be parsed as JSON.
  if (!answer) {
    reply.reject(answer.error());
  } else if (answer->is_string() && !answer->get_ref<const std::string&>().empty() &&
             json_text_commands_.contains(call.name)) {
    reply.resolve_json_text(std::move(answer->get_ref<std::string&>()));
  } else {
    reply.resolve(std::move(answer).value());
  }
  return true;
}

// The name is not checked, and the order relative to add does not matter. A mark on an
// unregistered name has no effect.
void CommandRegistry::answers_json_text(std::string name) { json_text_commands_.insert(std::move(name)); }

bool CommandRegistry::contains(std::string_view name) const {
  return commands_.find(name) != commands_.end();
}

// The names come in the map's sorted order, not in table order.
std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> names;
  for (const auto& [name, run] : commands_) names.push_back(name);
  return names;
}

CommandHandler make_command_handler(std::shared_ptr<const CommandRegistry> registry) {
  // The handler shares ownership of the registry, which therefore lives as long as the handler
  // does.
  return [registry](Shell& shell, const CommandCall& call, const CommandResponder& reply) {
    return registry->dispatch(shell, call, reply);
  };
}

CommandRegistry& command_registry() {
  static CommandRegistry* registry = new CommandRegistry();  // never destroyed
  return *registry;
}

bool dispatch_command(Shell& shell, const CommandCall& call, const CommandResponder& reply) {
  return command_registry().dispatch(shell, call, reply);
}

}  // namespace vaskel
