# tembro_test_target(target HEADERS h...): settings shared by the test
# executables. Their own code is built without optimisation: it only checks
# results, and the product code it checks keeps the product's flags in its
# libraries (g++ 12 also raises false -Warray-bounds alarms in std::string
# at -O1 and above). Each executable precompiles GoogleTest and the headers
# most of its files include, so that no file parses them again; together
# this about halves the time CI spends compiling tests. Loading that header
# still cost each file seconds, so the files are compiled a few at a time as
# one unit (a unity build): names private to a test file must therefore
# differ from those of the other files of its executable. A file that opens a
# test-support namespace (`using namespace x_test;`) is batched only with
# files that open the same one, since the directive reaches the files after it
# (the files are read for this when CMake configures).
set(TEMBRO_TEST_UNITY_BATCH 8)
function(tembro_test_target target)
  cmake_parse_arguments(T "" "" "HEADERS" ${ARGN})
  target_compile_options(${target} PRIVATE -O0)
  # Sweeps of thousands of cases take a sample of them under the sanitizers,
  # where every case costs ten times as much. One name for that build, as
  # g++ and clang mark an AddressSanitizer build differently.
  if(TEMBRO_SANITIZE)
    target_compile_definitions(${target} PRIVATE TEMBRO_SANITIZED)
  endif()
  target_precompile_headers(${target} PRIVATE
    <algorithm> <cmath> <cstdint> <optional> <string> <string_view> <vector>
    <gtest/gtest.h> <gmock/gmock.h> ${T_HEADERS})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  set(kinds "")
  foreach(source IN LISTS sources)
    file(STRINGS ${source} opened REGEX "^using namespace [A-Za-z_:]+;" LIMIT_COUNT 1)
    string(REGEX REPLACE "^using namespace ([A-Za-z_:]+).*" "\\1" kind "${opened}")
    if(kind STREQUAL "")
      set(kind plain)
    endif()
    string(MAKE_C_IDENTIFIER "${kind}" kind)
    if(NOT kind IN_LIST kinds)
      list(APPEND kinds ${kind})
      set(${kind}_count 0)
    endif()
    math(EXPR batch "${${kind}_count} / ${TEMBRO_TEST_UNITY_BATCH}")
    math(EXPR ${kind}_count "${${kind}_count} + 1")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${kind}_${batch})
  endforeach()
endfunction()

# tembro_add_tests(target [SANITIZED_SECONDS s]): registers a test
# executable's tests with CTest, each as its own process so that one can be
# run by name. Under the sanitizers every process pays a long start-up and a
# leak scan at exit, which took most of that run's time; there each executable
# runs instead as shards (GoogleTest's own sharding), which together run every
# one of its tests. An executable whose whole run there takes long (s seconds,
# as measured in CI on two cores) gets a shard per TEMBRO_SANITIZE_SHARD_SECONDS
# of it, so that none of its shards is much longer than the other tests, and a
# COST of its shards' length, so that ctest starts the long ones first.
# NOT_SANITIZED names tests (GoogleTest patterns) that the release run
# alone runs: checks of the answers over a whole corpus of questions, whose
# code the sanitized sweeps and the fuzz targets already reach, and which
# there took minutes each.
set(TEMBRO_SANITIZE_SHARDS 4)
set(TEMBRO_SANITIZE_SHARD_SECONDS 80)
function(tembro_add_tests target)
  cmake_parse_arguments(T "" "SANITIZED_SECONDS" "NOT_SANITIZED" ${ARGN})
  if(TEMBRO_SANITIZE)
    set(shards ${TEMBRO_SANITIZE_SHARDS})
    set(cost 0)
    if(T_SANITIZED_SECONDS)
      math(EXPR shards "(${T_SANITIZED_SECONDS} + ${TEMBRO_SANITIZE_SHARD_SECONDS} - 1) / ${TEMBRO_SANITIZE_SHARD_SECONDS}")
      if(shards LESS TEMBRO_SANITIZE_SHARDS)
        set(shards ${TEMBRO_SANITIZE_SHARDS})
      endif()
      math(EXPR cost "${T_SANITIZED_SECONDS} / ${shards}")
    endif()
    set(filter "")
    if(T_NOT_SANITIZED)
      list(JOIN T_NOT_SANITIZED ":" left_out)
      set(filter ";GTEST_FILTER=-${left_out}")
    endif()
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${target}_shard_${shard} COMMAND ${target})
      set_tests_properties(${target}_shard_${shard} PROPERTIES TIMEOUT 1800 COST ${cost}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}${filter}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
