// The program at a real terminal: a pseudo-terminal stands in for the user's.
// Each prompt must be on the screen before the answer is asked for, the
// answer is echoed on the prompt's line, and the end-of-input key at a
// question ends the run with the report naming the terminal device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/support/console.h"
#include "e2e/support/session.h"

namespace e2e {
namespace {

constexpr char kEndOfInputKey = '\x04';  // the terminal's default VEOF, control-D

// The program started on a fresh pseudo-terminal as its standard input and
// output, with standard error kept apart in a file.
class TerminalRun {
 public:
  TerminalRun(const Session& s, const std::string& err_path) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
    const char* name = ptsname(master_);
    if (name == nullptr) throw std::runtime_error("ptsname failed");
    device_ = name;

    std::vector<std::string> env_text;
    for (const auto& [key, value] : s.env) env_text.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string binary = EWDECK_BINARY;
    std::vector<char*> argv{binary.data(), nullptr};

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // A session of its own with the terminal as its controlling terminal,
      // as a login shell would start it.
      if (setsid() < 0) _exit(127);
      const int terminal = open(device_.c_str(), O_RDWR);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (terminal < 0 || err < 0) _exit(127);
      if (dup2(terminal, 0) < 0 || dup2(terminal, 1) < 0 || dup2(err, 2) < 0) _exit(127);
      close(terminal);
      close(err);
      close(master_);
      if (chdir(s.dir.path().c_str()) != 0) _exit(127);
      alarm(60);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    close(master_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  const std::string& device() const { return device_; }
  const std::string& screen() const { return screen_; }

  // Reads what the terminal shows until the screen ends with `text`; false
  // when it does not appear within ten seconds.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ends_with(text)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  void type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("cannot type at the terminal");
    }
  }

