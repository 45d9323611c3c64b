#include "textio/scan_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ewdeck::textio {
namespace {

using namespace std::chrono_literals;

// Runs of every size, one after another on the same workers: every task of
// every run exactly once, all of them done when run returns.
TEST(ScanWorkers, EveryTaskOfEveryRunOnceAndDoneOnReturn) {
  ScanWorkers workers;
  for (int round = 0; round < 300; ++round) {
    for (const std::size_t count : {1U, 2U, 3U, 5U, 13U, 40U}) {
      std::vector<std::atomic<int>> runs(count);
      auto task = [&](std::size_t i) { runs[i].fetch_add(1); };
      workers.run(count, task);
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << "round " << round << " task " << i;
    }
  }
}

// The caller's task waits until another task has started, which only a
// worker can have started: a run whose workers are never woken, or woken
// for the run before, would leave it to the caller, after its own.
TEST(ScanWorkers, TheWorkersTakeTasksWhileTheCallerRunsItsOwn) {
  ScanWorkers workers;
  for (int round = 0; round < 50; ++round) {
    std::atomic<bool> second_started{false};
    bool seen_in_time = false;
    std::thread::id second_thread;
    auto task = [&](std::size_t i) {
      if (i == 1) {
        second_thread = std::this_thread::get_id();
        second_started.store(true);
        return;
      }
      const auto give_up = std::chrono::steady_clock::now() + 20s;
      while (!second_started.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
      seen_in_time = second_started.load();
    };
    workers.run(2, task);
    ASSERT_TRUE(seen_in_time) << "round " << round;
    EXPECT_NE(second_thread, std::this_thread::get_id()) << "round " << round;
  }
}

// A task that starts a run of its own: that run's tasks run on the task's
// thread, in order, and the outer run still runs each of its tasks once.
TEST(ScanWorkers, ARunStartedByATaskRunsHereInOrder) {
  ScanWorkers workers;
  std::vector<std::atomic<int>> outer(6);
  std::atomic<int> out_of_order{0};
  auto task = [&](std::size_t i) {
    const std::thread::id here = std::this_thread::get_id();
    std::size_t expected = 0;
    auto inner = [&](std::size_t j) {
      if (j != expected++ || std::this_thread::get_id() != here) out_of_order.fetch_add(1);
    };
    workers.run(4, inner);
    if (expected != 4) out_of_order.fetch_add(1);
    outer[i].fetch_add(1);
  };
  workers.run(outer.size(), task);
  EXPECT_EQ(out_of_order.load(), 0);
  for (std::size_t i = 0; i < outer.size(); ++i) EXPECT_EQ(outer[i].load(), 1) << i;
}

// Two threads that run at the same time on the same workers: one of them
// holds the workers, the other runs its tasks itself; each task once.
TEST(ScanWorkers, RunsFromTwoThreadsAtOnce) {
  ScanWorkers workers;
  std::atomic<int> wrong{0};
  auto runs = [&] {
    for (int round = 0; round < 200; ++round) {
      std::vector<std::atomic<int>> done(7);
      auto task = [&](std::size_t i) { done[i].fetch_add(1); };
      workers.run(done.size(), task);
      for (const std::atomic<int>& d : done) {
        if (d.load() != 1) wrong.fetch_add(1);
      }
    }
  };
  {
    std::jthread other(runs);
    runs();
  }
  EXPECT_EQ(wrong.load(), 0);
}

// The caller's task throws: the run hands out nothing more, waits for the
// tasks under way on the workers, and the workers serve the next run.
TEST(ScanWorkers, ATaskThatThrowsHereWaitsForTheWorkersTasks) {
  ScanWorkers workers;
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> worker_started{false};
    std::atomic<bool> worker_done{false};
    auto task = [&](std::size_t i) {
      if (i == 1) {
        worker_started.store(true);
        std::this_thread::sleep_for(2ms);
        worker_done.store(true);
        return;
      }
      if (i == 0) {
        const auto give_up = std::chrono::steady_clock::now() + 20s;
        while (!worker_started.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
        throw std::runtime_error("task 0");
      }
    };
    EXPECT_THROW(workers.run(2, task), std::runtime_error);
    EXPECT_EQ(worker_done.load(), worker_started.load()) << "round " << round;

    std::vector<std::atomic<int>> next(5);
    auto again = [&](std::size_t i) { next[i].fetch_add(1); };
    workers.run(next.size(), again);
    for (std::size_t i = 0; i < next.size(); ++i) EXPECT_EQ(next[i].load(), 1) << "round " << round;
  }
}

}  // namespace
}  // namespace ewdeck::textio
