// The saver: plan writers mark the store dirty and call request_save, which hands a one-byte
// request to the thread "plan-flush"; it writes a lone request at once and gathers a burst in
// 200 ms passes, then writes once. The process-wide request and join slots live here.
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
inline constexpr std::int64_t kStopWaitMs = 3000;

struct SaveChannelState;

// Sending end of the unbounded request channel; copies share it. Never blocks.
class SaveSender {
 public:
  explicit SaveSender(std::shared_ptr<SaveChannelState> state);
  SaveSender(const SaveSender& other);
  SaveSender& operator=(const SaveSender&) = delete;
  ~SaveSender();
  // False once the receiving end is gone.
  bool send(std::uint8_t message) const;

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
SaveChannel make_save_channel();

// The wait between gathering passes; a seam so that tests release passes by hand.
class PassWaiter {
 public:
  virtual ~PassWaiter() = default;
  virtual void wait_ms(std::int64_t milliseconds) = 0;
};
// Sleeps the real time.
std::shared_ptr<PassWaiter> sleeping_waiter();

// Writes the dirty plan files (plans.json before plans-archive.json), refreshes plans_text,
// and clears the flags and last_save_error when every write succeeded; on a failure keeps
// both flags and records the first error. Refuses to write while writes are paused.
// Called with the store lock held.
void flush_store(Store& store);

// Body of the thread "plan-flush". Takes the store lock only around flush_store. When
// anything throws, it records "保存线程异常停止：…" as the last save error and ends; later
// requests then write on their callers' threads.
void plan_flush_loop(SaveReceiver receiver, StorePtr store,
                     std::shared_ptr<PassWaiter> waiter = sleeping_waiter());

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
  void start(StorePtr store, std::shared_ptr<PassWaiter> waiter = sleeping_waiter());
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
