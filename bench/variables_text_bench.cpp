// Timing of the variables text, the plug-in exchange format: writing the
// whole store and reading it back for 50,000 and 100,000 variables (doubling
// shows whether the cost grows linearly), against a plain copy of the same
// bytes. Build in Release and run by hand; it prints one line per
// measurement.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "interpreter/variables_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Names and values as scripts hold them: paths, some with blanks (quoted),
// some with quotes and commas.
std::vector<std::string> make_items(int count) {
  std::vector<std::string> items;
  items.reserve(2 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    items.push_back("VARIABLE_" + std::to_string(i));
    switch (i % 4) {
      case 0: items.push_back("C:\\Program Files\\Brundavel\\Notes\\file" + std::to_string(i) + ".txt"); break;
      case 1: items.push_back("TRUE"); break;
      case 2: items.push_back("say \"hello\", world " + std::to_string(i)); break;
      default: items.push_back(""); break;
    }
  }
  return items;
}

void measure(int count) {
  const std::vector<std::string> items = make_items(count);
  auto start = Clock::now();
  const std::string text = zx::interpreter::write_variables_text(items);
  const double write_ms = milliseconds_since(start);
  start = Clock::now();
  const zx::interpreter::NamedValues pairs = zx::interpreter::read_variables_text(text);
  const double read_ms = milliseconds_since(start);
  start = Clock::now();
  std::string copy;
  for (int round = 0; round < 2; ++round) copy = std::string(text.data(), text.size());  // out and back
  const double copy_ms = milliseconds_since(start);
  std::printf("%7d variables, %9zu bytes: write %7.2f ms, read %7.2f ms, round trip %7.2f ms; plain copy %6.2f ms (%zu pairs)\n",
              count, text.size(), write_ms, read_ms, write_ms + read_ms, copy_ms, pairs.size());
}

}  // namespace

int main() {
  for (int count : {50'000, 100'000}) measure(count);
  return 0;
}
