// The dispatcher: selection by exact name, argument extraction in order with the shell's
// refusal texts, nothing run on a refusal, null answers, and the command table itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "core/app_state.h"
#include "core/command_table.h"
#include "core/dispatcher.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::HeadlessFixture;

// Test commands with the argument kinds of the real ones; each records that its body ran.
struct Registry {
  // Shared, because the fixture is given the same registry through its options.
  std::shared_ptr<CommandRegistry> registry = std::make_shared<CommandRegistry>();
  // Bodies append to this list when they run, so an empty list after a refusal proves that no body
  // was reached.
  std::shared_ptr<std::vector<std::string>> ran = std::make_shared<std::vector<std::string>>();

  Registry() {
    // The bodies capture this local copy by value. Naming the member in a lambda would capture
    // `this` instead and tie the stored commands to the lifetime of this object.
    auto ran_log = ran;
    // `minutes` stays raw JSON: a value of any kind is accepted, null included, but the key must
    // be there.
    struct SnoozeArgs {
      std::shared_ptr<AppState> state;
      std::string id;
      Json minutes;
    };
    // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and cannot be
    // used in a constructor. A failed registration is reported and the rest still go on.
    EXPECT_TRUE(registry
                    ->add<SnoozeArgs>(
                        "snooze_plan",
                        [](const CommandContext& context,
                           const CommandArguments& args) -> Result<SnoozeArgs> {
                          // Each step returns at its first error, so the order of these reads
                          // decides which problem the caller hears about: the state, then `id`,
                          // then `minutes`. Swapping two reads would change the refusal of a call
                          // that has both wrong.
                          auto state = context.app_state();
                          if (!state) return std::move(state).take_error();
                          auto id = args.text("id");
                          if (!id) return std::move(id).take_error();
                          auto minutes = args.any("minutes");
                          if (!minutes) return std::move(minutes).take_error();
                          return SnoozeArgs{*state, *id, *minutes};
                        },
                        [ran_log](const CommandContext&, SnoozeArgs args) -> Result<Json> {
                          ran_log->push_back("snooze_plan");
                          // Echoes the extracted values, so the table can see that they arrived
                          // unchanged and that an extra key was ignored.
                          return Json{{"id", args.id}, {"minutes", args.minutes}};
                        })
                    .ok());
    // The two widths differ on purpose. A year of -5 is accepted and 3000000000 is refused, being
    // above 2147483647; a month of 4294967295 is accepted and -1 is refused. Whether a month lies
    // in 1 to 12 is not checked at this level.
    struct MonthArgs {
      std::int32_t year;
      std::uint32_t month;
    };
    EXPECT_TRUE(registry
                    ->add<MonthArgs>(
                        "get_monthly_report",
                        [](const CommandContext&, const CommandArguments& args)
                            -> Result<MonthArgs> {
                          // Read before `month`, so a call with no arguments is refused for
                          // `year`.
                          auto year = args.int32("year");
                          if (!year) return std::move(year).take_error();
                          auto month = args.uint32("month");
                          if (!month) return std::move(month).take_error();
                          return MonthArgs{*year, *month};
                        },
                        [ran_log](const CommandContext&, MonthArgs args) -> Result<Json> {
                          ran_log->push_back("get_monthly_report");
                          return Json{{"year", args.year}, {"month", args.month}};
                        })
                    .ok());
    EXPECT_TRUE(registry
                    ->add<std::vector<std::string>>(
                        "reorder_tags",
                        [](const CommandContext&, const CommandArguments& args) {
                          // One wrong element refuses the whole array, and the refusal counts from
                          // 0: in ["工作", 3] the number is item 1. An empty array is accepted.
                          return args.texts("order");
                        },
                        [ran_log](const CommandContext&, std::vector<std::string> order)
                            -> Result<Json> {
                          ran_log->push_back("reorder_tags");
                          return Json(order);
                        })
                    .ok());
    struct TagArgs {
      std::string name;
      std::optional<std::string> color;
    };
    EXPECT_TRUE(registry
                    ->add<TagArgs>(
                        "save_tag",
                        [](const CommandContext&, const CommandArguments& args)
                            -> Result<TagArgs> {
                          auto name = args.text("name");
                          if (!name) return std::move(name).take_error();
                          // Two layers: the Result says whether the value was acceptable, the
                          // optional inside it whether there was one. A missing key and an
                          // explicit null both pass with an empty optional; the number 5 fails the
                          // Result.
                          auto color = args.optional_text("color");
                          if (!color) return std::move(color).take_error();
                          return TagArgs{*name, *color};
                        },
                        [ran_log](const CommandContext&, TagArgs args) -> Result<Json> {
                          ran_log->push_back("save_tag");
                          // An absent colour is answered as null, so leaving the key out and
                          // sending null give the same answer.
                          return Json{{"name", args.name},
                                      {"color", args.color ? Json(*args.color) : Json(nullptr)}};
                        })
                    .ok());
    struct DrawerArgs {
      std::string date;
      std::optional<bool> pet;
    };
    EXPECT_TRUE(registry
                    ->add<DrawerArgs>(
                        "open_day_drawer",
                        [](const CommandContext&, const CommandArguments& args)
                            -> Result<DrawerArgs> {
                          auto date = args.text("date");
                          if (!date) return std::move(date).take_error();
                          // As with the colour, missing and null are both accepted, but the text
                          // "yes" is not taken for a boolean.
                          auto pet = args.optional_boolean("pet");
                          if (!pet) return std::move(pet).take_error();
                          return DrawerArgs{*date, *pet};
                        },
                        [ran_log](const CommandContext&, DrawerArgs args) -> Result<Json> {
                          // Recorded before the check below, so a call that fails in the body
                          // still counts as having run. That is what sets it apart from a refusal
                          // during extraction.
                          ran_log->push_back("open_day_drawer");
                          if (args.date == "fail") return make_error("主窗口不存在");
                          return Json(nullptr);
                        })
                    .ok());
    EXPECT_TRUE(registry
                    ->add<std::string>(
                        "win_show_self",
                        [](const CommandContext& context, const CommandArguments&) {
                          // Extraction itself refuses a call that comes from no window, so the
                          // body can rely on having a label.
                          return context.calling_window();
                        },
                        [ran_log](const CommandContext&, std::string label) -> Result<Json> {
                          // Includes the label, so the record shows which window was taken as the
                          // caller.
                          ran_log->push_back("win_show_self " + label);
                          return Json(nullptr);
                        })
                    .ok());
    // Registered without an extraction step, so it can be called with no window and no arguments.
    EXPECT_TRUE(registry
                    ->add_plain("close_day_drawer",
                                [ran_log](const CommandContext&) -> Result<Json> {
                                  ran_log->push_back("close_day_drawer");
                                  return Json(nullptr);
                                })
                    .ok());
  }
};

