# Shared rules for the components: a test program per component and a
# benchmark program per component, both picked up from their folders.

# zarn_add_tests(NAME LIBS...): builds every tests/*.cpp of the current
# component into one GoogleTest program and registers its cases with CTest.
function(zarn_add_tests name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZARN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# zarn_add_bench(NAME LIBS...): builds every bench/*.cpp of the current
# component into one Google Benchmark program (not run by the tests).
function(zarn_add_bench name)
  if(NOT ZARN_BENCH OR NOT benchmark_FOUND)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  # bench/reference/ holds programs of their own that benchmarks compare against.
  list(FILTER sources EXCLUDE REGEX "/bench/reference/")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# zarn_add_fuzzers(PREFIX LIBS...): one libFuzzer program PREFIX<name> per
# fuzz/<name>.cpp of the current component; only with clang and -DZARN_FUZZ=ON.
function(zarn_add_fuzzers prefix)
  if(NOT ZARN_FUZZ)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZARN_FUZZ needs clang (CXX=clang++)")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(stem ${source} NAME_WE)
    set(name ${prefix}${stem})
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endfunction()

# zarn_add_qt_tests(PREFIX LIBS...): one QtTest program PREFIX_tst_<name> per
# tests/tst_<name>.cpp of the current component, registered with CTest as
# PREFIX.tst_<name> and run headless in a private home (scripts/run-headless).
function(zarn_add_qt_tests prefix)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${source})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE ${ARGN} Qt6::Test)
    target_compile_definitions(${target} PRIVATE
      ZARN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    add_test(NAME ${prefix}.${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-headless $<TARGET_FILE:${target}>)
    # Under the sanitizers, system libraries' own leaks are not ours.
    set_property(TEST ${prefix}.${name} PROPERTY ENVIRONMENT_MODIFICATION
      "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan-system-libraries.supp")
  endforeach()
endfunction()
