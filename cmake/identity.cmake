# The application identity lives in config/app.json; it is compiled in, never read at run time.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/config/app.json zelk_app_json)
string(JSON ZELK_PRODUCT_NAME GET "${zelk_app_json}" productName)
string(JSON ZELK_VERSION GET "${zelk_app_json}" version)
string(JSON ZELK_IDENTIFIER GET "${zelk_app_json}" identifier)
if(NOT ZELK_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "config/app.json: version '${ZELK_VERSION}' is not major.minor.patch")
endif()
set(ZELK_VERSION_MAJOR ${CMAKE_MATCH_1})
set(ZELK_VERSION_MINOR ${CMAKE_MATCH_2})
set(ZELK_VERSION_PATCH ${CMAKE_MATCH_3})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/identity.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/zelk/identity.hpp @ONLY)
