/*
 * Checks that build_context_on_thread runs its builder on a thread named "app-context" with a
 * stack of at least kContextStackBytes and hands back the context it built. It also checks that an
 * exception thrown by the builder comes back as an error whose text ends with the exception's
 * message.
 */
#include "app/run.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillmere::app {
namespace {

TEST(ContextThread, BuildsOnAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::string name;
  auto context = build_context_on_thread([&] {
    pthread_attr_t attributes;
    // pthread_getattr_np reads the calling thread's attributes, so the size recorded is that of
    // the builder's thread, not the test's.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    // Linux thread names hold at most 15 characters plus the terminating zero, so 16 bytes always
    // fit the name.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    return config::build_app_context(config::embedded_assets());
  });
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_GE(stack, kContextStackBytes);
  EXPECT_EQ(name, "app-context");
  EXPECT_EQ(context->config.windows.at(0).title, "Quillmere");
}

TEST(ContextThread, AFailureOnTheThreadBecomesTheStartupMessage) {
  auto context = build_context_on_thread([]() -> config::AppContext { throw std::logic_error("bad version"); });
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error(), "the generated application context failed during creation: bad version");
}

}  // namespace
}  // namespace quillmere::app