  // Waits for the end of the run, reading the screen to its last byte.
  int exit_status() {
    const int status = wait_status();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The signal that ended the run, or 0 when it exited.
  int end_signal() {
    const int status = wait_status();
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

  // Answers each question once it is on the screen; returns the screen the
  // exchange should have left (the terminal echoes each answer and shows its
  // line end as carriage return and line feed).
  std::string answer(const std::vector<std::pair<std::string_view, std::string>>& questions) {
    std::string expected;
    for (const auto& [question, answer] : questions) {
      expected += question;
      if (!wait_for(std::string(question))) throw std::runtime_error("never asked; screen so far: " + screen_);
      type(answer + "\n");
      expected += answer + "\r\n";
    }
    return expected;
  }

 private:
  int wait_status() {
    while (read_some(10000)) {
    }
    if (!waited_) {
      waitpid(pid_, &status_, 0);
      waited_ = true;
    }
    return status_;
  }
  bool ends_with(const std::string& text) const {
    return screen_.size() >= text.size() && screen_.compare(screen_.size() - text.size(), text.size(), text) == 0;
  }
  // False at the terminal's hang-up (the program has gone) or on time out.
  bool read_some(int timeout_ms) {
    struct pollfd ready {
      master_, POLLIN, 0
    };
    if (poll(&ready, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int master_ = -1;
  std::string device_;
  pid_t pid_ = -1;
  bool waited_ = false;
  int status_ = 0;
  std::string screen_;
};

TEST(Terminal, AnswersTypedOnThePromptLineThenTheEndOfInputKey) {
  Session s;
  s.line_list({fe1_438()});
  const std::string star = "HD 140283";
  TempDir capture;
  TerminalRun run(s, capture.file("stderr"));

  // The terminal echoes each answer after its prompt; its line end shows as
  // carriage return and line feed.
  const std::pair<std::string_view, std::string> questions[] = {
      {prompt::star, star},           {prompt::vtur, "0"},         {prompt::prof, "1"},     {prompt::line, "1"},
      {prompt::wavelength, "438.35"}, {prompt::tolerance, "0.01"}, {prompt::width, "12.5"}, {prompt::code, "26"},
  };
  std::string expected_screen;
  for (const auto& [question, answer] : questions) {
    expected_screen += question;
    ASSERT_TRUE(run.wait_for(std::string(question))) << "screen so far: " << run.screen();
    run.type(answer + "\n");
    expected_screen += answer + "\r\n";
  }
  // The line found is confirmed before the next question.
  expected_screen +=
      "   found record        1:  438.3545 nm, code  26.00, log gf   0.200,    0.0045 from   438.3500\r\n";
  ASSERT_TRUE(run.wait_for(std::string(prompt::line))) << "screen so far: " << run.screen();
  expected_screen += prompt::line;
  run.type(std::string(1, kEndOfInputKey));

  EXPECT_EQ(run.exit_status(), 24);
  EXPECT_EQ(run.screen(), expected_screen);
  EXPECT_EQ(read_file(capture.file("stderr")), severe(24, "end-of-file during read, unit -3, file " + run.device()));
  const DeckLine fe1 = matched(fe1_438(), fe1_nelion);
  EXPECT_EQ(s.deck(), lines({card80("PROF"), line_header(12.5f, 438.35f, star), record_a(fe1), record_b(fe1)}));
  std::vector<std::string> journal{card80("PROF")};
  append(journal, journal_entry(journalled(438.35f, 0.01f, 12.5f, fe1)));
  EXPECT_EQ(s.journal(), lines(journal));
}

// At a terminal each line found is confirmed with the record it was matched
// with, in fixed columns, and the line not found names its code with the two
// decimals of the code field. The same answers from a pipe see the prompts
// alone, as ever, and leave the same deck and journal.
TEST(Terminal, LinesFoundAndNotFoundAreSaid) {
  const std::pair<std::string_view, std::string> start[] = {
      {prompt::star, "HD 1"},         {prompt::vtur, "0"},         {prompt::prof, "1"},     {prompt::line, "1"},
      {prompt::wavelength, "438.35"}, {prompt::tolerance, "0.01"}, {prompt::width, "12.5"}, {prompt::code, "26"}};
  const std::pair<std::string_view, std::string> second[] = {{prompt::line, "1"},
                                                             {prompt::wavelength, "492.39"},
                                                             {prompt::tolerance, "0.01"},
                                                             {prompt::width, "20.1"},
                                                             {prompt::code, "26.01"}};
  const std::pair<std::string_view, std::string> last[] = {{prompt::line, "1"},
                                                           {prompt::wavelength, "516.9"},
                                                           {prompt::tolerance, "1e-3"},
                                                           {prompt::width, "20"},
                                                           {prompt::code, "26"}};
  const std::pair<std::string_view, std::string> model_file[] = {{"   type the name of the model file ", "model.dat"}};
  const auto prepare = [](const Session& s) {
    s.line_list({fe1_438(), fe2_492()});
    s.put("model.dat", "");
  };

  Session at_terminal;
  prepare(at_terminal);
  TempDir capture;
  TerminalRun run(at_terminal, capture.file("stderr"));
  std::string expected_screen = run.answer({std::begin(start), std::end(start)});
  expected_screen +=
      "   found record        1:  438.3545 nm, code  26.00, log gf   0.200,    0.0045 from   438.3500\r\n";
  expected_screen += run.answer({std::begin(second), std::end(second)});
  expected_screen +=
      "   found record        2:  492.3927 nm, code  26.01, log gf  -1.320,    0.0027 from   492.3900\r\n";
  expected_screen += run.answer({std::begin(last), std::end(last)});
  expected_screen += "   no record of code 26.00 within 0.001 of 516.9: line data ends here\r\n";
  expected_screen += "\r\n\r\n\r\n";
  expected_screen += run.answer({std::begin(model_file), std::end(model_file)});

  EXPECT_EQ(run.exit_status(), 0);
  EXPECT_EQ(run.screen(), expected_screen);
  EXPECT_EQ(read_file(capture.file("stderr")), "");

  Session piped;
  prepare(piped);
  std::string answers;
  using Exchange = std::span<const std::pair<std::string_view, std::string>>;
  for (const Exchange part : {Exchange(start), Exchange(second), Exchange(last), Exchange(model_file)}) {
    for (const auto& [question, answer] : part) answers += answer + "\n";
  }
  const RunResult result = piped.run(answers);

  expect_clean_end(result);
  using namespace prompt;
  const std::string entry = line_entry();
  EXPECT_EQ(result.out, shown({star, vtur, prof, line, entry, line, entry, line, entry, prompt::model}));
  EXPECT_EQ(piped.deck(), at_terminal.deck());
  EXPECT_EQ(piped.journal(), at_terminal.journal());
}

// At a terminal a line the list does not hold is named before the line data
// end, so the model-file question does not come as a surprise.
TEST(Terminal, LineNotFoundIsSaid) {
  Session s;
  s.line_list({fe1_438()});
  s.put("model.dat", "");
  TempDir capture;
  TerminalRun run(s, capture.file("stderr"));

  std::string expected_screen = run.answer({{prompt::star, "HD 1"},
                                            {prompt::vtur, "0"},
                                            {prompt::prof, "1"},
                                            {prompt::line, "1"},
                                            {prompt::wavelength, "516.9"},
                                            {prompt::tolerance, "1e-3"},
                                            {prompt::width, "20"},
                                            {prompt::code, "26.010"}});
  expected_screen += "   no record of code 26.01 within 0.001 of 516.9: line data ends here\r\n";
  expected_screen += "\r\n\r\n\r\n";
  expected_screen += run.answer({{"   type the name of the model file ", "model.dat"}});

  EXPECT_EQ(run.exit_status(), 0);
  EXPECT_EQ(run.screen(), expected_screen);
  EXPECT_EQ(read_file(capture.file("stderr")), "");
}

// At a terminal the user is told when the journal is kept before this run
// starts it afresh, and under which name: beside an older copy, the next
// numbered one.
TEST(Terminal, JournalKeptIsSaid) {
  struct Case {
    const char* name;
    bool one_record;
    bool older_copy;
  };
  constexpr Case cases[] = {
      {"an entry and a card", false, false}, {"one record", true, false}, {"beside an older copy", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.line_list({fe1_438()});
    std::vector<std::string> old{card80("AVER")};
    if (!c.one_record) append(old, journal_entry(journalled(438.35f, 0.01f, 12.5f, matched(fe1_438(), fe1_nelion))));
    s.journal(old);
    if (c.older_copy) s.put("inplines.dat~", "older\n");
    const std::string before = s.journal();
    const std::string copy = c.older_copy ? "inplines.dat.~1~" : "inplines.dat~";
    TempDir capture;
    TerminalRun run(s, capture.file("stderr"));

    std::string expected_screen = run.answer({{prompt::star, "HD 1"}, {prompt::vtur, "0"}, {prompt::prof, "1"}});
    expected_screen += c.one_record ? "   the journal inplines.dat held 1 record; kept as " + copy + "\r\n"
                                    : "   the journal inplines.dat held 17 records; kept as " + copy + "\r\n";
    expected_screen += run.answer({{prompt::line, "0"},
                                   {prompt::aver, "0"},
                                   {prompt::curv, "0"},
                                   {prompt::end_of_data, "0"},
                                   {prompt::stop, "1"}});

    EXPECT_EQ(run.exit_status(), 0);
    EXPECT_EQ(run.screen(), expected_screen);
    EXPECT_EQ(s.get(copy), before);
    if (c.older_copy) {
      EXPECT_EQ(s.get("inplines.dat~"), "older\n");
    }
    EXPECT_EQ(s.journal(), lines({card80("PROF")}));
  }
}

// The interrupt key at the first question: the run ends by the interrupt,
// and the deck and journal it had just created, empty, are gone.
TEST(Terminal, InterruptKeyLeavesNoEmptyFiles) {
  Session s;
  s.line_list({fe1_438()});
  TempDir capture;
  TerminalRun run(s, capture.file("stderr"));
  ASSERT_TRUE(run.wait_for(std::string(prompt::star))) << "screen so far: " << run.screen();

  run.type("\x03");  // the terminal's default VINTR, control-C

  EXPECT_EQ(run.end_signal(), SIGINT);
  EXPECT_EQ(read_file(capture.file("stderr")), "");
  EXPECT_FALSE(s.has("fort.1"));
  EXPECT_FALSE(s.has("inplines.dat"));
}

}  // namespace
}  // namespace e2e
