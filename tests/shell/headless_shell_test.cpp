// The window shell's contract, driven through the headless backend: labels, close and exit
// gating, events only to loaded pages, the command channel, the state cache and its units,
// and the thread rules (posting in order, queries that never wait for the main thread).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "shell/headless/headless_shell.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Guards against a deadlock turning into a hung test; not a wait for the scheduler.
constexpr auto kDeadlockGuard = std::chrono::seconds(10);

// Builds a shell and starts it for one test. The test's own thread is not the shell's main thread,
// so work posted from the test needs wait_idle before its effect is checked.
struct Harness {
  explicit Harness(ShellConfig config = {}, HeadlessOptions options = {},
                   RunEventCallback on_run = {}) {
    auto built = HeadlessShell::build(std::move(config), options);
    EXPECT_TRUE(built.ok());
    shell = *built;
    shell->start(std::move(on_run));
  }
  // Locals are destroyed in reverse order, so whatever a callback captures by reference is
  // declared before the harness. Declared after it, that state would be gone before stop() runs.
  ~Harness() { shell->stop(); }
  std::shared_ptr<HeadlessShell> shell;
};

// The size is logical, so its pixel size depends on the monitor's scale: at scale 2.0 the window
// is 800 by 600 physical pixels.
WindowOptions window(std::string label) {
  WindowOptions options;
  options.label = std::move(label);
  options.page = "index.html";
  options.inner_size = {400, 300};
  return options;
}

// Calls build directly, because Harness expects the build to succeed and goes on to start the
// shell.
TEST(HeadlessShell, BuildSwitchFailsTheBuildWithItsText) {
  HeadlessOptions options;
  options.build_error = "no display";
  auto built = HeadlessShell::build(ShellConfig{}, options);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "no display");
}

// The flag is read right after construction without wait_idle, so setup must have finished by the
// time start() returns. It is atomic because the main thread writes it and the test thread reads
// it.
TEST(HeadlessShell, SetupRunsOnTheMainThreadBeforeAnyTask) {
  std::atomic<bool> on_main{false};
  ShellConfig config;
  config.setup = [&](Shell& shell) -> Status {
    on_main = shell.is_main_thread();
    return {};
  };
  Harness harness(std::move(config));
  EXPECT_TRUE(on_main.load());
  EXPECT_FALSE(harness.shell->is_main_thread());
}

// A label is reserved only as long as its window lives. The refused second creation must leave the
// first window in place, and once that one is destroyed the same label can be used again.
TEST(HeadlessShell, SecondWindowWithALabelInUseFailsUntilTheFirstIsGone) {
  Harness harness;
  auto& shell = *harness.shell;
  ASSERT_TRUE(shell.create_window(window("main")).ok());
  Status again = shell.create_window(window("main"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "窗口标签已被使用：main");
  EXPECT_THAT(shell.window_labels(), ElementsAre("main"));

  // The destruction is injected from outside the main thread, so the label counts as free only
  // after the queue has drained.
  shell.inject_destroyed("main");
  shell.wait_idle();
  EXPECT_FALSE(shell.has_window("main"));
  EXPECT_TRUE(shell.create_window(window("main")).ok());
}

// The injected failure applies to one creation. The repeat with the same label succeeds, which
// also shows that the failed attempt did not keep the label reserved.
TEST(HeadlessShell, CreationFailureLeavesNoWindowBehind) {
  Harness harness;
  harness.shell->fail_next_window("reminder", "web view refused");
  Status created = harness.shell->create_window(window("reminder"));
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "web view refused");
  EXPECT_FALSE(harness.shell->has_window("reminder"));
  EXPECT_TRUE(harness.shell->create_window(window("reminder")).ok());
}

// Operations report a missing window as false and queries as an empty optional, so a caller can
// tell "not visible" from "no such window". The empty log shows that the refused show was not
// carried out later.
TEST(HeadlessShell, OperationsOnAMissingWindowFailAndDoNothing) {
  Harness harness;
  auto& shell = *harness.shell;
  EXPECT_FALSE(shell.show("dayDrawer"));
  EXPECT_FALSE(shell.eval("dayDrawer", "x()"));
  EXPECT_FALSE(shell.is_visible("dayDrawer").has_value());
  EXPECT_FALSE(shell.outer_size("dayDrawer").has_value());
  shell.wait_idle();
  EXPECT_THAT(shell.log_lines("show"), IsEmpty());
}

