# Stop and transcribe's own work (down-mix, resampling, WAV): built with -DZELK_BENCH=ON,
# run by bench/voice_prep.sh, never by ctest.
find_package(benchmark REQUIRED)
add_executable(voice_prep ${PROJECT_SOURCE_DIR}/bench/voice_prep.cpp)
target_link_libraries(voice_prep PRIVATE zelk_core benchmark::benchmark)
zelk_warnings(voice_prep)
