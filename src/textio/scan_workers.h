// The threads that read a large list in parallel, shared by every such read
// in the process.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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
//
// A run is handed out without a lock: woken together, a dozen threads that
// each had to take one mutex in turn before their first task started one
// after another, a few tens of microseconds apart, on every search.
class ScanWorkers {
 public:
  ScanWorkers() = default;
  ScanWorkers(const ScanWorkers&) = delete;
  ScanWorkers& operator=(const ScanWorkers&) = delete;
  ~ScanWorkers() {
    stopping_.store(true);
    generation_.fetch_add(1);
    generation_.notify_all();
  }  // the threads are joined here, each after the task it runs

  // task(i) for every i below `count`: 0 on this thread, the others on the
  // workers and on this thread as it comes free; returns when all are done.
  // Fewer workers than tasks (none can be started) only takes longer, as
  // does a run that finds another thread's run under way (or that a task
  // starts): its tasks then run here, in order.
  template <typename Task>
  void run(std::size_t count, Task& task) {
    if (busy_.exchange(true, std::memory_order_acquire)) {
      // Another run holds the workers: this one runs here, in order.
      for (std::size_t i = 0; i < count; ++i) task(i);
      return;
    }
    struct Release {
      std::atomic<bool>& busy;
      ~Release() { busy.store(false, std::memory_order_release); }
    } release{busy_};
    while (threads_.size() + 1 < count) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    Run current{[](void* context, std::size_t i) { (*static_cast<Task*>(context))(i); }, &task, count};
    current_.store(&current);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    // Whatever happens here, the workers' tasks end before the ones they
    // work on can go.
    struct Finish {
      ScanWorkers& workers;
      Run& run;
      ~Finish() {
        run.next.store(run.count);  // nothing more is handed out
        workers.current_.store(nullptr);
        // A worker that comes in after this finds no run; one already in
        // may still run a task of this one.
        for (std::uint32_t inside = workers.entered_.load(); inside != 0; inside = workers.entered_.load()) {
          workers.entered_.wait(inside);
        }
      }
    } finish{*this, current};
    task(0);
    for (std::size_t i = current.next.fetch_add(1); i < count; i = current.next.fetch_add(1)) task(i);
  }

 private:
  // The tasks of one run, on the stack of the thread that runs it.
  struct Run {
    void (*call)(void*, std::size_t);
    void* context;
    std::size_t count;
    std::atomic<std::size_t> next{1};  // the next task to hand out; 0 is the caller's
  };

  void work() {
    for (;;) {
      const std::uint32_t seen = generation_.load(std::memory_order_acquire);
      if (stopping_.load()) return;
      entered_.fetch_add(1);
      if (Run* const run = current_.load(); run != nullptr) {
        for (std::size_t i = run->next.fetch_add(1); i < run->count; i = run->next.fetch_add(1)) {
          run->call(run->context, i);
        }
      }
      if (entered_.fetch_sub(1) == 1) entered_.notify_all();
      generation_.wait(seen);  // returns at once if a run began since `seen`
    }
  }

  std::atomic<bool> busy_{false};             // a run holds the workers
  std::atomic<Run*> current_{nullptr};        // the run under way, if any
  std::atomic<std::uint32_t> generation_{0};  // counts the runs begun (and the end)
  std::atomic<std::uint32_t> entered_{0};     // workers that may be looking at a run
  std::atomic<bool> stopping_{false};
  std::vector<std::jthread> threads_;  // last: they stop before the rest goes
};

// The process's workers.
ScanWorkers& scan_workers();

}  // namespace ewdeck::textio
