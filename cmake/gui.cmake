# The Linux program: the shell's GTK backend, start-up, embedded pages, GUI tests.
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZELK_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(ZELK_XEXT REQUIRED IMPORTED_TARGET xext)
pkg_check_modules(ZELK_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(ZELK_DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)
pkg_check_modules(ZELK_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(ZELK_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(ZELK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

include(cmake/pages.cmake)

# The test-control channel (script evaluation, loads past the navigation policy) is
# built only into builds with the tests or with ZELK_TEST_CONTROL on (the benchmarks).
if(ZELK_TESTS OR ZELK_TEST_CONTROL)
  set(zelk_test_control_sources src/shell/gtk/test_control.cpp)
  set(zelk_test_hooks_sources src/lib/test_hooks_on.cpp)
else()
  set(zelk_test_control_sources src/shell/gtk/no_test_control.cpp)
  set(zelk_test_hooks_sources src/lib/test_hooks_off.cpp)
endif()

# The page-side bridge, embedded in the backend's user script.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/bridge.js)
file(READ ${PROJECT_SOURCE_DIR}/src/shell/bridge.js zelk_bridge_js)
string(FIND "${zelk_bridge_js}" ")JS\"" zelk_bridge_end)
if(NOT zelk_bridge_end EQUAL -1)
  message(FATAL_ERROR "src/shell/bridge.js must not contain the raw string's end )JS\"")
endif()
configure_file(src/shell/gtk/bridge_script.cpp.in ${CMAKE_BINARY_DIR}/generated/bridge_script.cpp @ONLY)

# The shell's window backend: generic, no program names.
add_library(zelk_shell_gtk STATIC
  src/shell/gtk/backend.cpp
  ${CMAKE_BINARY_DIR}/generated/bridge_script.cpp
  ${zelk_test_control_sources}
  src/shell/gtk/lean.cpp
  src/shell/gtk/shape.cpp
  src/shell/gtk/tray.cpp
  src/shell/gtk/views.cpp)
target_link_libraries(zelk_shell_gtk PUBLIC zelk_core PkgConfig::ZELK_GTK PkgConfig::ZELK_WEBKIT
                      PRIVATE PkgConfig::ZELK_DBUSMENU PkgConfig::ZELK_BROTLIDEC PkgConfig::ZELK_XEXT)
zelk_warnings(zelk_shell_gtk)

add_executable(vorn-zelk
  src/main/main.cpp
  src/lib/startup.cpp
  src/lib/app_config.cpp
  ${zelk_test_hooks_sources}
  src/platform/startup_dialogs.cpp
  src/platform/startup_dialogs_linux.cpp
  src/os/message_box_linux.cpp
  src/os/shell_open_linux.cpp
  src/os/stack_thread_linux.cpp
  ${zelk_app_data_cpp})
add_dependencies(vorn-zelk zelk_pages)
target_link_libraries(vorn-zelk PRIVATE zelk_shell_gtk)
zelk_warnings(vorn-zelk)

if(ZELK_TESTS)
  add_subdirectory(tests/gui)
  # Window-free, but it reads the configuration as the program embeds it.
  find_package(GTest REQUIRED)
  add_executable(shipped_config_tests tests/unit/shipped_permissions_test.cpp tests/unit/support.cpp
                 src/lib/app_config.cpp ${zelk_app_data_cpp})
  add_dependencies(shipped_config_tests zelk_pages)
  target_include_directories(shipped_config_tests PRIVATE tests/unit)
  target_link_libraries(shipped_config_tests PRIVATE zelk_core GTest::gmock_main)
  zelk_warnings(shipped_config_tests)
  include(GoogleTest)
  gtest_discover_tests(shipped_config_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 LABELS unit)
endif()

add_subdirectory(bench)
