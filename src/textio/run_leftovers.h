// Files a run creates and must not leave behind when it ends by a fatal error
// or a signal: an empty deck or journal would stop the next run (the deck's
// exclusive create) and hide the first cause; a half-written temporary is
// never worth keeping. The registry lives in preallocated storage, so that a
// signal handler can walk it.
#pragma once

#include <array>
#include <csignal>
#include <string_view>

namespace ewdeck::textio {

enum class Leftover {
  remove_if_empty,  // a file the run created, kept as soon as it holds a byte
  remove_always,    // a temporary, removed whatever it holds
};

// Registers the file at `path` (absolute), just created by this run and open
// on `fd`. Its device and inode are taken now; only that file is ever
// removed, never another one that later takes its name (keep `fd` open until
// the file is kept or removed, so that its inode cannot be given to another). False when the path
// is too long or the registry full: the file is then simply left, as any file
// would be.
bool register_leftover(std::string_view path, int fd, Leftover kind) noexcept;

// The file at `path` is kept (renamed into place, say): nothing removes it.
void forget_leftover(std::string_view path) noexcept;

// Removes every registered file that is still the one created and, for
// remove_if_empty, still empty; then forgets them all. Async-signal-safe.
void remove_leftovers() noexcept;

// The signals that end a run with its leftovers removed.
inline constexpr std::array<int, 3> leftover_signals{SIGINT, SIGTERM, SIGHUP};

// SIGINT, SIGTERM and SIGHUP remove the leftovers and then end the process by
// the same signal under its default action, so that the parent sees the
// signal (a shell shows 128 plus its number). A signal ignored when the
// process started (nohup, a background job) stays ignored.
void remove_leftovers_on_signals() noexcept;

// While held, such a signal is only noted (by any thread), so that a run
// putting several files in place can finish or undo the step under way
// before it ends: the steps are checked with held_signal, and releasing
// ends the run by a signal noted meanwhile, as if it came then. Holds may
// nest; the last release ends the run.
void hold_signals() noexcept;
int held_signal() noexcept;  // the signal noted while held, 0 if none
void release_signals() noexcept;

// Holds the signals for as long as it lives.
class HeldSignals {
 public:
  HeldSignals() noexcept { hold_signals(); }
  ~HeldSignals() { release_signals(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

}  // namespace ewdeck::textio
