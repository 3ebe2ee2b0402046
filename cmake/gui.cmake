# The Linux program: the shell's GTK backend, start-up, embedded pages, GUI tests.
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZELK_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(ZELK_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(ZELK_DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)
pkg_check_modules(ZELK_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(ZELK_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(ZELK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

include(cmake/pages.cmake)

# The shell's window backend: generic, no program names.
add_library(zelk_shell_gtk STATIC
  src/shell/gtk/backend.cpp
  src/shell/gtk/bridge_script.cpp
  src/shell/gtk/test_control.cpp
  src/shell/gtk/tray.cpp
  src/shell/gtk/views.cpp)
target_link_libraries(zelk_shell_gtk PUBLIC zelk_core PkgConfig::ZELK_GTK PkgConfig::ZELK_WEBKIT
                      PRIVATE PkgConfig::ZELK_DBUSMENU PkgConfig::ZELK_BROTLIDEC)
zelk_warnings(zelk_shell_gtk)

add_executable(vorn-zelk
  src/main/main.cpp
  src/lib/startup.cpp
  src/lib/app_config.cpp
  src/platform/startup_dialogs_linux.cpp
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