// One call and its expected outcome. In `answer`, an empty optional means a refusal, whereas one
// holding Json(nullptr) means that the call succeeds and answers null.
struct Case {
  std::string name;
  std::optional<std::string> window;
  Json arguments;
  // Either the answer or the exact refusal text.
  std::optional<Json> answer;
  // Compared only when `answer` is empty; accepted rows leave it as an empty text.
  std::string refusal;
};

TEST(Dispatcher, SelectsByExactNameAndRefusesTheFirstFailingExtraction) {
  Registry commands;
  HeadlessFixture fixture({.registry = commands.registry});
  // The near misses are the point. A capital letter or a trailing space makes a name unknown. A
  // month of 3.0 is refused although it is whole, because it is a floating-point number in the
  // JSON; the integer 3 would pass.
  const std::vector<Case> cases = {
      // Selection.
      {"List_plans", "main", Json::object(), {}, command_not_found_text("List_plans")},
      {"close_day_drawer ", "main", Json::object(), {}, command_not_found_text("close_day_drawer ")},
      {"no_such_command", "main", Json::object(), {}, command_not_found_text("no_such_command")},
      // Missing keys: the first one read is named.
      {"snooze_plan", "main", Json{{"minutes", 5}}, {}, missing_argument_text("snooze_plan", "id")},
      {"snooze_plan", "main", Json{{"id", "p1"}}, {}, missing_argument_text("snooze_plan", "minutes")},
      {"get_monthly_report", "main", Json::object(), {},
       missing_argument_text("get_monthly_report", "year")},
      // Wrong kinds.
      {"snooze_plan", "main", Json{{"id", 17}, {"minutes", 5}}, {},
       wrong_argument_kind_text("snooze_plan", "id", "应为文本，实际为数字 17")},
      {"get_monthly_report", "main", Json{{"year", 2025.5}, {"month", 3}}, {},
       wrong_argument_kind_text("get_monthly_report", "year",
                                "应为 32 位有符号整数，实际为数字 2025.5")},
      {"get_monthly_report", "main", Json{{"year", 2025}, {"month", 3.0}}, {},
       wrong_argument_kind_text("get_monthly_report", "month",
                                "应为 32 位无符号整数，实际为数字 3.0")},
      {"get_monthly_report", "main", Json{{"year", 2025}, {"month", -1}}, {},
       wrong_argument_kind_text("get_monthly_report", "month",
                                "应为 32 位无符号整数，实际为数字 -1")},
      {"get_monthly_report", "main", Json{{"year", 3000000000LL}, {"month", 1}}, {},
       wrong_argument_kind_text("get_monthly_report", "year",
                                "应为 32 位有符号整数，实际为数字 3000000000")},
      {"reorder_tags", "main", Json{{"order", {"工作", 3}}}, {},
       wrong_argument_kind_text("reorder_tags", "order", "应为文本数组，第 1 项为数字 3")},
      {"reorder_tags", "main", Json{{"order", "工作"}}, {},
       wrong_argument_kind_text("reorder_tags", "order", "应为文本数组，实际为文本")},
      {"open_day_drawer", "main", Json{{"date", "2025-06-15"}, {"pet", "yes"}}, {},
       wrong_argument_kind_text("open_day_drawer", "pet", "应为布尔值，实际为文本")},
      {"save_tag", "main", Json{{"name", "会议"}, {"color", 5}}, {},
       wrong_argument_kind_text("save_tag", "color", "应为文本，实际为数字 5")},
      // The calling window.
      {"win_show_self", std::nullopt, Json::object(), {}, not_a_window_text("win_show_self")},
      // Accepted calls.
      {"snooze_plan", "main", Json{{"id", "p1"}, {"minutes", nullptr}, {"extra", true}},
       Json{{"id", "p1"}, {"minutes", nullptr}}, ""},
      {"get_monthly_report", "main", Json{{"year", -5}, {"month", 4294967295LL}},
       Json{{"year", -5}, {"month", 4294967295LL}}, ""},
      {"reorder_tags", "main", Json{{"order", Json::array()}}, Json::array(), ""},
      {"save_tag", "main", Json{{"name", "会议"}}, Json{{"name", "会议"}, {"color", nullptr}}, ""},
      {"save_tag", "main", Json{{"name", "会议"}, {"color", nullptr}},
       Json{{"name", "会议"}, {"color", nullptr}}, ""},
      {"open_day_drawer", "main", Json{{"date", "2025-06-15"}, {"pet", nullptr}}, Json(nullptr), ""},
      {"open_day_drawer", "main", Json{{"date", "fail"}}, {}, "主窗口不存在"},  // the body's own
      {"win_show_self", "planEditor", Json::object(), Json(nullptr), ""},
      {"close_day_drawer", std::nullopt, Json::object(), Json(nullptr), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.arguments.dump());
    // One registry and one fixture serve the whole table, so the record has to be emptied before
    // each row.
    commands.ran->clear();
    Result<Json> answer = fixture.shell->invoke(c.window, c.name, c.arguments);
    if (c.answer) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(*answer, *c.answer);
      // Exactly one entry: the body ran, and it ran once.
      EXPECT_EQ(commands.ran->size(), 1u);
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), c.refusal);
      // A refusal of the dispatcher runs nothing; only the body's own failure ran it.
      if (c.name != "open_day_drawer" || c.arguments.value("date", "") != "fail") {
        // The date is looked up only for open_day_drawer, because || stops at the first true
        // operand. The one row left out is the one whose body fails after recording itself.
        EXPECT_THAT(*commands.ran, IsEmpty());
      }
    }
  }
}

