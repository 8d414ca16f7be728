# Shared target rules: every library folder has the same shape
# (include/norva/<lib>/, src/, tests/, bench/, fuzz/), so one function builds each.
include(GoogleTest)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)

set(NORVA_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/../tools/fuzz/replay_main.cpp)

# What every bench program shares (memory figures), header only.
add_library(norva_bench_support INTERFACE)
target_include_directories(norva_bench_support INTERFACE ${CMAKE_CURRENT_LIST_DIR}/../bench/include)

# The global allocation functions that fail on demand, for the test programs that link it.
add_library(norva_failing_allocation OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/../tools/failing-allocation/failing_allocation.cpp)
target_include_directories(norva_failing_allocation PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}/../tools/failing-allocation)

# norva_library(<target> [DEPS <targets>...] [TEST_LABEL <label>])
# Builds src/**.cpp as a static library, tests/*.cpp as one GoogleTest program,
# bench/*.cpp as one Google Benchmark program and fuzz/*.cpp as one target each.
function(norva_library target)
  cmake_parse_arguments(ARG "" "TEST_LABEL" "DEPS;TEST_DEPS" ${ARGN})
  if(NOT ARG_TEST_LABEL)
    set(ARG_TEST_LABEL unit)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})

  set(tests)
  set(benches)
  if(NOT NORVA_FUZZ)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  # Timings under the sanitizers' instrumentation mean nothing, and the benchmark programs are a
  # good part of that build's compile time.
  if(NOT NORVA_FUZZ AND NOT NORVA_SANITIZE)
    file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  endif()
  if(tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE
      NORVA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${ARG_TEST_LABEL})
  endif()

  if(benches)
    add_executable(${target}_bench ${benches})
    target_link_libraries(${target}_bench PRIVATE ${target} norva_bench_support benchmark::benchmark_main)
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(fuzzer IN LISTS fuzzers)
    get_filename_component(name ${fuzzer} NAME_WE)
    if(NORVA_FUZZ)
      add_executable(fuzz_${name} ${fuzzer})
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
      # Without libFuzzer the target replays its saved corpus as an ordinary test.
      add_executable(fuzz_${name} ${fuzzer} ${NORVA_FUZZ_REPLAY_MAIN})
      add_test(NAME fuzz_${name}_corpus
        COMMAND fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
      set_tests_properties(fuzz_${name}_corpus PROPERTIES LABELS "unit;fuzz")
    endif()
    target_link_libraries(fuzz_${name} PRIVATE ${target})
  endforeach()
endfunction()

find_package(fmt REQUIRED)