// Both ways of closing, by the user and by the program, ask the callback first. Only main is
// refused, so it gets no destroyed event, while planEditor gets the request and then the
// destruction, in that order.
TEST(HeadlessShell, CloseRequestRefusedByTheCallbackKeepsTheWindow) {
  std::vector<std::string> seen;  // main thread only until wait_idle
  ShellConfig config;
  config.on_window_event = [&](Shell& shell, WindowEvent& event) {
    EXPECT_TRUE(shell.is_main_thread());
    if (event.kind == WindowEvent::Kind::kCloseRequested) {
      seen.push_back("close-requested " + event.label);
      if (event.label == "main") event.prevent_close();
    } else if (event.kind == WindowEvent::Kind::kDestroyed) {
      seen.push_back("destroyed " + event.label);
    }
  };
  Harness harness(std::move(config));
  auto& shell = *harness.shell;
  ASSERT_TRUE(shell.create_window(window("main")).ok());
  ASSERT_TRUE(shell.create_window(window("planEditor")).ok());

  shell.inject_close_request("main");  // the user's close command
  shell.wait_idle();
  // A true result means the request was taken, not that the window has gone; that is checked after
  // wait_idle.
  ASSERT_TRUE(shell.request_close("planEditor"));  // the program's close request
  shell.wait_idle();

  EXPECT_TRUE(shell.has_window("main"));
  EXPECT_FALSE(shell.has_window("planEditor"));
  EXPECT_THAT(seen, ElementsAre("close-requested main", "close-requested planEditor",
                                "destroyed planEditor"));
}

// The program's policy: a request without a code passes only while quitting.
struct ExitPolicy {
  // Atomic because the test thread sets it while the callback reads it on the main thread.
  std::atomic<bool> quitting{false};
  // The callback holds a pointer to this object, so the policy has to outlive the shell it is
  // given to.
  RunEventCallback callback() {
    return [this](Shell&, RunEvent& event) {
      if (event.kind != RunEvent::Kind::kExitRequested) return;
      // Tests whether a code is present, not its value: request_exit(0) must pass even though its
      // code is zero.
      if (event.exit_code || quitting) return;
      event.prevent_exit();
    };
  }
};

// Runs both outcomes on one shell. The refused request must leave it fully usable, with no exit
// code and the window still taking operations; the request with a code then ends the loop and
// takes the window with it.
TEST(HeadlessShell, ExitWithoutCodeIsRefusableAndExitWithCodeEndsTheLoop) {
  ExitPolicy policy;
  Harness harness(ShellConfig{}, HeadlessOptions{}, policy.callback());
  auto& shell = *harness.shell;
  ASSERT_TRUE(shell.create_window(window("main")).ok());

  shell.inject_exit_request();
  shell.wait_idle();
  EXPECT_FALSE(shell.exit_code().has_value());
  EXPECT_FALSE(shell.loop_ended());
  EXPECT_TRUE(shell.show("main"));

  EXPECT_TRUE(shell.request_exit(0));
  shell.wait_idle();
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_TRUE(shell.loop_ended());
  EXPECT_FALSE(shell.has_window("main"));
  // Nothing reaches a loop that has ended.
  EXPECT_FALSE(shell.run_on_main_thread([] {}));
  EXPECT_FALSE(shell.request_exit(0));
}

// The counterpart of the refusal: with the flag set, the same request passes. It carries no code
// of its own, and the shell then reports 0.
TEST(HeadlessShell, ExitWithoutCodePassesOnceQuitting) {
  ExitPolicy policy;
  Harness harness(ShellConfig{}, HeadlessOptions{}, policy.callback());
  // Set before the request is injected, since the callback reads the flag when the main thread
  // handles the request.
  policy.quitting = true;
  harness.shell->inject_exit_request();
  harness.shell->wait_idle();
  EXPECT_EQ(harness.shell->exit_code(), 0);
}

