#pragma once
// Result records: written as compact JSON objects whose keys follow the field order.
#include <nlohmann/json.hpp>

#define SHELL_RECORD(Type, ...)                                                          \
  inline void to_json(nlohmann::ordered_json& nlohmann_json_j, const Type& nlohmann_json_t) { \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))            \
  }
