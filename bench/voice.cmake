# The model download and SHA-256 benchmark: built with -DZELK_BENCH=ON, run by
# bench/voice_download.sh, never by ctest.
add_executable(voice_download
  ${PROJECT_SOURCE_DIR}/bench/voice_download.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/support.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/alert_request_server.cpp
)
target_include_directories(voice_download PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
target_compile_definitions(voice_download PRIVATE ZELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(voice_download PRIVATE zelk_core)
zelk_warnings(voice_download)