// Delivery needs an existing window whose page is ready. Here reminder exists but is left loading
// and dayDrawer was not created, so events sent to them are dropped, not held back for later.
TEST(HeadlessShell, EventsReachOnlyLoadedPagesOfTheirTarget) {
  Harness harness;
  auto& shell = *harness.shell;
  ASSERT_TRUE(shell.create_window(window("main")).ok());
  ASSERT_TRUE(shell.create_window(window("minibar")).ok());
  ASSERT_TRUE(shell.create_window(window("reminder")).ok());
  shell.finish_page_load("main");
  shell.finish_page_load("minibar");
  shell.wait_idle();

  shell.emit("data-changed");
  shell.emit_to("minibar", "minibar-data", Json{{"id", "a"}});
  shell.emit_to("reminder", "re-remind");   // page still loading
  shell.emit_to("dayDrawer", "drawer-shown");  // no such window
  shell.wait_idle();

  using Received = std::vector<std::pair<std::string, Json>>;
  // An event sent without a payload arrives as null, so the page always has a value to read.
  EXPECT_EQ(shell.page_events("main"), (Received{{"data-changed", nullptr}}));
  EXPECT_EQ(shell.page_events("minibar"),
            (Received{{"data-changed", nullptr}, {"minibar-data", Json{{"id", "a"}}}}));
  EXPECT_THAT(shell.page_events("reminder"), IsEmpty());
  // The log records each emit whether or not anyone received it, with "*" standing for all
  // windows. Actual delivery shows in the recipients of events().
  EXPECT_THAT(shell.log_lines("emit"),
              ElementsAre("emit * data-changed null", "emit minibar minibar-data {\"id\":\"a\"}",
                          "emit reminder re-remind null", "emit dayDrawer drawer-shown null"));
  auto events = shell.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_THAT(events[0].recipients, ElementsAre("main", "minibar"));
  EXPECT_THAT(events[3].recipients, IsEmpty());
}

// A page asks for its first data while still loading (before its images are in): the answer
// event must reach it, and a new load stops delivery until the new page speaks or finishes.
TEST(HeadlessShell, EventsReachAPageThatSentACommandWhileLoading) {
  // Of the three events only "after" arrives: "before" is sent while the page has been silent, and
  // "reloading" after a new load has withdrawn the readiness won by the command.
  Harness harness;
  auto& shell = *harness.shell;
  ASSERT_TRUE(shell.create_window(window("minibar")).ok());
  shell.inject_page_load("minibar", PageLoad::kStarted);
  shell.wait_idle();
  shell.emit_to("minibar", "minibar-data", Json{{"id", "before"}});
  (void)shell.invoke("minibar", "win_ready");  // unhandled here; the page has spoken all the same
  // No wait is needed before this: invoke returned the command's outcome, so the shell has already
  // seen the page speak.
  shell.emit_to("minibar", "minibar-data", Json{{"id", "after"}});
  shell.inject_page_load("minibar", PageLoad::kStarted);  // a reload
  shell.wait_idle();
  shell.emit_to("minibar", "minibar-data", Json{{"id", "reloading"}});
  shell.wait_idle();

  using Received = std::vector<std::pair<std::string, Json>>;
  EXPECT_EQ(shell.page_events("minibar"), (Received{{"minibar-data", Json{{"id", "after"}}}}));
}

// The hook is set per window in its options, unlike the window event callback, which belongs to
// the shell's config. It runs for a reload as well, so a hook that does its work on "started" must
// expect to be called again.
TEST(HeadlessShell, PageLoadHookSeesStartedAndFinishedAndANewLoadClearsTheLoadedFlag) {
  std::vector<std::string> loads;
  Harness harness;
  auto& shell = *harness.shell;
  WindowOptions options = window("reminder");
  options.on_page_load = [&](Shell& s, const std::string& label, PageLoad event) {
    EXPECT_TRUE(s.is_main_thread());
    loads.push_back(label + (event == PageLoad::kFinished ? " finished" : " started"));
  };
  ASSERT_TRUE(shell.create_window(std::move(options)).ok());
  shell.inject_page_load("reminder", PageLoad::kStarted);
  shell.inject_page_load("reminder", PageLoad::kFinished);
  shell.wait_idle();
  // The flag follows the latest load event: finished sets it, and a later started clears it until
  // that load finishes too.
  EXPECT_TRUE(shell.window_state("reminder")->page_loaded);
  shell.inject_page_load("reminder", PageLoad::kStarted);  // a reload
  shell.wait_idle();
  EXPECT_FALSE(shell.window_state("reminder")->page_loaded);
  EXPECT_THAT(loads, ElementsAre("reminder started", "reminder finished", "reminder started"));
}

