// Refuses one system call of the program under test, the way a failing disk
// or an exhausted process would, so that the tests can see what the program
// then reports and what stays in its files. Loaded with LD_PRELOAD; it does
// nothing unless told through the environment:
//
//   EWDECK_FAULT_CALL   open, read, write, close, truncate, seek, lock,
//                       rename or link (read and write cover pread and
//                       pwrite; lock is an fcntl lock request or flock;
//                       rename and link concern the new name)
//   EWDECK_FAULT_PATH   the absolute name of the file the call must concern;
//                       a last '*' stands for any ending (a temporary's
//                       name, made up by the program)
//   EWDECK_FAULT_AT     which such call fails, counting from 1 (default 1)
//   EWDECK_FAULT_ERRNO  the error number it fails with
//
// Only that one call fails; every other call goes to the C library unchanged.
//
//   EWDECK_FAULT_SIGNAL a signal number: that call, instead of failing,
//                       raises the signal in the calling thread first and
//                       then goes on if the program lives on (a kill or a
//                       signal that comes just as the program makes the
//                       call; link and rename concern the new name)
//   EWDECK_FAULT_THEN   kill: instead of failing, the chosen call is never
//                       made and the process is killed (SIGKILL), as by a
//                       crash or kill -9 just before it
//                       rename: instead of failing, the file named by
//                       EWDECK_FAULT_FROM is renamed over EWDECK_FAULT_PATH
//                       just before the chosen call, which then goes on
//                       (another process replacing the file meanwhile)
//
// EWDECK_FAULT_CALL=tear stands for a read that met a writer halfway, with
// the file's size and time as before: the read (or pread) succeeds, but the
// byte EWDECK_FAULT_BYTE of what it read (counting from 0) reads as 'x'.
// EWDECK_FAULT_CALL=touch stands for a writer that wrote the file again,
// byte for byte, during the read: the read succeeds as it is, and the file
// then has a new modification time.
//
//   EWDECK_TRACE        a file to which every write and truncation that
//                       succeeds is appended, in the order made:
//                       "W <fd> <path>\t<offset>\t<count>\n" and the bytes
//                       written, then a line feed (offset -1: a plain write);
//                       "T <fd> <path>\t<length>\n" for a truncation.
//
// The library is built without sanitizers and calls nothing but the C
// library, so that it can sit between a sanitizer runtime and the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Call { none, open, read, write, close, truncate, seek, lock, rename, link, tear, touch };

struct Fault {
  Call call = Call::none;
  const char* path = nullptr;
  long at = 1;
  int error = 0;
  long byte = 0;                      // tear: the byte of the read that changes
  bool kill = false;                  // the process dies instead of making the call
  const char* rename_from = nullptr;  // renamed over `path` before the call, which then goes on
  long seen = 0;
  int signal = 0;  // raised at the call instead of refusing it
};

Call call_named(const char* name) {
  if (name == nullptr) return Call::none;
  struct Named {
    const char* name;
    Call call;
  };
  static constexpr Named names[] = {{"open", Call::open},   {"read", Call::read},         {"write", Call::write},
                                    {"close", Call::close}, {"truncate", Call::truncate}, {"seek", Call::seek},
                                    {"lock", Call::lock},   {"rename", Call::rename},     {"link", Call::link},
                                    {"tear", Call::tear},   {"touch", Call::touch}};
  for (const Named& named : names) {
    if (std::strcmp(named.name, name) == 0) return named.call;
  }
  return Call::none;
}

Fault& fault() {
  static Fault loaded = [] {
    Fault f;
    f.path = std::getenv("EWDECK_FAULT_PATH");
    f.call = f.path != nullptr ? call_named(std::getenv("EWDECK_FAULT_CALL")) : Call::none;
    if (const char* at = std::getenv("EWDECK_FAULT_AT")) f.at = std::strtol(at, nullptr, 10);
    if (const char* error = std::getenv("EWDECK_FAULT_ERRNO"))
      f.error = static_cast<int>(std::strtol(error, nullptr, 10));
    if (const char* byte = std::getenv("EWDECK_FAULT_BYTE")) f.byte = std::strtol(byte, nullptr, 10);
    if (const char* number = std::getenv("EWDECK_FAULT_SIGNAL"))
      f.signal = static_cast<int>(std::strtol(number, nullptr, 10));
    const char* const then = std::getenv("EWDECK_FAULT_THEN");
    f.kill = then != nullptr && std::strcmp(then, "kill") == 0;
    if (then != nullptr && std::strcmp(then, "rename") == 0) f.rename_from = std::getenv("EWDECK_FAULT_FROM");
    return f;
  }();
  return loaded;
}

// The name the descriptor has, or an empty text.
void name_of(int fd, char* target, std::size_t size) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, target, size - 1);
  target[length < 0 ? 0 : length] = '\0';
}

