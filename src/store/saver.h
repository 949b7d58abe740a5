// The saver: plan writers mark the store dirty and call request_save, which hands a one-byte
// request to the thread "plan-flush"; it writes a lone request at once and gathers a burst in
// 200 ms passes, then writes once. However long a burst goes on, its gathering ends at the
// latest kGatherLimitMs after its first request was sent, so a steady stream of changes is
// still written at least once a second. The process-wide request and join slots live here.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/mutex.h"
#include "store/store.h"

namespace vaskel {

// The one-byte saver messages.
inline constexpr std::uint8_t kSaveSoon = 0;  // a plan file is dirty; save soon
inline constexpr std::uint8_t kSaveNow = 1;   // save now
inline constexpr std::uint8_t kSaveStop = 2;  // stop

inline constexpr std::int64_t kGatherPassMs = 200;
// A burst's write begins at most this long after its first request was sent, leaving the rest
// of kWriteWithinMs for the write itself: a change is on disk within a second of its request
// on any disk that writes plans.json in 200 ms.
inline constexpr std::int64_t kGatherLimitMs = 800;
inline constexpr std::int64_t kWriteWithinMs = 1000;
inline constexpr std::int64_t kStopWaitMs = 3000;

// The saver's time: a monotonic clock in milliseconds and the wait between gathering passes.
// A seam, so that tests run the saver on a clock they move by hand. Any thread.
class SaverClock {
 public:
  virtual ~SaverClock() = default;
  virtual std::int64_t now_ms() = 0;
  virtual void sleep_ms(std::int64_t milliseconds) = 0;
};
// The steady clock of the system and a real sleep.
std::shared_ptr<SaverClock> steady_saver_clock();

struct SaveChannelState;

// Sending end of the unbounded request channel; copies share it. Never blocks.
class SaveSender {
 public:
  explicit SaveSender(std::shared_ptr<SaveChannelState> state);
  SaveSender(const SaveSender& other);
  SaveSender& operator=(const SaveSender&) = delete;
  ~SaveSender();
  // False once the receiving end is gone. A save request (0) sent while no earlier one is
  // waiting to be written stamps the channel with the clock's time: its burst's first request.
  bool send(std::uint8_t message) const;
  // For tests: true while the receiving end waits in receive() on an empty queue. A send
  // clears it at once, so a test that sends and then waits for it sees the saver's next wait.
  bool receiver_waiting() const;

 private:
  std::shared_ptr<SaveChannelState> state_;
};

// Receiving end; owned by the saver thread.
class SaveReceiver {
 public:
  explicit SaveReceiver(std::shared_ptr<SaveChannelState> state);
  SaveReceiver(SaveReceiver&& other) noexcept = default;
  SaveReceiver(const SaveReceiver&) = delete;
  ~SaveReceiver();
  // Blocks for the next message; none once every sending end is gone and the queue is empty.
  std::optional<std::uint8_t> receive();
  std::optional<std::uint8_t> try_receive();
  // When the oldest save request not yet covered by a write was sent; none when there is none.
  std::optional<std::int64_t> first_unsaved_ms() const;
  // A write is about to read the store (its lock is held): every request sent so far is
  // covered by it, so the next request begins a new burst.
  void mark_saving();
  // Closes the channel so that later sends fail; true when a save request (0 or 1) was
  // still queued, which the caller must then write itself.
  bool close_and_check_pending();

 private:
  std::shared_ptr<SaveChannelState> state_;
};

struct SaveChannel {
  SaveSender sender;
  SaveReceiver receiver;
};
// The channel's stamps come from `clock`.
SaveChannel make_save_channel(std::shared_ptr<SaverClock> clock = steady_saver_clock());

// Writes the dirty plan files (plans.json before plans-archive.json) from the cached plan
// texts, and clears the flags and last_save_error when every write succeeded; on a failure
// keeps both flags and records the first error. Refuses to write while writes are paused.
// Called with the store lock held; waits for a write of the saver's still under way.
void flush_store(Store& store);

// Body of the thread "plan-flush". Takes the store lock only to gather the bytes of a write
// and to settle it afterwards, never across the write and its fsync. A request
// that comes within one pass of the end of the last write is gathered, not written alone: it
// is most likely part of a burst that went on during that write. A plan that changed while a
// write was under way is written by another, gathered the same way.
// When anything throws, it records "保存线程异常停止：…" as the last save error and ends;
// later requests then write on their callers' threads.
void plan_flush_loop(SaveReceiver receiver, StorePtr store,
                     std::shared_ptr<SaverClock> clock = steady_saver_clock());

// One saver: its request slot and join slot. The process has one (below); tests make more.
// Lock order: the store lock, then request_mutex_; join_mutex_ is never held with the store.
class Saver {
 public:
  Saver() = default;
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;
  // Stops a thread still running and waits for it (tests); the process's saver lives forever.
  ~Saver();

  // Starts "plan-flush" on `store`. The request slot is filled once; a later start is ignored.
  void start(StorePtr store, std::shared_ptr<SaverClock> clock = steady_saver_clock());
  // With the store lock held, after setting the dirty flags. Never blocks on the saver: sends
  // 0, or when no saver runs (never started, or ended), flushes on the calling thread.
  void request_save(Store& store);
  // Sends 1 then 2 and waits up to `wait_ms` for the thread to end; a thread still writing
  // then is left to finish on its own. When the thread has ended already, writes what is
  // dirty on the calling thread. Called without the store lock.
  void stop(std::int64_t wait_ms = kStopWaitMs);

 private:
  Mutex request_mutex_;
  std::optional<SaveSender> sender_ VASKEL_GUARDED_BY(request_mutex_);  // set once
  StorePtr store_ VASKEL_GUARDED_BY(request_mutex_);  // set with sender_
  Mutex join_mutex_;
  std::optional<std::thread> thread_ VASKEL_GUARDED_BY(join_mutex_);
};

// The process's saver, filled by setup.
void start_plan_flush(StorePtr store);
void request_save(Store& store);
void stop_plan_flush();

}  // namespace vaskel
