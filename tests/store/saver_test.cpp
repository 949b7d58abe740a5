#include "store/saver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <mutex>
#include <random>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/file_system.h"
#include "store/data_folder.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::TempDataHome;

constexpr auto kLongWait = 10s;  // bound for waits that succeed at once when the code is right

// The gathering wait, released by hand: records each requested pause and blocks in it until
// the test lets one pass go; its time moves only by the pauses it was asked for.
class GateClock final : public SaverClock {
 public:
  std::int64_t now_ms() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void sleep_ms(std::int64_t milliseconds) override {
    std::unique_lock<std::mutex> lock(mutex_);
    requested_.push_back(milliseconds);
    const int pass = static_cast<int>(requested_.size());
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ >= pass; });
    now_ += milliseconds;
  }
  // Waits until the saver sits in pass number `pass` (counted from 1).
  bool wait_for_pass(int pass) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kLongWait,
                             [&] { return static_cast<int>(requested_.size()) >= pass; });
  }
  void release_one() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  std::vector<std::int64_t> requested() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int64_t> requested_;  // guarded by mutex_
  int released_ = 0;                     // guarded by mutex_
  std::int64_t now_ = 0;                 // guarded by mutex_
};

class SaverTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_write_paused_for_testing(); }
  void TearDown() override { clear_write_paused_for_testing(); }

  // Replaces the plans and marks both files dirty, as a plan writer does.
  void change_plans(const char* json_array) {
    std::lock_guard lock(guarded_->mutex);
    guarded_->store.plans = Json::parse(json_array).get<std::vector<Json>>();
    reindex_plans(guarded_->store);
    guarded_->store.plans_dirty = true;
    guarded_->store.archive_dirty = true;
  }
  Store& store() { return guarded_->store; }
  // Starts `saver` on one plan titled "a" and holds its write of plans.json at the fsync; false
  // when the write never got there.
  bool start_write_held_at_fsync(Saver& saver) {
    saver.start(guarded_, clock_);
    change_plans(R"([{"id": "1", "title": "a"}])");
    store().archive_dirty = false;
    files_.hold(FileStep::kFsync);
    {
      std::lock_guard lock(guarded_->mutex);
      saver.request_save(store());
    }
    return files_.wait_until_held(kLongWait);
  }
  // The edit of the tests below that change the plan during a held write; the lock is held.
  void retitle_first_plan_b() {
    store().plans[0]["title"] = "b";
    plan_changed(store(), store().plans[0]);
  }
  int plan_writes() { return files_.renames_onto(home_ / "plans.json"); }
  int archive_writes() { return files_.renames_onto(home_ / "plans-archive.json"); }

  // Runs the loop on its own thread, as the saver does, over a channel filled beforehand.
  std::thread run_loop(SaveReceiver receiver) {
    return std::thread([receiver = std::move(receiver), store = guarded_, clock = clock_]() mutable {
      plan_flush_loop(std::move(receiver), std::move(store), std::move(clock));
    });
  }

  TempDataHome home_;
  FaultInjectingFileSystem files_;
  ScopedFileSystem installed_{files_};
  StorePtr guarded_ = std::make_shared<GuardedStore>();
  std::shared_ptr<GateClock> clock_ = std::make_shared<GateClock>();
};

TEST_F(SaverTest, FlushSplitsOnStatusExactlyDone) {
  change_plans(R"([{"id": "1", "status": "done"}, {"id": "2", "status": "Done"}, 7])");
  flush_store(store());
  EXPECT_EQ(read_file(home_ / "plans.json"),
            R"({"plans":[{"id":"2","status":"Done"},7],"version":1})");
  EXPECT_EQ(read_file(home_ / "plans-archive.json"),
            R"({"plans":[{"id":"1","status":"done"}],"version":1})");
  EXPECT_FALSE(store().plans_dirty);
  EXPECT_FALSE(store().archive_dirty);
  EXPECT_EQ(plans_list_text(store()), dump_compact(Json(store().plans)));
  EXPECT_FALSE(fs::exists(home_ / "plans.json.tmp"));
}

