// The command table answers exactly the commands that the pages may call, each where
// the contract says it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "lib/dispatcher.hpp"
#include "zelk/contract.hpp"

namespace {

bool not_yet_built(std::string_view name) {
  const auto& pending = zelk::contract::commands_not_yet_built;
  return std::find(pending.begin(), pending.end(), name) != pending.end();
}

const char* where(bool task) { return task ? "task" : "main"; }

}  // namespace

TEST(Contract, TheCommandTableIsTheContractsCommandList) {
  const auto commands = zelk::program_commands();
  std::map<std::string, bool, std::less<>> table;
  for (const auto& row : commands.rows()) table.emplace(std::string(row.name), row.task);

  for (const auto& command : zelk::contract::commands) {
    const auto row = table.find(command.name);
    if (not_yet_built(command.name)) {
      // Once a command lands, its entry leaves the not-yet-built list.
      EXPECT_EQ(row, table.end()) << command.name << " is built: drop it from commandsNotYetBuilt";
      if (row != table.end()) table.erase(row);
      continue;
    }
    if (row == table.end()) {
      ADD_FAILURE() << command.name << " is in the contract but not in the command table";
      continue;
    }
    const bool task = command.runs == zelk::contract::Runs::task;
    EXPECT_EQ(row->second, task) << command.name << " runs as " << where(row->second) << ", the contract says "
                                 << where(task);
    table.erase(row);
  }
  for (const auto& [name, task] : table) {
    ADD_FAILURE() << name << " is in the command table but not in config/contract.json";
  }
}
