#include "store/saver.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/atomic_writer.h"
#include "base/mutex.h"
#include "base/saturating_ms.h"
#include "store/data_folder.h"
#include "store/settings.h"
#include "store/tombstones.h"

namespace vaskel {

struct SaveChannelState {
  explicit SaveChannelState(std::shared_ptr<SaverClock> stamps) : clock(std::move(stamps)) {}
  const std::shared_ptr<SaverClock> clock;
  Mutex mutex;
  std::condition_variable ready;
  std::deque<std::uint8_t> queue VASKEL_GUARDED_BY(mutex);
  int senders VASKEL_GUARDED_BY(mutex) = 0;
  bool receiver_closed VASKEL_GUARDED_BY(mutex) = false;
  bool receiver_waiting VASKEL_GUARDED_BY(mutex) = false;
  std::optional<std::int64_t> first_unsaved_ms VASKEL_GUARDED_BY(mutex);
};

SaveSender::SaveSender(std::shared_ptr<SaveChannelState> state) : state_(std::move(state)) {
  MutexLock lock(state_->mutex);
  ++state_->senders;
}

SaveSender::SaveSender(const SaveSender& other) : SaveSender(other.state_) {}

SaveSender::~SaveSender() {
  MutexLock lock(state_->mutex);
  if (--state_->senders == 0) state_->ready.notify_all();
}

bool SaveSender::send(std::uint8_t message) const {
  MutexLock lock(state_->mutex);
  if (state_->receiver_closed) return false;
  if (message == kSaveSoon && !state_->first_unsaved_ms) state_->first_unsaved_ms = state_->clock->now_ms();
  state_->queue.push_back(message);
  state_->receiver_waiting = false;
  state_->ready.notify_one();
  return true;
}

bool SaveSender::receiver_waiting() const {
  MutexLock lock(state_->mutex);
  return state_->receiver_waiting;
}

SaveReceiver::SaveReceiver(std::shared_ptr<SaveChannelState> state) : state_(std::move(state)) {}

SaveReceiver::~SaveReceiver() {
  if (state_) close_and_check_pending();
}

std::optional<std::uint8_t> SaveReceiver::receive() {
  MutexLock lock(state_->mutex);
  while (state_->queue.empty() && state_->senders > 0) {
    state_->receiver_waiting = true;
    lock.wait(state_->ready);
  }
  state_->receiver_waiting = false;
  if (state_->queue.empty()) return std::nullopt;
  const std::uint8_t message = state_->queue.front();
  state_->queue.pop_front();
  return message;
}

std::optional<std::uint8_t> SaveReceiver::try_receive() {
  MutexLock lock(state_->mutex);
  if (state_->queue.empty()) return std::nullopt;
  const std::uint8_t message = state_->queue.front();
  state_->queue.pop_front();
  return message;
}

std::optional<std::int64_t> SaveReceiver::first_unsaved_ms() const {
  MutexLock lock(state_->mutex);
  return state_->first_unsaved_ms;
}

void SaveReceiver::mark_saving() {
  MutexLock lock(state_->mutex);
  state_->first_unsaved_ms.reset();
}

bool SaveReceiver::close_and_check_pending() {
  MutexLock lock(state_->mutex);
  state_->receiver_closed = true;
  bool pending = false;
  for (const std::uint8_t message : state_->queue) {
    if (message == kSaveSoon || message == kSaveNow) pending = true;
  }
  state_->queue.clear();
  return pending;
}

SaveChannel make_save_channel(std::shared_ptr<SaverClock> clock) {
  auto state = std::make_shared<SaveChannelState>(std::move(clock));
  return SaveChannel{SaveSender(state), SaveReceiver(state)};
}

namespace {

class SteadySaverClock final : public SaverClock {
 public:
  std::int64_t now_ms() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void sleep_ms(std::int64_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

constexpr const char* kPausedText = "数据文件读取失败且无法留存现场，已暂停写盘以保护原文件";
constexpr const char* kSaverStoppedText = "保存线程异常停止";

void flush_guarded(GuardedStore& guarded) {
  MutexLock lock(guarded.mutex);
  flush_store(guarded.store);
}

// Plan files are written one writer at a time, in the order their bytes were gathered: the
// saver writes without the store lock, and every writer of a file shares "<name>.tmp". Taken
// with the store lock held, and kept by the saver after letting that go.
Mutex& plan_files_mutex() {
  static auto* mutex = new Mutex();
  return *mutex;
}

// The bytes of the plan files that must be written, gathered under the store lock.
struct PlanWrite {
  std::uint64_t serial = 0;
  std::uint64_t ticket = 0;
  std::uint64_t edits = 0;
  std::filesystem::path folder;
  std::optional<std::string> pending;  // plans.json
  std::optional<std::string> archive;  // plans-archive.json
  std::optional<std::string> error;    // the first failure, or the pause
};

PlanWrite gather_plan_write(Store& store) {
  PlanWrite write;
  write.serial = store.serial;
  write.ticket = ++store.flush_tickets;
  write.edits = store.plan_edits;
  if (!store.plans_dirty && !store.archive_dirty) return write;
  if (write_paused()) {
    write.error = kPausedText;
    return write;
  }
  store.plan_texts.refresh(store.plans);
  write.folder = data_dir();
  if (store.plans_dirty) write.pending = store.plan_texts.document(PlanFile::kPending);
  if (store.archive_dirty) write.archive = store.plan_texts.document(PlanFile::kArchive);
  return write;
}

// Without the store lock when the saver writes; plans.json goes before plans-archive.json.
void write_plan_files(PlanWrite& write) {
  if (write.pending) {
    const Status written = write_file_atomic(write.folder / "plans.json", *write.pending);
    if (!written.ok()) write.error = written.error();
  }
  if (write.archive) {
    const Status written = write_file_atomic(write.folder / "plans-archive.json", *write.archive);
    if (!written.ok() && !write.error) write.error = written.error();
  }
}

// Back under the store lock: records what the write did, then writes again the tombstones and
// settings whose own write failed earlier (whatever the pause says). A write that a later one
// settled first, or whose Store a restore replaced, has nothing more to say about the plans.
// True when the write succeeded but a plan changed meanwhile, so that the files are still stale.
bool settle_flush(Store& store, const PlanWrite& write) {
  const bool current = write.serial == store.serial && write.ticket > store.settled_ticket;
  if (current) store.settled_ticket = write.ticket;
  std::optional<std::string> first_error = current ? write.error : std::nullopt;
  if (store.tombstones_dirty) {
    const Status written = write_file_atomic(tombstones_path(), tombstones_document_json(store.tombstones));
    store.tombstones_dirty = !written.ok();
    if (!written.ok() && !first_error) first_error = tombstones_save_error(written.error());
  }
  if (store.settings_dirty) {
    const Status written = write_file_atomic(settings_path(), dump_compact(store.settings));
    store.settings_dirty = !written.ok();
    if (!written.ok() && !first_error) first_error = settings_save_error(written.error());
  }
  if (first_error) {
    store.last_save_error = std::move(first_error);
    return false;
  }
  // Paused with nothing dirty: the error that the pause recorded stands.
  if (!current || write_paused()) return false;
  store.last_save_error.reset();
  // A plan that changed since the bytes were gathered is still to be written.
  if (store.plan_edits != write.edits) return store.plans_dirty || store.archive_dirty;
  store.plans_dirty = false;
  store.archive_dirty = false;
  return false;
}

// The saver's own write: every request sent before the store lock was taken is covered by it
// (senders hold that lock), so the burst's stamp is cleared before the store is read. The
// store lock is held only while the bytes are gathered: commands go on during the write.
// True when a plan changed during the write, which then calls for another.
bool write_burst(SaveReceiver& receiver, GuardedStore& guarded) {
  PlanWrite write;
  std::unique_lock<Mutex> files;
  {
    MutexLock lock(guarded.mutex);
    receiver.mark_saving();
    files = std::unique_lock<Mutex>(plan_files_mutex());
    write = gather_plan_write(guarded.store);
  }
  write_plan_files(write);
  files.unlock();
  MutexLock lock(guarded.mutex);
  return settle_flush(guarded.store, write);
}

enum class Gathered { kWrite, kWriteThenStop };

// Gathers the burst that a save request began: passes of kGatherPassMs while each pass brings
// new messages, ending by kGatherLimitMs after the burst's first request, or at once on a
// stop. `follows_write`: the request came within a pass of the last write, so the first pass
// waits even when nothing else is queued yet.
Gathered gather_burst(SaveReceiver& receiver, SaverClock& clock, bool follows_write) {
  const std::int64_t begun = receiver.first_unsaved_ms().value_or(clock.now_ms());
  const std::int64_t deadline = saturating_add_ms(begun, kGatherLimitMs);
  bool wait_anyway = follows_write;
  for (;;) {
    bool took = false;
    while (const std::optional<std::uint8_t> next = receiver.try_receive()) {
      if (*next != kSaveSoon && *next != kSaveNow) return Gathered::kWriteThenStop;
      took = true;
    }
    if (!took && !wait_anyway) return Gathered::kWrite;
    wait_anyway = false;
    const std::int64_t left = saturating_sub_ms(deadline, clock.now_ms());
    if (left <= 0) return Gathered::kWrite;
    clock.sleep_ms(std::min(kGatherPassMs, left));
  }
}

// The saver stopped on an exception: the user hears of it as of any failed save (the scheduler
// announces the last save error), until a later save on another thread succeeds.
void record_saver_failure(GuardedStore& guarded, std::string text) noexcept {
  try {
    MutexLock lock(guarded.mutex);
    guarded.store.last_save_error = std::move(text);
  } catch (...) {
  }
}

}  // namespace

std::shared_ptr<SaverClock> steady_saver_clock() { return std::make_shared<SteadySaverClock>(); }

void flush_store(Store& store) {
  std::unique_lock<Mutex> files(plan_files_mutex());
  PlanWrite write = gather_plan_write(store);
  write_plan_files(write);
  files.unlock();
  (void)settle_flush(store, write);
}

void plan_flush_loop(SaveReceiver receiver, StorePtr store, std::shared_ptr<SaverClock> clock) {
  try {
    std::optional<std::int64_t> last_write_end;
    bool again = false;  // a plan changed during the last write: as if a request came
    for (;;) {
      const std::optional<std::uint8_t> message = again ? std::optional<std::uint8_t>(kSaveSoon) : receiver.receive();
      if (!message) return;  // every sender is gone, so nothing can be asked of us any more
      if (*message != kSaveSoon && *message != kSaveNow) break;
      Gathered gathered = Gathered::kWrite;
      if (*message == kSaveSoon) {
        const bool follows_write =
            last_write_end && saturating_sub_ms(clock->now_ms(), *last_write_end) < kGatherPassMs;
        gathered = gather_burst(receiver, *clock, follows_write);
      }
      again = write_burst(receiver, *store);
      last_write_end = clock->now_ms();
      if (gathered == Gathered::kWriteThenStop) break;
    }
  } catch (const std::exception& error) {
    // Falls through to closing: later requests then fail to send and write on their own.
    record_saver_failure(*store, std::string(kSaverStoppedText) + "：" + error.what());
  } catch (...) {
    record_saver_failure(*store, kSaverStoppedText);
  }
  // A request that came in after the stop would otherwise be lost: closing makes later sends
  // fail (their callers write), and one already queued is written here.
  try {
    if (receiver.close_and_check_pending()) flush_guarded(*store);
  } catch (...) {
  }
}

Saver::~Saver() { stop(); }

void Saver::start(StorePtr store, std::shared_ptr<SaverClock> clock) {
  MutexLock request_lock(request_mutex_);
  if (sender_) return;
  StorePtr store_for_stop = store;
  SaveChannel channel = make_save_channel(clock);
  std::thread thread;
  try {
    thread = std::thread(
        [receiver = std::move(channel.receiver), store = std::move(store),
         clock = std::move(clock)]() mutable {
          plan_flush_loop(std::move(receiver), std::move(store), std::move(clock));
        });
  } catch (const std::system_error&) {
    return;  // no saver: every request_save writes on its caller's thread
  }
  // Named from here rather than from inside, so the name is in place when start returns.
  pthread_setname_np(thread.native_handle(), "plan-flush");
  sender_.emplace(channel.sender);
  store_ = store_for_stop;
  MutexLock join_lock(join_mutex_);
  if (thread_ && thread_->joinable()) thread_->detach();
  thread_ = std::move(thread);
}

void Saver::request_save(Store& store) {
  bool sent = false;
  {
    MutexLock lock(request_mutex_);
    if (sender_) sent = sender_->send(kSaveSoon);
  }
  if (!sent) flush_store(store);
}

namespace {

struct JoinState {
  Mutex mutex;
  std::condition_variable finished_signal;
  bool finished VASKEL_GUARDED_BY(mutex) = false;
  std::thread saver;      // joined by the joining thread only
};

}  // namespace

void Saver::stop(std::int64_t wait_ms) {
  bool delivered = false;
  StorePtr store;
  {
    MutexLock lock(request_mutex_);
    if (sender_) {
      delivered = sender_->send(kSaveNow);
      sender_->send(kSaveStop);
    }
    store = store_;
  }
  // A saver that ended early (on an exception) writes nothing more: what is dirty is written
  // here, so that the program's end never drops a change.
  if (!delivered && store) flush_guarded(*store);
  MutexLock join_lock(join_mutex_);
  if (!thread_) return;
  auto state = std::make_shared<JoinState>();
  state->saver = std::move(*thread_);
  thread_.reset();
  if (!state->saver.joinable()) return;
  try {
    std::thread([state] {
      state->saver.join();
      MutexLock lock(state->mutex);
      state->finished = true;
      state->finished_signal.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    state->saver.detach();  // no joining thread: leave the saver to end on its own
    return;
  }
  MutexLock lock(state->mutex);
  lock.wait_for(state->finished_signal, std::chrono::milliseconds(wait_ms),
                                  [&]() VASKEL_REQUIRES(state->mutex) { return state->finished; });
}

namespace {

// Never destroyed, so that no exit handler can tear it down under a running saver.
Saver& process_saver() {
  static auto* saver = new Saver();
  return *saver;
}

}  // namespace

void start_plan_flush(StorePtr store) { process_saver().start(std::move(store)); }
void request_save(Store& store) { process_saver().request_save(store); }
void stop_plan_flush() { process_saver().stop(); }

}  // namespace vaskel