TEST_F(SaverTest, FlushWritesOnlyDirtyFiles) {
  struct Row {
    bool plans_dirty, archive_dirty;
    int plan_writes, archive_writes;
  };
  int plans_before = 0, archive_before = 0;
  for (const Row& row : {Row{true, false, 1, 0}, Row{false, true, 0, 1}, Row{true, true, 1, 1},
                         Row{false, false, 0, 0}}) {
    SCOPED_TRACE(std::to_string(row.plans_dirty) + std::to_string(row.archive_dirty));
    store().plans_dirty = row.plans_dirty;
    store().archive_dirty = row.archive_dirty;
    flush_store(store());
    EXPECT_EQ(plan_writes() - plans_before, row.plan_writes);
    EXPECT_EQ(archive_writes() - archive_before, row.archive_writes);
    plans_before = plan_writes();
    archive_before = archive_writes();
  }
}

TEST_F(SaverTest, FailedWriteKeepsFlagsAndRecordsTheFirstError) {
  change_plans(R"([{"id": "1", "status": "done"}, {"id": "2"}])");
  fs::create_directory(home_ / "plans.json.tmp");                   // plans.json: creation fails
  fs::create_directories(home_ / "plans-archive.json" / "inside");  // archive: rename fails
  flush_store(store());
  EXPECT_EQ(store().last_save_error, std::string("创建临时文件失败: ") + std::strerror(EISDIR));
  EXPECT_TRUE(store().plans_dirty);
  EXPECT_TRUE(store().archive_dirty);
  EXPECT_FALSE(fs::exists(home_ / "plans-archive.json.tmp"));

  fs::remove(home_ / "plans.json.tmp");
  flush_store(store());  // plans.json now succeeds; the archive's error is the one left
  EXPECT_TRUE(store().last_save_error->starts_with("rename 失败: ")) << *store().last_save_error;
  EXPECT_TRUE(store().plans_dirty) << "both files are written again next time";

  fs::remove_all(home_ / "plans-archive.json");
  flush_store(store());
  EXPECT_EQ(store().last_save_error, std::nullopt);
  EXPECT_FALSE(store().plans_dirty || store().archive_dirty);
  EXPECT_EQ(read_file(home_ / "plans-archive.json"),
            R"({"plans":[{"id":"1","status":"done"}],"version":1})");

  store().last_save_error = "settings.json 保存失败: x";
  flush_store(store());  // a flush with nothing dirty also clears it
  EXPECT_EQ(store().last_save_error, std::nullopt);
}

TEST_F(SaverTest, PausedWritesAreRefused) {
  change_plans(R"([{"id": "1"}])");
  set_write_paused();
  flush_store(store());
  EXPECT_EQ(store().last_save_error, "数据文件读取失败且无法留存现场，已暂停写盘以保护原文件");
  EXPECT_TRUE(store().plans_dirty && store().archive_dirty);
  EXPECT_FALSE(fs::exists(home_ / "plans.json"));

  store().plans_dirty = store().archive_dirty = false;
  store().last_save_error = "earlier";
  flush_store(store());  // nothing dirty: the recorded error is left as it was
  EXPECT_EQ(store().last_save_error, "earlier");
  EXPECT_EQ(plan_writes() + archive_writes(), 0);
}

TEST_F(SaverTest, LoneRequestIsWrittenAtOnce) {
  Saver saver;
  saver.start(guarded_, clock_);
  change_plans(R"([{"id": "1"}])");
  {
    std::lock_guard lock(guarded_->mutex);
    store().archive_dirty = false;
    saver.request_save(store());
  }
  ASSERT_TRUE(files_.wait_for_renames(home_ / "plans.json", 1, kLongWait));
  EXPECT_TRUE(clock_->requested().empty()) << "no gathering pause for a lone request";
  EXPECT_EQ(read_file(home_ / "plans.json"), R"({"plans":[{"id":"1"}],"version":1})");
  saver.stop();
  EXPECT_EQ(archive_writes(), 0);
  EXPECT_EQ(plan_writes(), 1) << "the stop found nothing dirty";
}

