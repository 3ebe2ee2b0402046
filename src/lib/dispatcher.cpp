#include "lib/dispatcher.hpp"

#include "shell/app.hpp"

namespace zelk {

void CommandTable::add_main(std::string_view name, MainBody body) {
  rows_[std::string(name)] = Row{std::move(body), {}};
}

void CommandTable::add_task(std::string_view name, TaskBody body) {
  rows_[std::string(name)] = Row{{}, std::move(body)};
}

std::vector<CommandTable::RowKind> CommandTable::rows() const {
  std::vector<RowKind> kinds;
  kinds.reserve(rows_.size());
  for (const auto& [name, row] : rows_) kinds.push_back({name, static_cast<bool>(row.task)});
  return kinds;
}

void CommandTable::add_ordered_task(std::string_view name, TaskBody body) {
  rows_[std::string(name)] = Row{{}, std::move(body), true};
}

namespace {
shell::Answer caught_error() {
  try {
    throw;
  } catch (const std::exception& e) {
    return shell::Answer::error(e.what());
  } catch (...) {
    return shell::Answer::error("unknown error");
  }
}
}  // namespace

bool CommandTable::dispatch(shell::Invoke& call) const {
  auto it = rows_.find(call.command);
  if (it == rows_.end()) return false;
  const Row& row = it->second;
  if (row.main) {
    shell::Answer answer;
    try {
      answer = row.main(call);
    } catch (...) {
      answer = caught_error();
    }
    call.responder.respond(answer);
    return true;
  }
  auto body = row.task;
  auto task = [body, call]() mutable -> asio::awaitable<void> {
    auto responder = call.responder;
    shell::Answer answer;
    try {
      // Made outside the co_await expression: g++ 12 destroys that expression's
      // temporaries twice.
      auto pending = body(std::move(call));
      answer = co_await std::move(pending);
    } catch (...) {
      answer = caught_error();
    }
    responder.respond(answer);
  };
  if (row.ordered) call.app->runtime().spawn_in_order(std::move(task));
  else call.app->runtime().spawn(std::move(task));
  return true;
}

}  // namespace zelk