bool path_is_target(const char* path) {
  const char* const target = fault().path;
  if (target == nullptr || path == nullptr) return false;
  const std::size_t length = std::strlen(target);
  if (length > 0 && target[length - 1] == '*') return std::strncmp(path, target, length - 1) == 0;
  return std::strcmp(path, target) == 0;
}

bool descriptor_is_target(int fd) {
  char target[4097];
  name_of(fd, target, sizeof target);
  return path_is_target(target);
}

void rename_over_target(const char* from);

// True when this call is the one to refuse; errno is then set. The file is
// looked at only for the kind of call being refused.
template <typename ConcernsTarget>
bool refuse(Call call, ConcernsTarget concerns_target) {
  Fault& f = fault();
  if (f.call != call || !concerns_target()) return false;
  if (++f.seen != f.at) return false;
  if (f.signal != 0) {
    const int saved = errno;
    ::raise(f.signal);
    errno = saved;
    return false;
  }
  if (f.kill) ::kill(::getpid(), SIGKILL);
  if (f.rename_from != nullptr) {
    const int saved = errno;
    rename_over_target(f.rename_from);
    errno = saved;
    return false;
  }
  errno = f.error;
  return true;
}

bool refuse_path(Call call, const char* path) {
  return refuse(call, [path] { return path_is_target(path); });
}
bool refuse_fd(Call call, int fd) {
  return refuse(call, [fd] { return descriptor_is_target(fd); });
}

// A read that succeeded: torn, or its file touched, when it is the one to change.
ssize_t torn(int fd, void* into, ssize_t got) {
  Fault& f = fault();
  if (got <= 0 || (f.call != Call::tear && f.call != Call::touch) || !descriptor_is_target(fd) || ++f.seen != f.at) {
    return got;
  }
  if (f.call == Call::touch) {
    const int saved = errno;
    ::futimens(fd, nullptr);
    errno = saved;
    return got;
  }
  if (f.byte >= 0 && f.byte < got) static_cast<char*>(into)[f.byte] = 'x';
  return got;
}

// The C library's own function of that name.
template <typename Function>
Function next(const char* name) {
  void* const found = ::dlsym(RTLD_NEXT, name);
  Function function;
  static_assert(sizeof function == sizeof found);
  std::memcpy(&function, &found, sizeof function);
  return function;
}

using OpenFunction = int (*)(const char*, int, ...);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);
using CloseFunction = int (*)(int);
using TruncateFunction = int (*)(int, off_t);
using SeekFunction = off_t (*)(int, off_t, int);
using FcntlFunction = int (*)(int, int, ...);
using FlockFunction = int (*)(int, int);
using RenameFunction = int (*)(const char*, const char*);
using LinkFunction = int (*)(const char*, const char*);

void rename_over_target(const char* from) {
  static const auto real = next<RenameFunction>("rename");
  real(from, fault().path);
}

// Appends to the trace with the C library's own calls, which this library
// never sees; errno is left as the traced call set it.
void trace(const char* kind, int fd, long long number, const void* bytes, std::size_t count, bool with_bytes) {
  static const char* const path = std::getenv("EWDECK_TRACE");
  if (path == nullptr) return;
  static const auto real_open = next<OpenFunction>("open");
  static const auto real_write = next<WriteFunction>("write");
  static int trace_fd = -1;
  const int saved = errno;
  if (trace_fd < 0) trace_fd = real_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  char name[4097];
  name_of(fd, name, sizeof name);
  char head[4200];
  const int length = std::snprintf(head, sizeof head, "%s %d %s\t%lld", kind, fd, name, number);
  auto put = [&](const void* from, std::size_t size) {
    const char* at = static_cast<const char*>(from);
    while (size > 0) {
      const ssize_t written = real_write(trace_fd, at, size);
      if (written <= 0) return;
      at += written;
      size -= static_cast<std::size_t>(written);
    }
  };
  if (trace_fd >= 0 && length > 0) {
    put(head, static_cast<std::size_t>(length));
    if (with_bytes) {
      const int counted = std::snprintf(head, sizeof head, "\t%zu\n", count);
      put(head, static_cast<std::size_t>(counted));
      put(bytes, count);
    }
    put("\n", 1);
  }
  errno = saved;
}

ssize_t traced_write(int fd, long long offset, const void* from, ssize_t written) {
  if (written > 0) trace("W", fd, offset, from, static_cast<std::size_t>(written), true);
  return written;
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned int)) : 0;
}

int open_as(const char* name, const char* path, int flags, mode_t mode) {
  if (refuse_path(Call::open, path)) return -1;
  static const auto real = next<OpenFunction>(name);
  return real(path, flags, mode);
}

// The commands whose third argument is a pointer, and those without one.
bool takes_pointer(int command) {
  switch (command) {
    case F_SETLK:
    case F_SETLKW:
    case F_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
    case F_OFD_GETLK:
    case F_GETOWN_EX:
    case F_SETOWN_EX:
      return true;
    default:
      return false;
  }
}

