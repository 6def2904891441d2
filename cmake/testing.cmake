# How tests and fuzz targets are declared.

include(GoogleTest)

find_path(GOOGLETEST_SOURCE_DIR src/gtest-all.cc PATHS /usr/src/googletest/googletest NO_DEFAULT_PATH REQUIRED)
add_library(gtest STATIC ${GOOGLETEST_SOURCE_DIR}/src/gtest-all.cc)
target_include_directories(gtest SYSTEM PUBLIC ${GOOGLETEST_SOURCE_DIR}/include PRIVATE ${GOOGLETEST_SOURCE_DIR})
target_compile_options(gtest PRIVATE -w -O1)

# kenc_add_test(<name> LABEL <label> SOURCES <file>... [LIBRARIES <target>...] [DEPENDS <target>...]
#               [TIMEOUT <seconds>] [PROPERTIES <name> <value>...])
#
# A GoogleTest program whose cases CTest runs side by side, each in a process of its own and with a time
# limit. DEPENDS names the modules that the program loads at run time.
function(kenc_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LABEL;TIMEOUT" "SOURCES;LIBRARIES;DEPENDS;PROPERTIES")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -O1)
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} test_main)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 NO_PRETTY_VALUES
                       WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                       PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
endfunction()

# kenc_add_fuzzer(<name> LABEL <label> SOURCES <file>... LIBRARIES <target>... [RUNS <count>])
#
# A libFuzzer target, bin/fuzz_<name>. As a test it makes RUNS runs from a fixed seed; scripts/fuzz runs it for
# longer. The files in tests/fuzz/seeds/<name>/, if there are any, are its first inputs.
function(kenc_add_fuzzer name)
  if(NOT KENC_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LABEL;RUNS" "SOURCES;LIBRARIES")
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBRARIES})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME Fuzz.${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/run-fuzzer $<TARGET_FILE:fuzz_${name}>
                                     -seed=1 -runs=${ARG_RUNS})
  set_tests_properties(Fuzz.${name} PROPERTIES LABELS "${ARG_LABEL};fuzz" TIMEOUT 300)
endfunction()
