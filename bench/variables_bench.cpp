// Timing of the variable store: expansion of argument-sized texts in a large
// store, growth of expansion time with text length, and set/get throughput.
// Build in Release and run by hand; it prints one line per measurement.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "script/variables.h"

namespace {

using Clock = std::chrono::steady_clock;
using zx::script::TVariableManager;

// Number of variables in the store; also the modulus that keeps every picked index within the
// names.
constexpr int kStoreSize = 10'000;
constexpr int kReferencesPerKilobyte = 50;

// Four-digit zero padding gives names Variable_0000 to Variable_9999, each 13 characters.
std::string variable_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "Variable_%04d", i);
  return name;
}

// A text of about `kilobytes` KB holding 50 references per KB to variables
// spread over the store, with plain text between them.
std::string make_text(int kilobytes) {
  const int references = kReferencesPerKilobyte * kilobytes;
  const std::size_t target = 1024u * kilobytes;
  std::string text;
  for (int i = 0; i < references; ++i) {
    std::string reference = "$";
    // Multiplying by 7919 modulo the store size scatters references over the store: i = 1 picks
    // 7919, i = 2 picks 5838.
    reference += variable_name((i * 7919) % kStoreSize);
    reference += '$';
    const std::size_t room = target - text.size();
    // Filler spreads the references evenly: the room left divided by the references still to
    // place, less this reference's length; for 1 KB the first reference of 15 characters gets 1024
    // / 50 − 15 = 5 filler bytes, alternately 'x' and blank.
    const std::size_t filler = (room / (references - i)) - reference.size();
    text.append(filler, i % 2 ? ' ' : 'x');
    text += reference;
  }
  // Pads with dots up to exactly the target size.
  text.resize(target, '.');
  return text;
}

// Best of several rounds, each the mean over `calls` calls, in nanoseconds.
template <typename Body>
double time_per_call(int calls, Body&& body) {
  double best = 1e300;
  // Seven rounds; keeping the lowest mean leaves out rounds disturbed by other load.
  for (int round = 0; round < 7; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) body(i);
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    best = std::min(best, elapsed.count() / calls);
  }
  return best;
}

}  // namespace

int main() {
  TVariableManager store;
  for (int i = 0; i < kStoreSize; ++i) store.set(variable_name(i), "value " + std::to_string(i));
  // Every result is added into sink and sink decides the exit status, so the compiler cannot drop
  // calls whose results would otherwise go unused.
  std::size_t sink = 0;

  std::printf("store: %d variables\n", kStoreSize);
  double first = 0;
  for (int kilobytes : {1, 2, 4, 8}) {
    const std::string text = make_text(kilobytes);
    // Calls shrink as the text grows, 20,000 for 1 KB down to 2,500 for 8 KB, so each size expands
    // about the same number of bytes.
    const double ns = time_per_call(20'000 / kilobytes, [&](int) { sink += store.expand(text).size(); });
    // The 1 KB time is the base of the ratios; the loop measures it first.
    if (kilobytes == 1) first = ns;
    std::printf("expand %5zu bytes, %3d references: %8.2f us  (%.2f x the 1 KB time, %.2f ns/byte)\n",
                text.size(), kReferencesPerKilobyte * kilobytes, ns / 1000, ns / first, ns / text.size());
  }
  const std::string plain(1024, 'x');
  std::printf("expand 1024 bytes without references: %.2f us\n",
              time_per_call(100'000, [&](int) { sink += store.expand(plain).size(); }) / 1000);

  std::vector<std::string> names;
  for (int i = 0; i < kStoreSize; ++i) names.push_back(variable_name(i));
  const int calls = 1'000'000;
  // The index is computed unsigned because i times 7919 passes int's range after about 271,000
  // calls; unsigned products wrap by defined rules, and the modulo keeps the index in range.
  const double get_ns = time_per_call(calls, [&](int i) { sink += store.get(names[(static_cast<unsigned>(i) * 7919u) % kStoreSize]).size(); });
  const double exists_ns = time_per_call(calls, [&](int i) { sink += store.exists(names[(static_cast<unsigned>(i) * 7919u) % kStoreSize]); });
  // Set and assign only touch names already in the store, so they time updates, not insertions.
  const double set_ns = time_per_call(calls, [&](int i) { store.set(names[(static_cast<unsigned>(i) * 7919u) % kStoreSize], "updated"); });
  const double assign_ns = time_per_call(
      calls, [&](int i) { store.assign(names[(static_cast<unsigned>(i) * 7919u) % kStoreSize], "assigned", "Set Variable Action"); });
  std::printf("get    %6.1f ns  (%5.1f M/s)\n", get_ns, 1000 / get_ns);
  std::printf("exists %6.1f ns  (%5.1f M/s)\n", exists_ns, 1000 / exists_ns);
  std::printf("set    %6.1f ns  (%5.1f M/s)  existing variable\n", set_ns, 1000 / set_ns);
  std::printf("assign %6.1f ns  (%5.1f M/s)  existing variable\n", assign_ns, 1000 / assign_ns);

  // Each call builds a whole store from empty; the best of seven builds divided by the store size
  // gives the cost per created variable.
  const double create_ns = time_per_call(1, [&](int) {
    TVariableManager fresh;
    for (const std::string& name : names) fresh.set(name, "new");
    sink += fresh.size();
  }) / kStoreSize;
  std::printf("create %6.1f ns per variable (store of %d from empty)\n", create_ns, kStoreSize);

  // Returns 1 only if sink stayed zero.
  return sink == 0 ? 1 : 0;
}