TEST_F(SaverTest, QueuedBurstIsWrittenOnceAfterAQuietPass) {
  change_plans(R"([{"id": "1"}])");
  SaveChannel channel = make_save_channel(clock_);
  for (int i = 0; i < 10; ++i) channel.sender.send(kSaveSoon);
  std::thread loop = run_loop(std::move(channel.receiver));

  ASSERT_TRUE(clock_->wait_for_pass(1));  // the first pass took the other nine
  EXPECT_EQ(plan_writes(), 0);
  channel.sender.send(kSaveSoon);
  channel.sender.send(kSaveNow);  // met while gathering: only prolongs it
  clock_->release_one();
  ASSERT_TRUE(clock_->wait_for_pass(2));
  EXPECT_EQ(plan_writes(), 0);
  clock_->release_one();  // the third pass finds nothing: write

  ASSERT_TRUE(files_.wait_for_renames(home_ / "plans.json", 1, kLongWait));
  channel.sender.send(kSaveStop);
  loop.join();
  EXPECT_EQ(plan_writes(), 1);
  EXPECT_EQ(archive_writes(), 1);
  EXPECT_EQ(clock_->requested(), (std::vector<std::int64_t>{kGatherPassMs, kGatherPassMs}));
  EXPECT_EQ(kGatherPassMs, 200);
}

// A clock for whole timelines: the saver's pauses end only when the test moves the time past
// them, and the test can wait until the saver has nothing left to do at the current time
// (it sleeps, or waits for a message). So every write happens at a known instant.
class TimelineClock final : public SaverClock {
 public:
  std::int64_t now_ms() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
  }
  void sleep_ms(std::int64_t milliseconds) override {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_ = now_ + milliseconds;
    sleeping_ = true;
    ++sleeps_;
    changed_.wait(lock, [&] { return !sleeping_; });
  }
  // Until the saver sleeps or waits on an empty channel (the sender tells which).
  void settle(const SaveSender& sender) {
    const auto give_up = std::chrono::steady_clock::now() + kLongWait;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sleeping_) return;
      }
      if (sender.receiver_waiting()) return;
      if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("the saver never settled");
      std::this_thread::yield();
    }
  }
  // Ends a pause that is due by `time`, moving the clock to its end; false when none is.
  bool wake_if_due(std::int64_t time) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sleeping_ || wake_ > time) return false;
    now_ = wake_;
    sleeping_ = false;
    changed_.notify_all();
    return true;
  }
  void set_now(std::int64_t time) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = std::max(now_, time);
  }
  int sleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t now_ = 0;      // guarded by mutex_
  std::int64_t wake_ = 0;     // guarded by mutex_
  bool sleeping_ = false;     // guarded by mutex_
  int sleeps_ = 0;            // guarded by mutex_
};

// The saver on a timeline: requests at chosen instants, each write noted with its instant and
// the generation it put on disk.
class SaverTimelineTest : public SaverTest {
 protected:
  struct Write {
    std::int64_t at;
    std::int64_t generation;
  };

  SaverTimelineTest() : channel_(make_save_channel(timeline_)) {
    loop_ = std::thread([this, receiver = std::move(channel_.receiver), store = guarded_, clock = timeline_]() mutable {
      plan_flush_loop(std::move(receiver), std::move(store), std::move(clock));
      ended_ = true;
    });
    timeline_->settle(channel_.sender);
  }
  ~SaverTimelineTest() override {
    channel_.sender.send(kSaveStop);
    while (!ended_) {
      timeline_->wake_if_due(std::numeric_limits<std::int64_t>::max());
      std::this_thread::yield();
    }
    loop_.join();
  }

  // Moves the time to `time`, letting every pause due on the way end at its own instant.
  void run_until(std::int64_t time) {
    while (timeline_->wake_if_due(time)) {
      timeline_->settle(channel_.sender);
      note_write();
    }
    timeline_->set_now(time);
  }
  // A plan change of generation `generation` at `time`, sent as a plan writer sends it.
  void change_at(std::int64_t time, std::int64_t generation) {
    run_until(time);
    {
      std::lock_guard lock(guarded_->mutex);
      store().plans = {Json{{"id", "p"}, {"generation", generation}}};
      reindex_plans(store());
      store().plans_dirty = true;
      channel_.sender.send(kSaveSoon);
    }
    timeline_->settle(channel_.sender);
    note_write();
  }
  void note_write() {
    const int count = plan_writes();
    ASSERT_LE(count, noted_ + 1) << "two writes between two looks";
    if (count == noted_) return;
    noted_ = count;
    const Json written = Json::parse(read_file(home_ / "plans.json").value_or("null"));
    writes_.push_back({timeline_->now_ms(), written["plans"][0]["generation"].get<std::int64_t>()});
  }
  // The instant of the first write that holds generation `generation` or a later one.
  std::optional<std::int64_t> written_at(std::int64_t generation) const {
    for (const Write& write : writes_) {
      if (write.generation >= generation) return write.at;
    }
    return std::nullopt;
  }

