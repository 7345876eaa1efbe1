# Compiler settings shared by every target of the game, and the helpers that declare them.

add_library(sicbo_options INTERFACE)
target_compile_options(sicbo_options INTERFACE -Wall -Wextra -Wpedantic)
if(SICBO_WERROR)
  target_compile_options(sicbo_options INTERFACE -Werror)
endif()
if(SICBO_SANITIZE)
  target_compile_options(sicbo_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(sicbo_options INTERFACE -fsanitize=address,undefined)
endif()

# sicbo_library(name SOURCES ... [DEPS ...]): one library a folder, included as "folder/File.h".
function(sicbo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC sicbo_options ${ARG_DEPS})
endfunction()

# sicbo_test(name SOURCES ... [DEPS ...]): a GoogleTest program registered with ctest.
function(sicbo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE sicbo_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# sicbo_benchmark(name SOURCES ... [DEPS ...]): a Google Benchmark program; ctest runs it once, briefly.
function(sicbo_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE sicbo_options ${ARG_DEPS} benchmark::benchmark)
  if(SICBO_TESTS)
    add_test(NAME ${name}_smoke COMMAND ${name} --benchmark_min_time=0.001)
  endif()
endfunction()
