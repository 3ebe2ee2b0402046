# The pages: the Vite build of web/ into web/dist, then every file of it compressed
# with Brotli into a generated source, together with the configuration's data.
#
# Run as a script (cmake -P) it does the web build itself: `npm ci` when
# node_modules is missing, then `npm run build` (into OUT_DIR when given, else web/dist).
# The checkout's own Node.js (NODE_DIR, see scripts/setup-node) comes first on the PATH.
if(CMAKE_SCRIPT_MODE_FILE)
  if(NODE_DIR AND EXISTS ${NODE_DIR}/bin/node)
    set(ENV{PATH} "${NODE_DIR}/bin:$ENV{PATH}")
  endif()
  set(out_args "")
  set(out_dir ${WEB_DIR}/dist)
  if(OUT_DIR)
    set(out_args -- --outDir ${OUT_DIR} --emptyOutDir)
    set(out_dir ${OUT_DIR})
  endif()
  if(NOT EXISTS ${WEB_DIR}/node_modules)
    execute_process(COMMAND npm ci --no-audit --no-fund --loglevel=error
                    WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "npm ci in ${WEB_DIR} failed (${rc})")
    endif()
  endif()
  execute_process(COMMAND npm run build --silent ${out_args} WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${out_dir}/index.html)
    message(FATAL_ERROR "the page build in ${WEB_DIR} failed (${rc})")
  endif()
  file(TOUCH ${STAMP})
  return()
endif()

find_program(ZELK_NPM npm REQUIRED)
set(zelk_web_dir ${CMAKE_SOURCE_DIR}/web)
# The checkout's own Node.js, installed by scripts/setup when the system's is older than 20.
if(DEFINED ENV{ZELK_NODE_DIR})
  set(zelk_node_dir $ENV{ZELK_NODE_DIR})
else()
  set(zelk_node_dir ${CMAKE_SOURCE_DIR}/.tools/node)
endif()
file(GLOB_RECURSE zelk_web_inputs CONFIGURE_DEPENDS
  ${zelk_web_dir}/src/* ${zelk_web_dir}/styles/* ${zelk_web_dir}/public/*)
list(APPEND zelk_web_inputs
  ${zelk_web_dir}/index.html ${zelk_web_dir}/overlay.html ${zelk_web_dir}/package.json
  ${zelk_web_dir}/package-lock.json ${zelk_web_dir}/vite.config.js
  ${CMAKE_SOURCE_DIR}/config/contract.json)

set(zelk_pages_stamp ${CMAKE_BINARY_DIR}/pages/web-build.stamp)
add_custom_command(
  OUTPUT ${zelk_pages_stamp}
  COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${zelk_web_dir} -DSTAMP=${zelk_pages_stamp}
          -DNODE_DIR=${zelk_node_dir} -P ${CMAKE_SOURCE_DIR}/cmake/pages.cmake
  DEPENDS ${zelk_web_inputs} ${CMAKE_SOURCE_DIR}/cmake/pages.cmake
  COMMENT "Building the pages (npm run build in web/)"
  USES_TERMINAL VERBATIM)

# The generator runs on the build machine.
add_executable(zelk_embed_data ${CMAKE_SOURCE_DIR}/cmake/embed_data.cpp)
target_link_libraries(zelk_embed_data PRIVATE PkgConfig::ZELK_BROTLIENC PkgConfig::ZELK_PIXBUF)

set(zelk_app_data_cpp ${CMAKE_BINARY_DIR}/generated/app_data.cpp)
set(zelk_config_inputs
  ${CMAKE_SOURCE_DIR}/config/windows.json
  ${CMAKE_SOURCE_DIR}/config/permissions.json
  ${CMAKE_SOURCE_DIR}/config/icons/32x32.png)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/pages/embed.stamp
  BYPRODUCTS ${zelk_app_data_cpp}
  COMMAND zelk_embed_data ${zelk_app_data_cpp} ${zelk_web_dir}/dist ${zelk_config_inputs}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/pages/embed.stamp
  DEPENDS zelk_embed_data ${zelk_pages_stamp} ${zelk_config_inputs}
  COMMENT "Embedding the pages and the configuration"
  VERBATIM)
add_custom_target(zelk_pages DEPENDS ${CMAKE_BINARY_DIR}/pages/embed.stamp)