bool takes_nothing(int command) {
  switch (command) {
    case F_GETFD:
    case F_GETFL:
    case F_GETOWN:
    case F_GETSIG:
    case F_GETLEASE:
    case F_GETPIPE_SZ:
    case F_GET_SEALS:
      return true;
    default:
      return false;
  }
}

int fcntl_as(const char* name, int fd, int command, va_list arguments) {
  static const auto real = next<FcntlFunction>(name);
  if (takes_pointer(command)) {
    void* const argument = va_arg(arguments, void*);
    const bool lock_request = command == F_SETLK || command == F_SETLKW;
    if (lock_request && refuse_fd(Call::lock, fd)) return -1;
    return real(fd, command, argument);
  }
  if (takes_nothing(command)) return real(fd, command);
  return real(fd, command, va_arg(arguments, int));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_as("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_as("open64", path, flags, mode);
}

ssize_t read(int fd, void* into, size_t count) {
  if (refuse_fd(Call::read, fd)) return -1;
  static const auto real = next<ReadFunction>("read");
  return torn(fd, into, real(fd, into, count));
}

ssize_t pread(int fd, void* into, size_t count, off_t offset) {
  if (refuse_fd(Call::read, fd)) return -1;
  static const auto real = next<PreadFunction>("pread");
  return torn(fd, into, real(fd, into, count, offset));
}

ssize_t pread64(int fd, void* into, size_t count, off_t offset) {
  if (refuse_fd(Call::read, fd)) return -1;
  static const auto real = next<PreadFunction>("pread64");
  return torn(fd, into, real(fd, into, count, offset));
}

ssize_t write(int fd, const void* from, size_t count) {
  if (refuse_fd(Call::write, fd)) return -1;
  static const auto real = next<WriteFunction>("write");
  return traced_write(fd, -1, from, real(fd, from, count));
}

ssize_t pwrite(int fd, const void* from, size_t count, off_t offset) {
  if (refuse_fd(Call::write, fd)) return -1;
  static const auto real = next<PwriteFunction>("pwrite");
  return traced_write(fd, offset, from, real(fd, from, count, offset));
}

ssize_t pwrite64(int fd, const void* from, size_t count, off_t offset) {
  if (refuse_fd(Call::write, fd)) return -1;
  static const auto real = next<PwriteFunction>("pwrite64");
  return traced_write(fd, offset, from, real(fd, from, count, offset));
}

int close(int fd) {
  if (refuse_fd(Call::close, fd)) {
    // Linux releases the descriptor even when close reports an error.
    const int error = errno;
    static const auto real = next<CloseFunction>("close");
    real(fd);
    errno = error;
    return -1;
  }
  static const auto real = next<CloseFunction>("close");
  return real(fd);
}

int ftruncate(int fd, off_t length) {
  if (refuse_fd(Call::truncate, fd)) return -1;
  static const auto real = next<TruncateFunction>("ftruncate");
  const int result = real(fd, length);
  if (result == 0) trace("T", fd, length, nullptr, 0, false);
  return result;
}

int ftruncate64(int fd, off_t length) {
  if (refuse_fd(Call::truncate, fd)) return -1;
  static const auto real = next<TruncateFunction>("ftruncate64");
  const int result = real(fd, length);
  if (result == 0) trace("T", fd, length, nullptr, 0, false);
  return result;
}

off_t lseek(int fd, off_t offset, int whence) {
  if (refuse_fd(Call::seek, fd)) return -1;
  static const auto real = next<SeekFunction>("lseek");
  return real(fd, offset, whence);
}

off_t lseek64(int fd, off_t offset, int whence) {
  if (refuse_fd(Call::seek, fd)) return -1;
  static const auto real = next<SeekFunction>("lseek64");
  return real(fd, offset, whence);
}

int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  const int result = fcntl_as("fcntl", fd, command, arguments);
  va_end(arguments);
  return result;
}

int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  const int result = fcntl_as("fcntl64", fd, command, arguments);
  va_end(arguments);
  return result;
}

int flock(int fd, int operation) noexcept {
  const bool lock_request = (operation & (LOCK_SH | LOCK_EX)) != 0;
  if (lock_request && refuse_fd(Call::lock, fd)) return -1;
  static const auto real = next<FlockFunction>("flock");
  return real(fd, operation);
}

int rename(const char* from, const char* to) noexcept {
  if (refuse_path(Call::rename, to)) return -1;
  static const auto real = next<RenameFunction>("rename");
  return real(from, to);
}

int link(const char* from, const char* to) noexcept {
  if (refuse_path(Call::link, to)) return -1;
  static const auto real = next<LinkFunction>("link");
  return real(from, to);
}

}  // extern "C"