TEST(Dispatcher, RefusalTextsNameTheCommandTheKeyAndTheMismatch) {
  // The table above builds its expected texts with these same functions and would follow any
  // change in them. The literals here are what hold the wording fixed.
  EXPECT_EQ(command_not_found_text("List_plans"), "命令 List_plans 不存在");
  EXPECT_EQ(missing_argument_text("update_plan", "patch"), "命令 update_plan 缺少参数 patch");
  EXPECT_EQ(wrong_argument_kind_text("snooze_plan", "id", "应为文本，实际为数字 3"),
            "参数 id 类型错误（命令 snooze_plan）：应为文本，实际为数字 3");
}

TEST(Dispatcher, CommandNeedingTheStateIsRefusedBeforeSetupRegisteredIt) {
  Registry commands;
  HeadlessFixture fixture({.registry = commands.registry, .register_app_state = false});
  // The arguments are valid, so the refusal can only come from the missing state, which this
  // command asks for first.
  Result<Json> answer =
      fixture.shell->invoke("main", "snooze_plan", Json{{"id", "p1"}, {"minutes", 5}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), missing_state_text("snooze_plan", "AppState"));
  EXPECT_THAT(*commands.ran, IsEmpty());
}

TEST(Dispatcher, BodyThatThrowsIsRefusedAndTheLoopGoesOn) {
  auto registry = std::make_shared<CommandRegistry>();
  ASSERT_TRUE(registry
                  ->add_plain("app_info",
                              [](const CommandContext&) -> Result<Json> {
                                // The exception must not leave the dispatcher; it becomes a
                                // refusal with the command's name and the exception's message.
                                throw std::runtime_error("boom");
                              })
                  .ok());
  ASSERT_TRUE(registry
                  ->add_plain("list_tags",
                              [](const CommandContext&) -> Result<Json> { return Json(1); })
                  .ok());
  HeadlessFixture fixture({.registry = registry});
  EXPECT_EQ(fixture.shell->invoke("main", "app_info").error(), "命令 app_info 执行失败：boom");
  // The same shell answers the next command, so the throw has left nothing blocked.
  EXPECT_EQ(fixture.shell->invoke("main", "list_tags").value(), Json(1));
}

