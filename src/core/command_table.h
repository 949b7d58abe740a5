// THE table of the commands that the pages may invoke, with the bridge method that invokes
// each. A command is dispatched only when its name is here and a handler is registered.
#pragma once

#include <span>
#include <string_view>

namespace vaskel {

struct CommandInfo {
  std::string_view name;           // "add_plan"
  std::string_view bridge_method;  // "addPlan" (window.api)
};

inline constexpr std::size_t kCommandCount = 59;

// All commands, in table order.
std::span<const CommandInfo> command_table();
// Exact, case-sensitive lookup.
bool is_table_command(std::string_view name);

}  // namespace vaskel
