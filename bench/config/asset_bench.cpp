// How long one request for each embedded asset takes, decoding included (nothing is cached).
//   config_asset_bench [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/assets.h"

// Each embedded asset is timed on its own, with resolve_asset called once per round.
int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  // Rounds per asset come from the first argument, parsed as base 10, or 200 by default.
  const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200;
  const auto assets = quillmere::config::embedded_assets();
  std::size_t stored_total = 0;
  std::size_t decoded_total = 0;
  std::printf("%-32s %10s %10s %12s\n", "key", "stored", "decoded", "us/request");
  for (const auto& entry : assets.entries()) {
    const std::string key(entry.key);
    std::size_t decoded = 0;
    const auto start = Clock::now();
    for (long i = 0; i < rounds; ++i) {
      const auto response = quillmere::config::resolve_asset(assets, key);
      // Only the last round's body size is kept, and a request that yields nothing counts as 0
      // bytes.
      decoded = response ? response->body.size() : 0;
    }
    // Elapsed microseconds divided by rounds, so 5,000 us over 200 rounds prints 25.0.
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(rounds);
    std::printf("%-32s %10zu %10zu %12.1f\n", key.c_str(), entry.stored.size(), decoded, micros);
    stored_total += entry.stored.size();
    decoded_total += decoded;
  }
  // The total row sums both size columns and leaves the time column empty.
  std::printf("%-32s %10zu %10zu\n", "total", stored_total, decoded_total);
  return 0;
}
