#include "cli/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "textio/exit_status.h"
#include "textio/system_calls.h"

namespace ewdeck::cli {

namespace {

// Writes all of `text` to `fd`; the error number of the refusal, or 0.
}  // namespace

// After the first refusal nothing more is written: what follows would only
// be a part of the output with a hole in it.
class StandardOutput::Buffer final : public std::streambuf {
 public:
  Buffer() : space_(std::size_t{64} << 10) { setp(space_.data(), space_.data() + space_.size()); }
  int error() const noexcept { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() noexcept {
    if (error_ == 0) {
      error_ = textio::write_all(STDOUT_FILENO, std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    }
    setp(space_.data(), space_.data() + space_.size());
    return error_ == 0;
  }

  std::vector<char> space_;
  int error_ = 0;
};

StandardOutput::StandardOutput() : buffer_(std::make_unique<Buffer>()), stream_(buffer_.get()) {}

StandardOutput::~StandardOutput() = default;

int StandardOutput::finish() {
  stream_.flush();
  return buffer_->error() == 0 ? textio::exit_code(textio::ExitStatus::success)
                               : report_output_failure(buffer_->error());
}

bool standard_output_is_open() noexcept { return ::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF; }

int report_output_failure(int error) {
  const std::string line = std::string("ewdeck: standard output: ") + std::strerror(error) + '\n';
  textio::write_all(STDERR_FILENO, line);
  return textio::exit_code(textio::ExitStatus::output_failure);
}

}  // namespace ewdeck::cli