// Covers the outcomes of a command: answered, rejected, claimed but left unanswered, unknown to
// the handler, and refused for a wrong key. The last two have their own error texts, each naming
// the command.
TEST(HeadlessShell, CommandChannelChecksTheKeyAndNamesUnhandledCommands) {
  ShellConfig config;
  // The return value says whether the command is known, not whether it succeeded. After false the
  // shell itself rejects the call with the not-found text.
  config.command_handler = [](Shell& shell, const CommandCall& call,
                              const CommandResponder& reply) {
    EXPECT_TRUE(shell.is_main_thread());
    if (call.name == "echo") {
      reply.resolve(Json{{"window", call.window ? Json(*call.window) : Json(nullptr)},
                         {"arguments", call.arguments}});
      return true;
    }
    // Claiming a command without replying does not hang the page: the call resolves to null once
    // the last copy of the responder is gone.
    if (call.name == "silent") return true;  // never answers
    if (call.name == "refuse") {
      reply.reject("不行");
      return true;
    }
    return false;
  };
  Harness harness(std::move(config));
  auto& shell = *harness.shell;

  auto from_main = shell.invoke("main", "echo", Json{{"x", 1}});
  ASSERT_TRUE(from_main.ok());
  EXPECT_EQ(*from_main, (Json{{"window", "main"}, {"arguments", {{"x", 1}}}}));
  // A call without a window reaches the handler with an empty window, and null arguments arrive as
  // an empty object, so handlers can look up keys without checking for null first.
  auto from_nowhere = shell.invoke(std::nullopt, "echo", nullptr);
  ASSERT_TRUE(from_nowhere.ok());
  EXPECT_EQ(*from_nowhere, (Json{{"window", nullptr}, {"arguments", Json::object()}}));

  EXPECT_EQ(shell.invoke("main", "silent").value(), Json(nullptr));
  EXPECT_EQ(shell.invoke("main", "refuse").error(), "不行");
  // Names are compared with their case, so "Echo" is not the known "echo".
  EXPECT_EQ(shell.invoke("main", "Echo").error(), command_not_found_text("Echo"));
  EXPECT_EQ(shell.invoke_with_key("main", "echo", Json::object(), "forged").error(),
            invalid_invoke_key_text("echo"));
}

// The page runtime's own commands: the shell answers them and the command handler never
// sees them. A move goes to the calling window; a listen notification names the page's
// window and event, and only with the right key.
TEST(HeadlessShell, RuntimeCommandsMoveTheCallingWindowAndReportListeningPages) {
  std::vector<std::string> handled;
  std::vector<std::pair<std::string, std::string>> listening;
  ShellConfig config;
  // Records whatever reaches the program's handler. The list has to stay empty at the end, which
  // shows that the shell kept the runtime commands to itself.
  config.command_handler = [&](Shell&, const CommandCall& call, const CommandResponder&) {
    handled.push_back(call.name);
    return false;
  };
  config.on_page_listen = [&](Shell& shell, const std::string& label, const std::string& event) {
    EXPECT_TRUE(shell.is_main_thread());
    listening.emplace_back(label, event);
  };
  Harness harness(std::move(config));
  auto& shell = *harness.shell;
  ASSERT_TRUE(shell.create_window(window("main")).ok());
  // Drops what creating the window may have logged, since the whole log is compared at the end.
  shell.clear_log();

  EXPECT_EQ(shell.invoke("main", "plugin:window|start_dragging", nullptr).value(), Json(nullptr));
  EXPECT_EQ(shell.invoke("main", "plugin:event|listen", {{"event", "save-failed"}}).value(), Json(nullptr));
  // Not from a living window, without an event name, or with a forged key: nothing is reported.
  EXPECT_EQ(shell.invoke("nowhere", "plugin:event|listen", {{"event", "x"}}).value(), Json(nullptr));
  EXPECT_EQ(shell.invoke(std::nullopt, "plugin:event|listen", {{"event", "save-failed"}}).value(), Json(nullptr));
  EXPECT_EQ(shell.invoke("main", "plugin:event|listen", {{"event", 3}}).value(), Json(nullptr));
  EXPECT_FALSE(shell.invoke_with_key("main", "plugin:event|listen", {{"event", "save-failed"}}, "forged").ok());
  EXPECT_FALSE(shell.invoke_with_key("main", "plugin:window|start_dragging", nullptr, "forged").ok());

  // Exactly one move: the call with the forged key must not have started a second one.
  EXPECT_THAT(shell.log(), ElementsAre("start_move main"));
  EXPECT_THAT(listening, ElementsAre(std::pair<std::string, std::string>{"main", "save-failed"}));
  EXPECT_THAT(handled, IsEmpty());
}

