#pragma once
// Turning a body's result into the call's answer: records as compact JSON in
// declaration order, errors as their text.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/invoke.hpp"

namespace zelk {

template <class T>
shell::Answer to_answer(const std::expected<T, std::string>& result) {
  if (!result) return shell::Answer::error(result.error());
  try {
    if constexpr (std::is_void_v<T>) {
      return shell::Answer::null();
    } else {
      nlohmann::ordered_json j = *result;
      return shell::Answer::value(j);
    }
  } catch (const std::exception& e) {
    return shell::Answer::error(e.what());
  }
}

template <class T>
shell::Answer to_answer(const T& value) {
  return to_answer(std::expected<T, std::string>(value));
}

}  // namespace zelk
