#include "os/stack_thread.hpp"

#include <pthread.h>

#include <system_error>

#include "os/thread_name.hpp"

namespace os {

namespace {
struct Job {
  std::string name;
  std::function<void()> fn;
  std::string failure;
  bool failed = false;
};

void* body(void* data) {
  auto* job = static_cast<Job*>(data);
  set_current_thread_name(job->name);
  try {
    job->fn();
  } catch (const std::exception& e) {
    job->failed = true;
    job->failure = e.what();
  } catch (...) {
    job->failed = true;
    job->failure = "unknown error";
  }
  return nullptr;
}
}  // namespace

std::expected<void, std::pair<StackThreadError, std::string>> run_with_stack(
    std::size_t stack_bytes, std::string_view name, std::function<void()> fn) {
  Job job{std::string(name), std::move(fn), {}, false};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (err == 0) err = pthread_create(&thread, &attr, body, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) return std::unexpected(std::pair{StackThreadError::cannot_create, std::system_category().message(err)});
  pthread_join(thread, nullptr);
  if (job.failed) return std::unexpected(std::pair{StackThreadError::failed, job.failure});
  return {};
}

}  // namespace os