// Sizes and positions are given in logical units but cached in physical pixels. At scale 1.25 the
// window of 1280 by 820 becomes 1600 by 1025. Centring gives (2400 - 1600) / 2 = 400 and (1350 -
// 1025) / 2 = 162.5, kept as 162.
TEST(HeadlessShell, CacheKeepsLogicalSizesAsPhysicalPixelsAtTheWindowScale) {
  HeadlessOptions options;
  options.primary_monitor = Monitor{{0, 0}, {2400, 1350}, 1.25};
  Harness harness(ShellConfig{}, options);
  auto& shell = *harness.shell;
  WindowOptions main = window("main");
  main.inner_size = {1280, 820};
  ASSERT_TRUE(shell.create_window(main).ok());
  EXPECT_EQ(shell.inner_size("main"), (PhysicalSize{1600, 1025}));
  EXPECT_EQ(shell.scale_factor("main"), 1.25);
  // Centred on the primary monitor.
  EXPECT_EQ(shell.outer_position("main"), (PhysicalPoint{400, 162}));

  ASSERT_TRUE(shell.set_min_size("main", LogicalSize{1040, 660}));
  // The request would be 625 by 625 pixels, but the minimum of 1040 by 660 becomes 1300 by 825,
  // which is larger both ways and wins. The position scales alike: 100 and 40 become 125 and 50.
  ASSERT_TRUE(shell.set_size("main", {500, 500}));  // held at the minimum
  ASSERT_TRUE(shell.set_position("main", LogicalPoint{100, 40}));
  shell.wait_idle();
  EXPECT_EQ(shell.outer_size("main"), (PhysicalSize{1300, 825}));
  EXPECT_EQ(shell.outer_position("main"), (PhysicalPoint{125, 50}));
  EXPECT_EQ(shell.monitor_of("main"), options.primary_monitor);

  // Maximizing fills the monitor but must remember the earlier size, because unmaximize returns to
  // 1300 by 825 and not to the size at creation.
  ASSERT_TRUE(shell.maximize("main"));
  shell.wait_idle();
  EXPECT_EQ(shell.is_maximized("main"), true);
  EXPECT_EQ(shell.outer_size("main"), (PhysicalSize{2400, 1350}));
  ASSERT_TRUE(shell.unmaximize("main"));
  shell.wait_idle();
  EXPECT_EQ(shell.is_maximized("main"), false);
  EXPECT_EQ(shell.outer_size("main"), (PhysicalSize{1300, 825}));
}

// At scale 2.0 a physical 300 treated as logical would turn into 600, so the expected 300 shows
// that the point's type decides whether it is scaled.
TEST(HeadlessShell, ProgrammaticMoveReportsAMovedEventAndAPhysicalMoveIsNotScaled) {
  std::vector<PhysicalPoint> moves;
  ShellConfig config;
  config.on_window_event = [&](Shell&, WindowEvent& event) {
    if (event.kind == WindowEvent::Kind::kMoved) moves.push_back(event.position);
  };
  HeadlessOptions options;
  options.primary_monitor = Monitor{{0, 0}, {3840, 2160}, 2.0};
  Harness harness(std::move(config), options);
  auto& shell = *harness.shell;
  ASSERT_TRUE(shell.create_window(window("minibar")).ok());
  ASSERT_TRUE(shell.set_position("minibar", PhysicalPoint{300, 0}));
  // Repeats the current position, so it succeeds but reports no event. A program that moves a
  // window from its own moved handler relies on this to come to rest.
  ASSERT_TRUE(shell.set_position("minibar", PhysicalPoint{300, 0}));  // no move
  // Stands for a move made from outside the program: it raises the event and updates the cached
  // position as well.
  shell.inject_moved("minibar", {10, 20});
  shell.wait_idle();
  EXPECT_THAT(moves, ElementsAre(PhysicalPoint{300, 0}, PhysicalPoint{10, 20}));
  EXPECT_EQ(shell.outer_position("minibar"), (PhysicalPoint{10, 20}));
}