  std::shared_ptr<TimelineClock> timeline_ = std::make_shared<TimelineClock>();
  SaveChannel channel_;
  std::thread loop_;
  std::atomic<bool> ended_{false};
  std::vector<Write> writes_;
  int noted_ = 0;
};

// A steady stream never starves the disk: gathered into bursts, but each burst written by
// kGatherLimitMs after its first request.
TEST_F(SaverTimelineTest, SteadyStreamIsWrittenAtLeastOnceASecond) {
  EXPECT_EQ(kGatherLimitMs, 800);
  EXPECT_EQ(kWriteWithinMs, 1000);
  std::vector<std::int64_t> requests;
  for (std::int64_t at = 0; at <= 10000; at += 50) {
    change_at(at, at);
    requests.push_back(at);
  }
  run_until(12000);
  for (const std::int64_t at : requests) {
    SCOPED_TRACE("request at " + std::to_string(at));
    const std::optional<std::int64_t> written = written_at(at);
    ASSERT_TRUE(written.has_value());
    EXPECT_LE(*written - at, kGatherLimitMs);
  }
  for (std::size_t i = 1; i < writes_.size(); ++i) {
    EXPECT_LE(writes_[i].at - writes_[i - 1].at, kWriteWithinMs) << "write " << i;
  }
  // Still gathered: 201 requests, about one write per 850 ms.
  EXPECT_GE(writes_.size(), 11u);
  EXPECT_LE(writes_.size(), 14u);
}

// Thirty changes that a page sends at once queue behind the store lock while the first one is
// written; they make one more write, not one each.
TEST_F(SaverTimelineTest, RequestsHeldUpBehindAWriteAreGathered) {
  change_at(0, 0);
  ASSERT_EQ(writes_.size(), 1u) << "a lone request is written at once";
  EXPECT_EQ(timeline_->sleeps(), 0);
  for (std::int64_t at = 1; at < 30; ++at) change_at(at, at);
  run_until(2000);
  ASSERT_EQ(writes_.size(), 2u);
  EXPECT_EQ(writes_[1].generation, 29);
  EXPECT_EQ(writes_[1].at, 1 + 2 * kGatherPassMs) << "one pass that took the rest, one quiet pass";

  // Alone again, a pass or more after the last write: at once.
  change_at(2000, 30);
  ASSERT_EQ(writes_.size(), 3u);
  EXPECT_EQ(writes_[2].at, 2000);
}

TEST_F(SaverTest, QuitDuringABurstWritesOnceThenEnds) {
  change_plans(R"([{"id": "1"}])");
  SaveChannel channel = make_save_channel(clock_);
  for (std::uint8_t message : {kSaveSoon, kSaveSoon, kSaveNow, kSaveStop}) {
    channel.sender.send(message);
  }
  run_loop(std::move(channel.receiver)).join();
  EXPECT_EQ(plan_writes(), 1);
  EXPECT_TRUE(clock_->requested().empty()) << "the stop ends the gathering at once";
  EXPECT_FALSE(channel.sender.send(kSaveSoon)) << "the callers write themselves from now on";
}

TEST_F(SaverTest, StopMessagesEndTheLoopWithoutAWrite) {
  for (std::uint8_t stop : {kSaveStop, std::uint8_t{9}}) {
    SCOPED_TRACE(int(stop));
    change_plans(R"([{"id": "1"}])");
    SaveChannel channel = make_save_channel(clock_);
    channel.sender.send(stop);
    run_loop(std::move(channel.receiver)).join();
    EXPECT_EQ(plan_writes(), 0);
  }
}

