# tembro_test_target(target HEADERS h...): settings shared by the test
# executables. Their own code is built without optimisation: it only checks
# results, and the product code it checks keeps the product's flags in its
# libraries (g++ 12 also raises false -Warray-bounds alarms in std::string
# at -O1 and above). Each executable precompiles GoogleTest and the headers
# most of its files include, so that no file parses them again; together
# this about halves the time CI spends compiling tests.
function(tembro_test_target target)
  cmake_parse_arguments(T "" "" "HEADERS" ${ARGN})
  target_compile_options(${target} PRIVATE -O0)
  target_precompile_headers(${target} PRIVATE
    <algorithm> <cmath> <cstdint> <optional> <string> <string_view> <vector>
    <gtest/gtest.h> <gmock/gmock.h> ${T_HEADERS})
endfunction()
