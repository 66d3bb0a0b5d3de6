#pragma once

#include <atomic>
#include <mutex>

namespace plumora::window_state {

// Held while a saved state is applied to a window. Event handlers ask whether it is held without
// waiting, also from inside the restore on the same thread (a shown window may report its size
// at once), which a plain mutex's try_lock cannot answer safely.
class RestoreLock {
 public:
  void lock() {
    mutex_.lock();
    held_.store(true, std::memory_order_release);
  }
  void unlock() {
    held_.store(false, std::memory_order_release);
    mutex_.unlock();
  }
  bool is_held() const { return held_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> held_{false};
};

}  // namespace plumora::window_state
