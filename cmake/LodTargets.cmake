# Helpers that keep the per-folder CMakeLists short and uniform.

# lod_add_library(NAME SOURCES ... [DEPS ...]): a static library of one subsystem folder.
function(lod_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# lod_add_test(NAME SOURCES ... [DEPS ...] [LABELS ...]): a GoogleTest executable whose cases are each
# one CTest test. Tests labelled "gl" need a display (the test script provides Xvfb when there is none).
function(lod_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(LOD_SANITIZE)
    # Keeps Mesa's driver mapped so LeakSanitizer can name (and suppress) its allocations.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_support.cpp)
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  endif()
  set(props ENVIRONMENT "LOD_SOURCE_DIR=${PROJECT_SOURCE_DIR};LOD_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                       PROPERTIES ${props})
endfunction()

# lod_add_fuzzer(NAME SOURCES ... [DEPS ...]): a libFuzzer target; its seed corpus lives in
# fuzz/corpus/NAME and scripts/fuzz.sh runs it for a fixed time.
function(lod_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # scripts/fuzz.sh builds just the fuzzers and what they need.
  if(NOT TARGET lod_fuzzers)
    add_custom_target(lod_fuzzers)
  endif()
  add_dependencies(lod_fuzzers ${name})
endfunction()

# lod_add_bench(NAME SOURCES ... [DEPS ...]): a Google Benchmark executable.
function(lod_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
function(lod_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
