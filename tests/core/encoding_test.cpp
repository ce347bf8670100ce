/*
 * Tests small core utilities: base64, unpadded base64url and lower-case hex encoding; UUID v4
 * formatting from 16 bytes; OS error text; FairMutex admission order; and TaskPool growth while
 * tasks block.
 */
#include "core/encoding.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/fair_mutex.h"
#include "core/os_error.h"
#include "core/task_pool.h"

namespace quillmere::core {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Encoding, Base64AndBase64UrlFollowRfc4648) {
  struct Case {
    const char* input;
    const char* base64;
    const char* base64url;
  };
  // The last row's output uses the characters where the two alphabets differ: '+' and '/' against
  // '-' and '_'. Base64url drops padding, so "f" gives "Zg".
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(base64_encode(bytes_of(c.input)), c.base64);
    EXPECT_EQ(base64url_encode_unpadded(bytes_of(c.input)), c.base64url);
  }
  EXPECT_EQ(to_hex_lower(bytes_of(std::string_view("\x00\xab\xff", 3))), "00abff");
}

TEST(Encoding, UuidV4SetsVersionAndVariantBits) {
  std::array<std::uint8_t, 16> all_ones{};
  all_ones.fill(0xFF);
  // All-ones input shows that only the version nibble and the top two variant bits are forced,
  // giving 4f and bf. All-zero input gives 40 and 80.
  EXPECT_EQ(format_uuid_v4(all_ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(format_uuid_v4({}), "00000000-0000-4000-8000-000000000000");
}

TEST(OsError, EndsWithTheCodeInDecimal) { EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)"); }

TEST(FairMutex, AdmitsWaitersInArrivalOrder) {
  FairMutex mutex;
  std::vector<int> order;
  mutex.lock();
  std::vector<std::thread> threads;
  std::atomic<int> arrived{0};
  for (int i = 0; i < 5; ++i) {
    // Start each waiter only after the previous one has queued, so the arrival order is known.
    threads.emplace_back([&, i] {
      arrived.store(i + 1);
      mutex.lock();
      order.push_back(i);
      mutex.unlock();
    });
    while (arrived.load() != i + 1) std::this_thread::yield();
    // The store comes just before lock is called, so the short sleep lets the thread actually
    // block before the next one starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The main thread holds the lock until all five have queued, and order is written under the
  // mutex, so it records the admission order.
  mutex.unlock();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TaskPool, GrowsSoThatBlockedTasksNeverStarveNewOnes) {
  TaskPool pool;
  std::mutex m;
  std::condition_variable cv;
  int blocked = 0;
  bool release = false;
  // Each task blocks until all four have started. The wait below finishes only if the pool runs
  // four tasks at once, so a pool that did not grow would hang here.
  for (int i = 0; i < 4; ++i) {
    pool.spawn([&] {
      std::unique_lock lock(m);
      ++blocked;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    });
  }
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return blocked == 4; });  // all four run at once
    release = true;
  }
  cv.notify_all();
}

}  // namespace
}  // namespace quillmere::core