TEST_F(SaverTest, ClosedChannelEndsTheLoopWithoutAWrite) {
  change_plans(R"([{"id": "1"}])");
  std::thread loop;
  {
    SaveChannel channel = make_save_channel(clock_);
    loop = run_loop(std::move(channel.receiver));
  }  // the last sender goes
  loop.join();
  EXPECT_EQ(plan_writes(), 0);
}

TEST_F(SaverTest, RequestQueuedBehindTheStopIsStillWritten) {
  change_plans(R"([{"id": "1"}])");
  SaveChannel channel = make_save_channel(clock_);
  channel.sender.send(kSaveStop);
  channel.sender.send(kSaveSoon);  // arrived while the saver was deciding to stop
  run_loop(std::move(channel.receiver)).join();
  EXPECT_EQ(plan_writes(), 1);
  EXPECT_FALSE(store().plans_dirty);
}

TEST_F(SaverTest, StopWritesOnceAndLaterRequestsWriteOnTheCaller) {
  Saver saver;
  saver.start(guarded_, clock_);
  change_plans(R"([{"id": "1"}])");
  saver.stop();
  EXPECT_EQ(plan_writes(), 1);
  EXPECT_EQ(archive_writes(), 1);

  std::lock_guard lock(guarded_->mutex);
  store().plans = {Json{{"id", "2"}}};
  reindex_plans(store());
  store().plans_dirty = true;
  saver.request_save(store());  // the saver has ended: written before the call returns
  EXPECT_EQ(plan_writes(), 2);
  EXPECT_EQ(read_file(home_ / "plans.json"), R"({"plans":[{"id":"2"}],"version":1})");
}

TEST_F(SaverTest, RequestWithoutASaverWritesOnTheCaller) {
  Saver never_started;
  change_plans(R"([{"id": "1"}])");
  std::lock_guard lock(guarded_->mutex);
  never_started.request_save(store());
  EXPECT_EQ(plan_writes(), 1);
  EXPECT_FALSE(store().plans_dirty);
}

TEST_F(SaverTest, SaverRecordsAFailedWriteAndTheNextGoodOneClearsIt) {
  Saver saver;
  saver.start(guarded_, clock_);
  change_plans(R"([{"id": "1"}])");
  files_.fail(FileStep::kWrite, ENOSPC);
  {
    std::lock_guard lock(guarded_->mutex);
    saver.request_save(store());
  }
  saver.stop();  // the request and the stop's own save have both run when it returns
  EXPECT_EQ(store().last_save_error, std::string("写入临时文件失败: ") + std::strerror(ENOSPC));
  EXPECT_TRUE(store().plans_dirty);
  EXPECT_FALSE(fs::exists(home_ / "plans.json"));
  EXPECT_FALSE(fs::exists(home_ / "plans.json.tmp"));

  files_.clear_faults();
  std::lock_guard lock(guarded_->mutex);
  saver.request_save(store());
  EXPECT_EQ(store().last_save_error, std::nullopt);
  EXPECT_EQ(read_file(home_ / "plans.json"), R"({"plans":[{"id":"1"}],"version":1})");
}

