# The capture library: a system miniaudio.h when one is installed, otherwise the one in
# the whisper.cpp sources that scripts/fetch-whisper unpacks into the build tree. The
# header is linked into a private include folder, so a cross build sees only it.
set(miniaudio_header "")
foreach(candidate /usr/include/miniaudio.h /usr/include/miniaudio/miniaudio.h
                  /usr/local/include/miniaudio.h)
  if(EXISTS ${candidate})
    set(miniaudio_header ${candidate})
    break()
  endif()
endforeach()
if(NOT miniaudio_header)
  set(fetched ${PROJECT_SOURCE_DIR}/build/whisper-src/package/cpp/whisper.cpp/examples/miniaudio.h)
  if(NOT EXISTS ${fetched})
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-whisper --source
                    RESULT_VARIABLE fetch_result OUTPUT_QUIET)
    if(NOT fetch_result EQUAL 0 OR NOT EXISTS ${fetched})
      message(FATAL_ERROR "miniaudio.h is missing: run scripts/fetch-whisper")
    endif()
  endif()
  set(miniaudio_header ${fetched})
endif()
message(STATUS "miniaudio.h: ${miniaudio_header}")

set(miniaudio_include ${CMAKE_BINARY_DIR}/miniaudio-include)
file(MAKE_DIRECTORY ${miniaudio_include})
file(CREATE_LINK ${miniaudio_header} ${miniaudio_include}/miniaudio.h SYMBOLIC)

# The same settings for the implementation and for every user of the header, so both
# see one layout of the library's structures.
add_library(zelk_miniaudio_headers INTERFACE)
target_include_directories(zelk_miniaudio_headers SYSTEM INTERFACE ${miniaudio_include})
target_compile_definitions(zelk_miniaudio_headers INTERFACE
  MA_ENABLE_ONLY_SPECIFIC_BACKENDS MA_NO_DECODING MA_NO_ENCODING MA_NO_GENERATION
  MA_NO_ENGINE MA_NO_RESOURCE_MANAGER MA_NO_NODE_GRAPH)
if(WIN32)
  target_compile_definitions(zelk_miniaudio_headers INTERFACE MA_ENABLE_WASAPI)
else()
  target_compile_definitions(zelk_miniaudio_headers INTERFACE MA_ENABLE_PULSEAUDIO)
endif()

# The implementation, in a source file of its own, without the project's warnings.
add_library(zelk_miniaudio STATIC src/os/miniaudio.cpp)
target_link_libraries(zelk_miniaudio PUBLIC zelk_miniaudio_headers)
if(NOT WIN32)
  target_link_libraries(zelk_miniaudio PUBLIC ${CMAKE_DL_LIBS} Threads::Threads m)
endif()
