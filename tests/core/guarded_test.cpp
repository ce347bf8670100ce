/*
 * Tests Guarded<T>, whose with runs an operation on the held value and returns a Result. An
 * exception from the operation propagates and poisons the guard, so every later call fails with
 * the message given at construction. A failed Result returned by the operation passes through
 * without poisoning.
 */
#include "core/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillmere::core {
namespace {

TEST(Guarded, AnExceptionPoisonsTheGuardForGood) {
  Guarded<int> guarded("The state is unavailable", 1);
  EXPECT_EQ(*guarded.with([](int& v) { return v + 1; }), 2);
  EXPECT_THROW(guarded.with([](int& v) -> int {
    v = 99;
    throw std::runtime_error("interrupted");
  }),
               std::runtime_error);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto result = guarded.with([](int& v) { return v; });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "The state is unavailable");
  }
  EXPECT_TRUE(guarded.poisoned());
}

TEST(Guarded, PassesOnAResultThatTheOperationReturns) {
  Guarded<int> guarded("unavailable", 0);
  Result<int> failed = guarded.with([](int&) -> Result<int> { return fail("nope"); });
  EXPECT_EQ(failed.error(), "nope");
  EXPECT_FALSE(guarded.poisoned());
  EXPECT_TRUE(guarded.with([](int& v) { v = 3; }).ok());
}

}  // namespace
}  // namespace quillmere::core