// Random edits of every kind a command makes, saves and lists in between: the files and the
// list made from the kept texts must be what serialising the whole list afresh gives.
TEST_F(SaverTest, KeptTextsSaveWhatAFreshSerialisationWould) {
  std::mt19937 random(26);
  auto pick = [&](std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random); };
  auto some_plan = [&](int n) {
    Json plan{{"id", "p" + std::to_string(n)}, {"title", "计划 " + std::to_string(n)},
              {"status", pick(3) == 0 ? "done" : "pending"}, {"importance", static_cast<int>(pick(5))}};
    if (pick(4) == 0) plan["tags"] = {"会议", std::string("bad \xff")};
    return plan;
  };
  Store& plans_store = store();
  for (int n = 0; n < 30; ++n) plans_store.plans.push_back(n % 11 == 10 ? Json(n) : some_plan(n));
  reindex_plans(plans_store);
  int next_id = 30;
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    std::vector<Json>& plans = plans_store.plans;
    switch (pick(7)) {
      case 0:
      case 1: {  // a command's in-place change, moving the plan between files or not
        Json& plan = plans[pick(plans.size())];
        if (!plan.is_object()) break;
        if (pick(2) == 0) plan["status"] = plan["status"] == "done" ? "pending" : "done";
        plan["title"] = "改 " + std::to_string(step);
        plan_changed(plans_store, plan);
        break;
      }
      case 2:  // add_plan, often moving the list
        plans.push_back(some_plan(next_id++));
        plan_changed(plans_store, plans.back());
        break;
      case 3: {  // delete_plan or an import's tombstones
        const std::size_t doomed = pick(plans.size());
        std::size_t index = 0;
        erase_plans(plans_store, [&](const Json&) { return index++ == doomed || pick(40) == 0; });
        break;
      }
      case 4:  // anything that reorders, then reindexes
        std::swap(plans[pick(plans.size())], plans[pick(plans.size())]);
        reindex_plans(plans_store);
        break;
      case 5:
        EXPECT_EQ(plans_list_text(plans_store), dump_compact(Json(plans)));
        break;
      case 6: {
        const bool pending = pick(3) != 0;
        const bool archive = !pending || pick(2) == 0;
        plans_store.plans_dirty = pending;
        plans_store.archive_dirty = archive;
        flush_store(plans_store);
        ASSERT_EQ(plans_store.last_save_error, std::nullopt);
        if (pending) EXPECT_EQ(read_file(home_ / "plans.json"), plans_document_json(plans, PlanFile::kPending));
        if (archive) {
          EXPECT_EQ(read_file(home_ / "plans-archive.json"), plans_document_json(plans, PlanFile::kArchive));
        }
        break;
      }
    }
    if (plans.size() < 5) {
      plans.push_back(some_plan(next_id++));
      plan_changed(plans_store, plans.back());
    }
  }
}

TEST_F(SaverTest, ACommandDuringAWriteNeitherWaitsNorCountsAsWritten) {
  Saver saver;
  ASSERT_TRUE(start_write_held_at_fsync(saver));
  ASSERT_TRUE(guarded_->mutex.try_lock()) << "the saver keeps the store lock across its fsync";
  retitle_first_plan_b();
  store().plans_dirty = true;
  saver.request_save(store());
  guarded_->mutex.unlock();

  files_.release();
  ASSERT_TRUE(files_.wait_for_renames(home_ / "plans.json", 1, kLongWait));
  ASSERT_TRUE(clock_->wait_for_pass(1));  // the first write is settled; the second gathers
  {
    std::lock_guard lock(guarded_->mutex);
    EXPECT_EQ(read_file(home_ / "plans.json"), R"({"plans":[{"id":"1","title":"a"}],"version":1})");
    EXPECT_TRUE(store().plans_dirty) << "the write of the older bytes was taken for the change";
  }
  clock_->release_one();
  ASSERT_TRUE(files_.wait_for_renames(home_ / "plans.json", 2, kLongWait));
  saver.stop();
  EXPECT_EQ(read_file(home_ / "plans.json"), R"({"plans":[{"id":"1","title":"b"}],"version":1})");
  EXPECT_FALSE(store().plans_dirty);
}

// Every change sends its own request; should one not, the saver still writes what changed
// during its write rather than leaving the flag set until the next change.
TEST_F(SaverTest, AChangeDuringAWriteIsWrittenAfterItWithoutARequest) {
  Saver saver;
  ASSERT_TRUE(start_write_held_at_fsync(saver));
  {
    std::lock_guard lock(guarded_->mutex);
    retitle_first_plan_b();
  }
  files_.release();
  ASSERT_TRUE(clock_->wait_for_pass(1));
  clock_->release_one();
  ASSERT_TRUE(files_.wait_for_renames(home_ / "plans.json", 2, kLongWait));
  saver.stop();
  EXPECT_EQ(read_file(home_ / "plans.json"), R"({"plans":[{"id":"1","title":"b"}],"version":1})");
  EXPECT_FALSE(store().plans_dirty);
}

