#pragma once
// The program's command table: each row runs on the main thread or as a task on the runtime.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "shell/invoke.hpp"

namespace zelk {

using MainBody = std::function<shell::Answer(shell::Invoke&)>;
using TaskBody = std::function<asio::awaitable<shell::Answer>(shell::Invoke)>;

class CommandTable {
 public:
  void add_main(std::string_view name, MainBody body);
  void add_task(std::string_view name, TaskBody body);
  // A task whose calls run one after another, in the order the pages made them.
  void add_ordered_task(std::string_view name, TaskBody body);
  bool contains(std::string_view name) const { return rows_.find(name) != rows_.end(); }

  // The rows' names, in name order, and whether each runs as a task.
  struct RowKind {
    std::string_view name;
    bool task;
  };
  std::vector<RowKind> rows() const;

  // Runs a call whose name is in the table (exact, case-sensitive) and answers it
  // exactly once; false for any other name, which the shell then refuses.
  bool dispatch(shell::Invoke& call) const;

 private:
  struct Row {
    MainBody main;
    TaskBody task;
    bool ordered = false;
  };
  std::map<std::string, Row, std::less<>> rows_;
};

// Every command the program answers.
CommandTable program_commands();

}  // namespace zelk
