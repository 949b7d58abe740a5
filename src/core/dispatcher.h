// The command dispatcher: picks a command by its exact name, extracts what it needs from the
// call (the AppState, the calling window, the named arguments, in that order) and runs it.
// The first extraction that fails refuses the call and nothing of the command runs.
//
// Commands are registered before the shell runs, by the module that owns each command:
//   registry.add<SnoozeArgs>("snooze_plan",
//       [](const CommandContext& context, const CommandArguments& args) -> Result<SnoozeArgs> {
//         VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
//         VASKEL_ASSIGN_OR_RETURN(std::string id, args.text("id"));
//         return SnoozeArgs{state, id, args.optional_any("minutes")};
//       },
//       [](const CommandContext& context, SnoozeArgs args) -> Result<Json> { ... });
// Dispatch runs on the main thread; the registry is not changed once the shell runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "shell/shell.h"

namespace vaskel {

struct AppState;

// The named arguments of one call. Each reader refuses with the shell's texts: a required key
// that is absent gives missing_argument_text, a value of another kind wrong_argument_kind_text.
// Optional readers treat an absent key and null alike (none). Keys nobody reads are ignored.
class CommandArguments {
 public:
  CommandArguments(std::string_view command, const Json& arguments);

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // Any JSON number, as a 64-bit float.
  Result<double> number(std::string_view key) const;
  // JSON integers within the range; 3.0 and 3.5 are refused.
  Result<std::int32_t> int32(std::string_view key) const;
  Result<std::uint32_t> uint32(std::string_view key) const;
  Result<std::optional<std::int64_t>> optional_int64(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  // An array whose every element is a text.
  Result<std::vector<std::string>> texts(std::string_view key) const;
  Result<std::optional<std::vector<std::string>>> optional_texts(std::string_view key) const;
  // Any JSON value, null included; the key must be present.
  Result<Json> any(std::string_view key) const;
  // Any JSON value; absent reads as null.
  Json optional_any(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;
  Error wrong_kind(std::string_view key, std::string_view expected, const Json& value) const;

  std::string command_;
  const Json& arguments_;
};

// What a command may take from its call besides the arguments.
class CommandContext {
 public:
  CommandContext(Shell& shell, const CommandCall& call) : shell_(shell), call_(call) {}
  Shell& shell() const { return shell_; }
  // A copy of the application handle, for threads the command starts.
  ShellPtr handle() const { return shell_.handle(); }
  const std::string& command() const { return call_.name; }
  const std::optional<std::string>& window() const { return call_.window; }
  // Refused with missing_state_text before setup registered it.
  Result<std::shared_ptr<AppState>> app_state() const;
  // The calling window's label; refused with not_a_window_text when the caller is none.
  Result<std::string> calling_window() const;

 private:
  Shell& shell_;
  const CommandCall& call_;
};

class CommandRegistry {
 public:
  // A command's answer: resolved with the JSON value, or refused with the error text.
  using Answer = Result<Json>;
  template <typename Args>
  using Extract = std::function<Result<Args>(const CommandContext&, const CommandArguments&)>;
  template <typename Args>
  using Handler = std::function<Answer(const CommandContext&, Args)>;

  // Registers a command whose name is in the command table; an unknown or already registered
  // name is refused.
  template <typename Args>
  Status add(std::string name, Extract<Args> extract, Handler<Args> handler) {
    return add_erased(std::move(name),
                      [extract = std::move(extract), handler = std::move(handler)](
                          const CommandContext& context, const CommandArguments& arguments)
                          -> Answer {
                        VASKEL_ASSIGN_OR_RETURN(Args extracted, extract(context, arguments));
                        return handler(context, std::move(extracted));
                      });
  }
  // A command that reads nothing from its call.
  Status add_plain(std::string name, std::function<Answer(const CommandContext&)> handler);

  // The command `name` answers a JSON string that holds a JSON text ("list_plans"): the
  // shells send that text as the answer's value, unescaped, and the page runtime parses it
  // once. An empty text is answered as the empty string it is.
  void answers_json_text(std::string name);

  // False when no command has that exact name (the shell then refuses the call).
  bool dispatch(Shell& shell, const CommandCall& call, const CommandResponder& reply) const;
  bool contains(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  using Erased = std::function<Answer(const CommandContext&, const CommandArguments&)>;
  Status add_erased(std::string name, Erased run);

  std::map<std::string, Erased, std::less<>> commands_;
  std::set<std::string, std::less<>> json_text_commands_;
};

// The shell's command handler over a registry.
CommandHandler make_command_handler(std::shared_ptr<const CommandRegistry> registry);

// The process's registry: the modules register into it before the shell is built.
CommandRegistry& command_registry();
// The shell's command handler of the program: dispatch over the process's registry.
bool dispatch_command(Shell& shell, const CommandCall& call, const CommandResponder& reply);

}  // namespace vaskel
