// The threads that read a large list in parallel, shared by every such read
// in the process.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ewdeck::textio {

// Threads kept from one parallel read of a list to the next (the session's
// searches, the tools' passes): starting a dozen of them costs about a
// millisecond here, a good part of a search's time on every CPU, and far more
// when threads already at work are faulting in memory, as the ones started
// first would be. They are all made before any task starts, wait for the
// tasks of the next run and end with the process.
class ScanWorkers {
 public:
  ScanWorkers() = default;
  ScanWorkers(const ScanWorkers&) = delete;
  ScanWorkers& operator=(const ScanWorkers&) = delete;
  ~ScanWorkers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
  }  // the threads are joined here, each after the task it runs

  // task(i) for every i below `count`: 0 on this thread, the others on the
  // workers and on this thread as it comes free; returns when all are done.
  // Fewer workers than tasks (none can be started) only takes longer, as
  // does a run that finds another thread's run under way (or that a task
  // starts): its tasks then run here, in order.
  template <typename Task>
  void run(std::size_t count, Task& task) {
    std::unique_lock lock(mutex_);
    if (count_ != 0) {
      // Another run holds the workers: this one runs here, in order.
      lock.unlock();
      for (std::size_t i = 0; i < count; ++i) task(i);
      return;
    }
    while (threads_.size() + 1 < count) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    task_ = [](void* context, std::size_t i) { (*static_cast<Task*>(context))(i); };
    context_ = &task;
    next_ = 1;
    count_ = count;
    unfinished_ = count;
    lock.unlock();
    work_.notify_all();
    // Whatever happens here, the workers' tasks end before the ones they
    // work on can go.
    bool mine = true;  // a task taken here is under way
    struct Finish {
      ScanWorkers& workers;
      std::unique_lock<std::mutex>& lock;
      bool& mine;
      ~Finish() {
        if (!lock.owns_lock()) lock.lock();
        if (mine) --workers.unfinished_;
        // Nothing more is handed out.
        workers.unfinished_ -= workers.count_ - workers.next_;
        workers.next_ = workers.count_;
        workers.done_.wait(lock, [this] { return workers.unfinished_ == 0; });
        workers.count_ = 0;
      }
    } finish{*this, lock, mine};
    for (std::size_t i = 0;;) {
      task(i);
      lock.lock();
      --unfinished_;
      mine = false;
      if (next_ >= count_) break;
      i = next_++;
      mine = true;
      lock.unlock();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stopping_ || next_ < count_; });
      if (stopping_) return;
      const std::size_t i = next_++;
      void (*const task)(void*, std::size_t) = task_;
      void* const context = context_;
      lock.unlock();
      task(context, i);
      lock.lock();
      if (--unfinished_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  void (*task_)(void*, std::size_t) = nullptr;
  void* context_ = nullptr;
  std::size_t next_ = 0;        // the next task to hand out
  std::size_t count_ = 0;       // tasks of the scan under way; 0 between scans
  std::size_t unfinished_ = 0;  // tasks not yet done
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: they stop before the rest goes
};

// The process's workers.
ScanWorkers& scan_workers();

}  // namespace ewdeck::textio
