/*
 * Checks that a named instance flag is seen as existing exactly while some holder lives. Nested
 * scopes in one process stand for several copies, and the end of a scope releases its holders.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "os/instance_lock.hpp"

namespace {
// A random name keeps the flag apart from other test runs.
std::string fresh_name() {
  std::random_device rd;
  return "zelk-test-instance-" + std::to_string(rd()) + std::to_string(rd());
}
}  // namespace

TEST(InstanceLock, ExistsExactlyWhileAHolderLives) {
  auto name = fresh_name();
  {
    auto first = os::InstanceLock::acquire(name);
    ASSERT_TRUE(first.held());
    EXPECT_FALSE(first.existed());
    {
      auto second = os::InstanceLock::acquire(name);
      EXPECT_TRUE(second.held());
      EXPECT_TRUE(second.existed());
      auto third = os::InstanceLock::acquire(name);
      EXPECT_TRUE(third.existed());
    }
    // The first holder still runs.
    EXPECT_TRUE(os::InstanceLock::acquire(name).existed());
  }
  auto later = os::InstanceLock::acquire(name);
  EXPECT_FALSE(later.existed());
  EXPECT_FALSE(os::InstanceLock::acquire(name + "-other").existed()) << "names are separate flags";
}
