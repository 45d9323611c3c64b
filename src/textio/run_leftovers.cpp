#include "textio/run_leftovers.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace ewdeck::textio {

namespace {

// A run creates a deck, a journal and now and then a temporary; a build of
// many stars holds the two temporaries of each session under way, one
// session per scan thread.
constexpr std::size_t max_leftovers = 64;
constexpr std::size_t max_path = 4096;

struct Entry {
  std::atomic<bool> active{false};  // set last when registering, cleared first when forgetting
  Leftover kind = Leftover::remove_if_empty;
  dev_t device = 0;
  ino_t inode = 0;
  std::array<char, max_path + 1> path{};
};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flags");
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler notes a held signal");

std::array<Entry, max_leftovers> entries;
std::atomic<int> holding{0};  // how many holds are in force (they may nest)
std::atomic<int> held{0};
// Threads registering at once must not take the same entry. The signal
// handler never takes it: it only reads the flags.
std::mutex registering;

bool same_path(const Entry& entry, std::string_view path) {
  return std::strlen(entry.path.data()) == path.size() && std::memcmp(entry.path.data(), path.data(), path.size()) == 0;
}

void remove_one(Entry& entry) noexcept {
  if (!entry.active.exchange(false)) return;
  struct stat info {};
  // lstat: a symbolic link that has taken the name is not the file created.
  if (::lstat(entry.path.data(), &info) != 0) return;
  if (info.st_dev != entry.device || info.st_ino != entry.inode || !S_ISREG(info.st_mode)) return;
  if (entry.kind == Leftover::remove_if_empty && info.st_size != 0) return;
  ::unlink(entry.path.data());
}

void leave(int signal_number) noexcept {
  remove_leftovers();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  // Blocked while its handler runs: the raised signal arrives as the mask is
  // lifted (at once when the run leaves as it releases held signals). raise and the mask are this thread's (a search
  // may run threads).
  sigset_t this_signal;
  sigemptyset(&this_signal);
  sigaddset(&this_signal, signal_number);
  ::raise(signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &this_signal, nullptr);
}

extern "C" void leave_by_signal(int signal_number) {
  const int saved = errno;
  if (holding.load() > 0) {
    int none = 0;
    held.compare_exchange_strong(none, signal_number);
  } else {
    leave(signal_number);
  }
  errno = saved;
}

}  // namespace

bool register_leftover(std::string_view path, int fd, Leftover kind) noexcept {
  if (path.empty() || path.size() > max_path || path.find('\0') != std::string_view::npos) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const std::lock_guard lock(registering);
  for (Entry& entry : entries) {
    if (entry.active.load()) continue;
    entry.kind = kind;
    entry.device = info.st_dev;
    entry.inode = info.st_ino;
    std::memcpy(entry.path.data(), path.data(), path.size());
    entry.path[path.size()] = '\0';
    entry.active.store(true);
    return true;
  }
  return false;
}

void forget_leftover(std::string_view path) noexcept {
  const std::lock_guard lock(registering);
  for (Entry& entry : entries) {
    if (entry.active.load() && same_path(entry, path)) entry.active.store(false);
  }
}

void remove_leftovers() noexcept {
  for (Entry& entry : entries) remove_one(entry);
}

void remove_leftovers_on_signals() noexcept {
  for (const int signal_number : leftover_signals) {
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = leave_by_signal;
    sigemptyset(&action.sa_mask);
    // The others wait while one of them is removing the files.
    for (const int other : leftover_signals) sigaddset(&action.sa_mask, other);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void hold_signals() noexcept { holding.fetch_add(1); }

int held_signal() noexcept { return held.load(); }

void release_signals() noexcept {
  if (holding.fetch_sub(1) != 1) return;
  // A signal coming after this finds the run no longer holding and ends it itself.
  if (const int signal_number = held.exchange(0); signal_number != 0) leave(signal_number);
}

}  // namespace ewdeck::textio