// Guards against a deadlock between the store lock and the main thread. One thread holds the store
// while the main thread waits for it; if a window call from a thread in the first one's place
// waited for the main thread, neither could go on.
TEST(HeadlessShell, WindowQueryAnswersWhileTheMainThreadIsBlockedOnTheStoreLock) {
  testing::HeadlessFixture fixture;
  auto& shell = *fixture.shell;
  ASSERT_TRUE(fixture.open_window("minibar").ok());
  // This thread holds the store, as the scheduler does while it refreshes the reminder bar.
  std::unique_lock held(fixture.store->mutex);
  // Makes sure that the main thread is already inside the blocking task before the queries start.
  // Without it they might run while the main thread is still free and prove nothing.
  std::promise<void> main_blocked;
  ASSERT_TRUE(shell.run_on_main_thread([&] {
    main_blocked.set_value();
    std::lock_guard wait_for_store(fixture.store->mutex);  // a command waiting for the store
  }));
  main_blocked.get_future().wait();

  // With the lock held: queries, operations and events must not wait for the main thread.
  auto answered = std::async(std::launch::async, [&] {
    bool visible = shell.is_visible("minibar").value_or(false);
    EXPECT_TRUE(shell.hide("minibar"));
    shell.emit_to("minibar", "minibar-data", nullptr);
    return visible;
  });
  // The time limit turns a call that waits for the main thread into a failure instead of an
  // endless wait.
  ASSERT_EQ(answered.wait_for(kDeadlockGuard), std::future_status::ready);
  EXPECT_TRUE(answered.get());
  // The query reads the cached state, which changes only when the main thread carries out the
  // operation, so a true result from hide does not yet mean hidden.
  EXPECT_EQ(shell.is_visible("minibar"), true);  // the hide waits in the queue
  // Lets the blocked task finish. The queued hide and event then run behind it, and the task is
  // done before the locals it refers to are destroyed.
  held.unlock();
  shell.wait_idle();
  EXPECT_EQ(shell.is_visible("minibar"), false);
  using Received = std::vector<std::pair<std::string, Json>>;
  EXPECT_EQ(shell.page_events("minibar"), (Received{{"minibar-data", nullptr}}));
}

// Uses the responder without a shell. The two blocks matter: a responder left unanswered replies
// when it is destroyed, so each answer must be in the list by the end of its block.
TEST(HeadlessShell, FirstAnswerOfACommandWinsAndAnUnansweredOneResolvesNull) {
  std::vector<std::string> answers;
  {
    CommandResponder reply([&](Result<Json> answer) {
      answers.push_back(answer ? dump_compact(*answer) : "error " + answer.error());
    });
    // Copies share one answer. The rejection through the copy uses it up, so the later resolve is
    // ignored and the original counts as answered too.
    CommandResponder copy = reply;
    copy.reject("first");
    reply.resolve(Json(1));
    EXPECT_TRUE(reply.answered());
  }
  {
    CommandResponder unanswered([&](Result<Json> answer) {
      answers.push_back(answer ? dump_compact(*answer) : "error " + answer.error());
    });
  }
  EXPECT_THAT(answers, ElementsAre("error first", "null"));
}

