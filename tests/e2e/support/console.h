// The exact texts the program shows: its prompts on standard output and its
// failure report on standard error.
#pragma once

#include <string>
#include <string_view>

namespace e2e::prompt {

// Every prompt is three blanks and its text, without a line end.
inline constexpr std::string_view star = "   star name  ";
inline constexpr std::string_view vtur = "   VTUR(bulence)? (yes=1/no=0)  ";
inline constexpr std::string_view prof = "   PROF(ile)? (yes=1/no=0)   ";
inline constexpr std::string_view aver = "   AVER(age)? (yes=1/no=0)  ";
inline constexpr std::string_view curv = "   CURV(e)? (yes=1/no=0)   ";
inline constexpr std::string_view line = "   LINE ? (yes=1/no=0)   ";
inline constexpr std::string_view end_of_data = "   end of data for the lines? (yes=1/no=0)  ";
inline constexpr std::string_view stop = "   stop ? (yes=1/no=0)  ";
inline constexpr std::string_view velocity_count = "   Number N of the microturb. velocities (NMAX=3):  ";
inline constexpr std::string_view velocities = "   Type the values of the N microturb. velocities ";
inline constexpr std::string_view existing_journal = "   Is some line file already existing?(yes=1/no=0) ";
// The grid prompt ends its line: the answer goes at the start of the next.
inline constexpr std::string_view curv_grid = "   type nablog,minlog,dablog\n";
inline constexpr std::string_view wavelength = "   wavelength (in Nm: es. 4000A=400.0 Nm):  ";
inline constexpr std::string_view tolerance = "   matching tolerance (in Nm):  ";
inline constexpr std::string_view width = "   equivalent width (in Pm: es. 200 mA=20.0 Pm):  ";
inline constexpr std::string_view code = "   code   ";
inline constexpr std::string_view model = "\n\n\n   type the name of the model file ";

// The four prompts of one line entry.
inline std::string line_entry() {
  return std::string(wavelength) + std::string(tolerance) + std::string(width) + std::string(code);
}

}  // namespace e2e::prompt

namespace e2e {

// Concatenates prompts (the console shows them on one line when it is not a
// terminal).
inline std::string shown(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (auto part : parts) text += part;
  return text;
}

// "ewdeck: severe (N): <message>" and its line feed.
inline std::string severe(int number, const std::string& message) {
  return "ewdeck: severe (" + std::to_string(number) + "): " + message + "\n";
}

// The line naming the operating system's reason, when there is one.
std::string os_reason(int error_number);

}  // namespace e2e