// An answer that is already a JSON text reaches a shell's text sink as it stands; a string of
// another command, an empty text, and a responder without a text sink get the JSON string.
TEST(Dispatcher, AJsonTextAnswerReachesTheTextSinkUnescaped) {
  auto registry = std::make_shared<CommandRegistry>();
  // Shared so that the test can change the answer later; the command reads it anew on each call.
  // In the raw string, \" and \n are the two-character escapes of JSON, which encoding the text a
  // second time would visibly alter.
  auto text = std::make_shared<std::string>(R"([{"title":"周会 \"甲\"\n"}])");
  ASSERT_TRUE(registry->add_plain("list_plans", [text](const CommandContext&) -> Result<Json> { return Json(*text); }).ok());
  // The answer looks like JSON text, but this command is not marked as giving any, so it has to
  // arrive as an ordinary string.
  ASSERT_TRUE(registry->add_plain("list_tags", [](const CommandContext&) -> Result<Json> { return Json("[1]"); }).ok());
  // The mark belongs to the command's name and is the only difference in treatment between the
  // two.
  registry->answers_json_text("list_plans");
  HeadlessFixture fixture({.registry = registry});

  std::vector<std::string> got;
  // Goes to the registry directly instead of through the shell's invoke, because the test must
  // supply its own responder, with or without a text sink.
  auto call = [&](std::string name, bool text_sink) {
    // The prefixes tell the two routes apart. The value route is dumped, which puts the string in
    // quotes and escapes it; the text route is stored as received.
    CommandResponder reply([&](Result<Json> answer) { got.push_back("value " + dump_compact(*answer)); },
                           text_sink ? CommandResponder::TextSink([&](std::string json) { got.push_back("text " + json); })
                                     : nullptr);
    EXPECT_TRUE(registry->dispatch(*fixture.shell, CommandCall{std::move(name), Json::object(), "main"}, reply));
  };
  // Copied now, as the shared text is emptied before the last call.
  const std::string first = *text;
  call("list_plans", true);
  call("list_tags", true);
  call("list_plans", false);
  *text = "";
  // An empty text is not a JSON document, so even a marked command with a text sink available
  // falls back to the value route and delivers "".
  call("list_plans", true);
  EXPECT_THAT(got, ElementsAre("text " + first, "value \"[1]\"", "value " + dump_compact(Json(first)), "value \"\""));
}

TEST(CommandRegistry, AcceptsOnlyTableNamesAndEachOnce) {
  CommandRegistry registry;
  auto answer_null = [](const CommandContext&) -> Result<Json> { return Json(nullptr); };
  EXPECT_TRUE(registry.add_plain("list_plans", answer_null).ok());
  // The name is valid but taken, so this gets a different message from a name that is not in the
  // table.
  Status twice = registry.add_plain("list_plans", answer_null);
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "命令已注册：list_plans");
  // Other spellings of a listed command are refused: neither camel case nor capitals are mapped to
  // the snake-case name.
  EXPECT_EQ(registry.add_plain("listPlans", answer_null).error(), "命令不在命令表中：listPlans");
  EXPECT_EQ(registry.add_plain("LIST_PLANS", answer_null).error(),
            "命令不在命令表中：LIST_PLANS");
  // The refused attempts have left no trace among the names.
  EXPECT_THAT(registry.names(), ElementsAre("list_plans"));
}

TEST(CommandTable, HoldsTheFiftyNineDistinctSnakeCaseNames) {
  auto table = command_table();
  // Asserted, not merely expected, because the checks below index entries 52 and 53.
  ASSERT_EQ(table.size(), 59u);
  std::set<std::string_view> names;
  for (const CommandInfo& command : table) {
    // insert() reports false in `second` for a name already present, so a duplicate fails here and
    // is named in the message.
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
    for (char c : command.name) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << command.name;
    }
    EXPECT_FALSE(command.bridge_method.empty());
  }
  // Only the Excel export's method invokes two commands.
  EXPECT_EQ(table[52].name, "excel_pick_save");
  EXPECT_EQ(table[53].name, "write_file_b64");
  // The entries are found by position, so inserting a command before them means adjusting these
  // indices as well as the count.
  EXPECT_EQ(table[52].bridge_method, table[53].bridge_method);
  // The lookup is as strict as the dispatcher's choice of command: a capital letter makes the name
  // unknown, and an empty name is simply not in the table.
  EXPECT_TRUE(is_table_command("open_backup_dir"));
  EXPECT_FALSE(is_table_command("Open_backup_dir"));
  EXPECT_FALSE(is_table_command(""));
}

}  // namespace
}  // namespace vaskel