// The quit's own write while the saver's is stuck: it waits for that write and lands after it,
// so the older bytes never end on disk, and the saver's late word changes nothing.
TEST_F(SaverTest, AWriteOnAnotherThreadWaitsForTheSaversAndLandsAfterIt) {
  Saver saver;
  ASSERT_TRUE(start_write_held_at_fsync(saver));
  {
    std::lock_guard lock(guarded_->mutex);
    retitle_first_plan_b();
    store().plans_dirty = true;
  }
  std::thread quit([&] {
    std::lock_guard lock(guarded_->mutex);
    if (store().plans_dirty) flush_store(store());
  });
  // Once the other thread holds the store lock, the saver settles only after its write.
  const auto give_up = std::chrono::steady_clock::now() + kLongWait;
  while (guarded_->mutex.try_lock()) {
    guarded_->mutex.unlock();
    if (std::chrono::steady_clock::now() > give_up) break;
    std::this_thread::yield();
  }
  files_.release();
  quit.join();
  saver.stop();
  EXPECT_EQ(plan_writes(), 2);
  EXPECT_EQ(read_file(home_ / "plans.json"), R"({"plans":[{"id":"1","title":"b"}],"version":1})");
  EXPECT_FALSE(store().plans_dirty);
  EXPECT_EQ(store().last_save_error, std::nullopt);
}

// A wait that throws stands in for anything that ends the saver early (a failed allocation).
class ThrowingClock final : public SaverClock {
 public:
  std::int64_t now_ms() override { return 0; }
  void sleep_ms(std::int64_t) override { throw std::runtime_error("kaputt"); }
};

// The saver must not end in silence: the user hears of it through the last save error, later
// requests write on their callers, and the program's stop writes what the saver left dirty.
TEST_F(SaverTest, ASaverThatThrowsRecordsItAndItsStopStillWrites) {
  SaveChannel channel = make_save_channel(clock_);
  change_plans(R"([{"id": "1"}])");
  channel.sender.send(kSaveSoon);
  channel.sender.send(kSaveSoon);  // a burst: the saver waits for its end, and the wait throws
  plan_flush_loop(std::move(channel.receiver), guarded_, std::make_shared<ThrowingClock>());
  EXPECT_EQ(store().last_save_error, "保存线程异常停止：kaputt");
  EXPECT_TRUE(store().plans_dirty);
  EXPECT_FALSE(channel.sender.send(kSaveSoon));

  Saver saver;
  saver.start(guarded_, std::make_shared<ThrowingClock>());
  {
    std::lock_guard lock(guarded_->mutex);
    store().plans_dirty = true;
    saver.request_save(store());
    saver.request_save(store());
  }
  // Whether the thread died before the second request or after it, the stop leaves plans.json
  // written and the error cleared.
  saver.stop();
  EXPECT_EQ(read_file(home_ / "plans.json"), R"({"plans":[{"id":"1"}],"version":1})");
  EXPECT_EQ(store().last_save_error, std::nullopt);
  EXPECT_FALSE(store().plans_dirty);
}

TEST_F(SaverTest, StopReturnsWhileAWriteHangs) {
  EXPECT_EQ(kStopWaitMs, 3000);
  Saver saver;
  saver.start(guarded_, clock_);
  change_plans(R"([{"id": "1"}])");
  files_.hold(FileStep::kRename);

  const auto started = std::chrono::steady_clock::now();
  saver.stop(100);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_TRUE(files_.wait_until_held(kLongWait)) << "the stop's write is still under way";
  EXPECT_EQ(plan_writes(), 0);

  files_.release();
  ASSERT_TRUE(files_.wait_for_renames(home_ / "plans.json", 1, kLongWait));
  // The write is settled under the store lock after its folder fsync.
  const auto give_up = std::chrono::steady_clock::now() + kLongWait;
  for (;;) {
    std::lock_guard lock(guarded_->mutex);
    if (!store().plans_dirty || std::chrono::steady_clock::now() > give_up) break;
    std::this_thread::yield();
  }
  std::lock_guard lock(guarded_->mutex);
  EXPECT_FALSE(store().plans_dirty);
}

TEST_F(SaverTest, ThreadIsNamedPlanFlush) {
  Saver saver;
  saver.start(guarded_, clock_);
  bool found = false;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    if (read_file(task.path() / "comm") == "plan-flush\n") found = true;
  }
  EXPECT_TRUE(found);
  saver.stop();
}

}  // namespace
}  // namespace vaskel