// Checks order within each thread only; how the threads interleave is left open. Events and
// scripts are posted in turn, so both sequences must come out counting up from 0 for every thread.
TEST(HeadlessShell, OperationsAndEventsFromSeveralThreadsArriveInEachThreadsOrder) {
  Harness harness;
  auto& shell = *harness.shell;
  ASSERT_TRUE(shell.create_window(window("main")).ok());
  shell.finish_page_load("main");
  shell.wait_idle();

  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&shell, t] {
      for (int i = 0; i < kEach; ++i) {
        shell.emit_to("main", "tick", Json{{"thread", t}, {"index", i}});
        EXPECT_TRUE(shell.eval("main", std::to_string(t) + ":" + std::to_string(i)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  shell.wait_idle();

  std::vector<int> next_event(kThreads, 0);
  auto received = shell.page_events("main");
  // All 4 * 200 = 800 events must have arrived; the order check below would not notice missing
  // ones at a thread's end.
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads * kEach));
  for (const auto& [name, payload] : received) {
    int t = payload["thread"].get<int>();
    // Holds the next index expected from this thread. A lost, repeated or swapped event makes the
    // comparison fail.
    EXPECT_EQ(payload["index"].get<int>(), next_event[t]++);
  }
  // Each thread's script follows its own event: one queue for both.
  std::vector<int> next_script(kThreads, 0);
  for (const std::string& line : shell.log()) {
    if (line.rfind("eval main ", 0) != 0) continue;
    // Skips the 10 characters of "eval main ". A rest of "2:17" is then script 17 of thread 2.
    std::string body = line.substr(10);
    int t = std::stoi(body.substr(0, body.find(':')));
    EXPECT_EQ(std::stoi(body.substr(body.find(':') + 1)), next_script[t]++);
  }
  // Needed because the loop above passes on an empty log; only the final counts show that every
  // script ran.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next_script[t], kEach);
}

// Four threads compete for one label. Checking for the label and reserving it must be one step, or
// two of them could both succeed. The window is looked up without wait_idle, because create_window
// must not return before its outcome is settled.
TEST(HeadlessShell, WindowCreatedFromAnotherThreadExistsWhenTheCallReturns) {
  Harness harness;
  auto& shell = *harness.shell;
  std::vector<std::future<Status>> results;
  for (int i = 0; i < 4; ++i) {
    // The explicit policy forces real threads. A deferred call would not start by itself, and
    // wait_for would report it as deferred instead of ready.
    results.push_back(std::async(std::launch::async, [&shell] {
      return shell.create_window(window("dayDrawer"));
    }));
  }
  int created = 0;
  for (auto& result : results) {
    ASSERT_EQ(result.wait_for(kDeadlockGuard), std::future_status::ready);
    if (result.get().ok()) ++created;
  }
  EXPECT_EQ(created, 1);  // exactly one wins the label
  EXPECT_TRUE(shell.has_window("dayDrawer"));
}

// On the main thread an operation is carried out within the call, so the query in the same task
// already sees the hidden window. From another thread the same hide would wait in the queue.
TEST(HeadlessShell, OperationsFromTheMainThreadRunAtOnce) {
  Harness harness;
  auto& shell = *harness.shell;
  ASSERT_TRUE(shell.create_window(window("main")).ok());
  std::promise<std::optional<bool>> seen;
  shell.run_on_main_thread([&] {
    shell.hide("main");
    seen.set_value(shell.is_visible("main"));
  });
  // Waiting on the future is enough here. An empty optional would not equal false, so the window
  // must also still exist.
  EXPECT_EQ(seen.get_future().get(), false);
}

// The menu can be replaced while the callbacks given at creation stay in force: the click injected
// after the replacement still reaches on_menu.
TEST(HeadlessShell, TrayMenuIsReplaceableAndItsCallbacksRunOnTheMainThread) {
  std::vector<std::string> clicks;
  Harness harness;
  auto& shell = *harness.shell;
  TrayOptions tray;
  tray.id = "tray";
  tray.tooltip = "Vaskel - 工作计划提醒";
  tray.menu = {TrayMenuItem::item("open", "打开主界面"), TrayMenuItem::separator(),
               TrayMenuItem::check("autostart", "开机自动运行", false)};
  tray.on_menu = [&](Shell& s, const std::string& id) {
    EXPECT_TRUE(s.is_main_thread());
    clicks.push_back("menu " + id);
  };
  tray.on_icon = [&](Shell&, TrayIconEvent event) {
    if (event == TrayIconEvent::kDoubleClick) clicks.push_back("double");
  };
  ASSERT_TRUE(shell.create_tray(tray).ok());
  // The id is already taken, so a second tray with it is refused.
  EXPECT_FALSE(shell.create_tray(tray).ok());
  // Replaces the whole menu instead of merging by id: three entries become one, now checked.
  ASSERT_TRUE(shell.set_tray_menu("tray", {TrayMenuItem::check("autostart", "开机自动运行", true)}));
  EXPECT_FALSE(shell.set_tray_menu("other", {}));
  // This id is in neither menu. The injection hands it straight to the callback, so the test
  // depends on the callback alone.
  shell.inject_tray_menu("tray", "quit");
  shell.inject_tray_icon("tray", TrayIconEvent::kDoubleClick);
  shell.wait_idle();
  EXPECT_THAT(clicks, ElementsAre("menu quit", "double"));
  auto menu = shell.tray_menu("tray");
  ASSERT_TRUE(menu.has_value());
  ASSERT_EQ(menu->size(), 1u);
  EXPECT_TRUE((*menu)[0].checked);
}

TEST(HeadlessShell, ScriptedDialogsLaunchAtLoginAndDefaultHandler) {
  Harness harness;
  auto& shell = *harness.shell;
  // Answers are used up in the order queued, whichever kind of dialog asks: the save dialog takes
  // the path and the first open dialog takes the error.
  shell.queue_dialog_answer(std::optional<std::filesystem::path>("/tmp/out.json"));
  shell.queue_dialog_answer(make_error("dialog broke"));
  FileDialogOptions save{"导出 JSON（原生备份）", {{"JSON 文件", {"json"}}}, "/home", "a.json"};
  EXPECT_EQ(shell.save_file_dialog(save).value(), std::filesystem::path("/tmp/out.json"));
  EXPECT_EQ(shell.open_file_dialog(save).error(), "dialog broke");
  EXPECT_FALSE(shell.open_file_dialog(save).value().has_value());  // nothing queued: cancelled
  ASSERT_EQ(shell.dialogs().size(), 3u);
  EXPECT_EQ(shell.dialogs()[0].options.proposed_name, "a.json");

  EXPECT_TRUE(shell.set_launch_at_login(true).ok());
  EXPECT_TRUE(shell.is_launch_at_login_enabled().value());
  // The injected error makes the change fail and leaves the setting as it was, so it is still on
  // afterwards.
  shell.set_launch_at_login_error("permission denied");
  EXPECT_EQ(shell.set_launch_at_login(false).error(), "permission denied");
  EXPECT_TRUE(shell.launch_at_login_state());

  EXPECT_TRUE(shell.open_with_default_handler("/tmp/report.html").ok());
  // Attempts are logged even when they fail or are cancelled, hence "autostart off" despite the
  // error. Asking whether launch at login is enabled leaves no line.
  EXPECT_THAT(shell.log(), ElementsAre("dialog_save 导出 JSON（原生备份）",
                                       "dialog_open 导出 JSON（原生备份）",
                                       "dialog_open 导出 JSON（原生备份）", "autostart on",
                                       "autostart off", "open /tmp/report.html"));
}

// Objects are looked up by type, so one type has one slot. A second object is refused rather than
// swapped in, which keeps what earlier callers fetched valid. A type without an object gives null.
TEST(HeadlessShell, StateRegistryKeepsTheFirstObjectOfAType) {
  Harness harness;
  auto first = std::make_shared<int>(1);
  EXPECT_TRUE(harness.shell->manage(first));
  EXPECT_FALSE(harness.shell->manage(std::make_shared<int>(2)));
  // Compares pointers, not values, so it must be the very object handed in first.
  EXPECT_EQ(harness.shell->state<int>(), first);
  EXPECT_EQ(harness.shell->state<double>(), nullptr);
}

// Time moves only through advance_ms, which lets the test check both sides of the delay: still
// hidden at 189 ms, visible at 190 ms. No wait_idle follows, so advance_ms itself must see the
// step and the work it posts through.
TEST(HeadlessFixture, DelayedStepRunsWhenTheTestAdvancesTimeAndNotBefore) {
  testing::HeadlessFixture fixture;
  ASSERT_TRUE(fixture.open_window("main").ok());
  ASSERT_TRUE(fixture.shell->hide("main"));
  ShellPtr handle = fixture.shell;
  std::int64_t started = fixture.clock.monotonic_ms();
  // Starts at -1 so that a step that did not run cannot pass for one that fired on time.
  std::atomic<std::int64_t> fired_at{-1};
  // A delayed step that hands its window work to the main thread, as "show main 190 ms later".
  fixture.shell->run_after(190, [handle, &fired_at, &fixture] {
    fired_at = fixture.clock.monotonic_ms();
    // The inner task gets its own copy of the handle, because it may run after the step that
    // posted it has been destroyed.
    handle->run_on_main_thread([handle] { handle->show("main"); });
  });
  fixture.advance_ms(189);
  EXPECT_EQ(fixture.shell->is_visible("main"), false);
  fixture.advance_ms(1);
  EXPECT_EQ(fixture.shell->is_visible("main"), true);
  // Measured from the clock's reading at the start, so the check does not depend on where the test
  // clock begins.
  EXPECT_EQ(fired_at.load() - started, 190);
}

}  // namespace
}  // namespace vaskel
