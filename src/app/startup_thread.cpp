/*
 * Runs a task on a thread with a chosen stack size and blocks until it has finished. A failure to
 * prepare or create the thread gives one common error, and the task has then not run.
 */
#include "app/startup_thread.hpp"

#include <pthread.h>

#include <memory>

namespace plumora::app {

namespace {

void* thread_entry(void* arg) {
  (*static_cast<std::function<void()>*>(arg))();
  return nullptr;
}

struct ThreadAttr {
  pthread_attr_t attr{};
  bool ready = pthread_attr_init(&attr) == 0;
  ~ThreadAttr() {
    if (ready) pthread_attr_destroy(&attr);
  }
  ThreadAttr() = default;
  ThreadAttr(const ThreadAttr&) = delete;
  ThreadAttr& operator=(const ThreadAttr&) = delete;
};

}  // namespace

ThreadRunner posix_thread_runner() {
  return [](std::size_t stack_size, std::function<void()> body) -> Result<void> {
    ThreadAttr attr;
    if (!attr.ready || pthread_attr_setstacksize(&attr.attr, stack_size) != 0) {
      return fail(kStartupThreadError);
    }
    pthread_t thread{};
    // `body` is passed by address; the join below keeps it alive until the thread ends.
    if (pthread_create(&thread, &attr.attr, thread_entry, &body) != 0) {
      return fail(kStartupThreadError);
    }
    pthread_join(thread, nullptr);
    return {};
  };
}

}  // namespace plumora::app
