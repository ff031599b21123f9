// every_float_check: holds the standard number text and the reading of numeric answers to the
// printf and strtof reference on every one of the 2^32 float bit patterns: the text of each float
// must be the reference's text, and that text must read as the reference reads it (the same float,
// bit for bit). Too long for ctest (about an hour of processor time); built on request and run by
// hand:
//   ninja -C build every_float_check && build/tests/every_float_check [FIRST LAST [THREADS]]
// FIRST and LAST are bit patterns (decimal or 0x hex), 0 and 0xFFFFFFFF by default. Prints the first
// fault of each thread and exits 1, or prints how many patterns it checked and exits 0.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kz/core/numbers.h"
#include "support/number_reference.h"

int main(int argc, char** argv) {
  const std::uint64_t first = argc > 2 ? std::strtoull(argv[1], nullptr, 0) : 0;
  const std::uint64_t last = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 0xFFFFFFFFu;
  const unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3]))
                                    : std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> faults(threads);
  std::vector<std::uint64_t> checked(threads, 0);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::uint64_t b = first + t; b <= last; b += threads) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(b));
        const std::string text = kz::number_text(x);
        const std::string want = kz::test::reference::number_text(x);
        if (text != want) {
          faults[t] = "bits " + std::to_string(b) + ": \"" + text + "\", the reference \"" + want + "\"";
          return;
        }
        const std::optional<float> got = kz::parse_number(text);
        const std::optional<float> reference = kz::test::reference::parse_number(text);
        if (got.has_value() != reference.has_value() ||
            (got && std::bit_cast<std::uint32_t>(*got) != std::bit_cast<std::uint32_t>(*reference))) {
          faults[t] = "bits " + std::to_string(b) + ": \"" + text + "\" reads differently from the reference";
          return;
        }
        ++checked[t];
      }
    });
  }
  std::uint64_t total = 0;
  bool failed = false;
  for (unsigned t = 0; t < threads; ++t) {
    workers[t].join();
    total += checked[t];
    if (!faults[t].empty()) {
      std::printf("%s\n", faults[t].c_str());
      failed = true;
    }
  }
  std::printf("%llu bit patterns from %llu to %llu checked: %s\n", static_cast<unsigned long long>(total),
              static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
              failed ? "FAULT" : "all the same as the reference");
  return failed ? 1 : 0;
}
