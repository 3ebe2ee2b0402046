# The alert key's press -> POST benchmark: built with -DZELK_BENCH=ON, run by
# bench/alert_press.sh, never by ctest.
find_package(X11 REQUIRED)
add_executable(alert_press
  ${PROJECT_SOURCE_DIR}/bench/alert_press.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/support.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/alert_request_server.cpp
)
target_include_directories(alert_press PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
target_compile_definitions(alert_press PRIVATE ZELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(alert_press PRIVATE zelk_core X11::X11 X11::Xtst CURL::libcurl)
zelk_warnings(alert_press)
