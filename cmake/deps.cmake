# Header-only and system libraries of the core. A cross build must not see the
# host's /usr/include, so the header-only libraries are linked into a private
# include folder of the build tree.
add_library(zelk_deps INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(xinc ${CMAKE_BINARY_DIR}/xinc)
  file(MAKE_DIRECTORY ${xinc})
  foreach(item nlohmann fmt asio asio.hpp)
    if(NOT EXISTS ${xinc}/${item})
      file(CREATE_LINK /usr/include/${item} ${xinc}/${item} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(zelk_deps SYSTEM INTERFACE ${xinc})
  target_compile_definitions(zelk_deps INTERFACE FMT_HEADER_ONLY ASIO_STANDALONE
                             _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(zelk_deps INTERFACE ws2_32 mswsock shell32 ole32 uuid)
else()
  find_package(fmt REQUIRED)
  find_package(nlohmann_json REQUIRED)
  find_package(Threads REQUIRED)
  target_compile_definitions(zelk_deps INTERFACE ASIO_STANDALONE)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Asio looks for clang's old experimental coroutines; clang 19 has the standard ones.
    target_compile_definitions(zelk_deps INTERFACE ASIO_HAS_CO_AWAIT=1)
  endif()
  target_link_libraries(zelk_deps INTERFACE fmt::fmt nlohmann_json::nlohmann_json Threads::Threads)
endif()
