# Release builds of the Linux program: link-time optimisation and unused sections
# dropped, for less code mapped all day. ZELK_LEAN_RELEASE=OFF builds without them
# (to weigh them in the start-up benchmark).
option(ZELK_LEAN_RELEASE "Link-time optimisation and section garbage collection in Release builds" ON)
if(ZELK_LEAN_RELEASE AND NOT WIN32 AND CMAKE_BUILD_TYPE STREQUAL "Release")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT zelk_ipo OUTPUT zelk_ipo_why LANGUAGES CXX)
  if(zelk_ipo)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  else()
    message(STATUS "no link-time optimisation: ${zelk_ipo_why}")
  endif()
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(LINKER:--gc-sections)
endif()
