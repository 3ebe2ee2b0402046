// The command table answers exactly the commands that the pages may call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lib/dispatcher.hpp"
#include "zelk/contract.hpp"

namespace {

bool not_yet_built(std::string_view name) {
  const auto& pending = zelk::contract::commands_not_yet_built;
  return std::find(pending.begin(), pending.end(), name) != pending.end();
}

}  // namespace

TEST(Contract, TheCommandTableAnswersEveryCommandOfTheContract) {
  const auto table = zelk::program_commands();
  for (const auto& command : zelk::contract::commands) {
    if (not_yet_built(command.name)) {
      // Once a command lands, its entry leaves the not-yet-built list.
      EXPECT_FALSE(table.contains(command.name)) << command.name << " is built: drop it from commandsNotYetBuilt";
    } else {
      EXPECT_TRUE(table.contains(command.name)) << command.name << " is in the contract but not in the table";
    }
  }
}
