# Run after a test program is built (cmake -P): lists its GoogleTest suites and writes CTEST_FILE, which registers
# one ctest test per suite (the program run with --gtest_filter=Suite.*), or one per test for a program that asks.
# Variables: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_EMULATOR (a list), TEST_TARGET, TEST_PER_TEST (ON/OFF),
# TEST_TIMEOUT (seconds a test; empty for the run's default), TEST_FIXTURE_SETUP, TEST_FIXTURE_CLEANUP and
# TEST_FIXTURE_REQUIRED (a ctest fixture the tests set up, clean up after or need; empty for none), TEST_COSTS (the
# file of ctest's measured times), CTEST_FILE.
execute_process(
  COMMAND ${TEST_EMULATOR} ${TEST_EXECUTABLE} --gtest_list_tests
  WORKING_DIRECTORY ${TEST_WORKING_DIR}
  TIMEOUT 120
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  file(REMOVE ${CTEST_FILE})
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${_result}):\n${_listing}\n${_errors}")
endif()

# A suite's line ends with '.' (a typed or parameterised one adds "  # TypeParam = ..."); its tests follow, indented.
string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_suites "")
set(_suite "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(_suite ${CMAKE_MATCH_1})
    list(APPEND _suites ${_suite})
    set(_count_${_suite} 0)
    set(_tests_${_suite} "")
  elseif(_suite AND _line MATCHES "^  ([^ #]+)")
    math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
    list(APPEND _tests_${_suite} ${CMAKE_MATCH_1})
  endif()
endforeach()

set(_text "")
set(_guesses "")
# Writes one add_test with its properties: NAME, the filter, and how many tests it runs.
macro(_teebox_suite_test _name _filter _count)
  set(_command "")
  foreach(_part ${TEST_EMULATOR} ${TEST_EXECUTABLE} "--gtest_filter=${_filter}")
    string(APPEND _command " [==[${_part}]==]")
  endforeach()
  string(APPEND _text "add_test([==[${_name}]==]${_command})\n")
  set(_properties "WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]")
  # A test that skipped itself shows as skipped. (A suite's run shows as passed: its output names the skipped ones.)
  if(${_count} EQUAL 1)
    string(APPEND _properties " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endif()
  # A suite has the time of its tests together.
  if(TEST_TIMEOUT)
    math(EXPR _limit "${TEST_TIMEOUT} * ${_count}")
  else()
    math(EXPR _limit "300 + 60 * (${_count} - 1)")
  endif()
  string(APPEND _properties " TIMEOUT ${_limit}")
  if(TEST_FIXTURE_SETUP)
    string(APPEND _properties " FIXTURES_SETUP ${TEST_FIXTURE_SETUP}")
  endif()
  if(TEST_FIXTURE_CLEANUP)
    string(APPEND _properties " FIXTURES_CLEANUP ${TEST_FIXTURE_CLEANUP}")
  endif()
  if(TEST_FIXTURE_REQUIRED)
    string(APPEND _properties " FIXTURES_REQUIRED ${TEST_FIXTURE_REQUIRED}")
  endif()
  string(APPEND _text "set_tests_properties([==[${_name}]==] PROPERTIES ${_properties})\n")
  # ctest starts the tests of highest cost first. Without the times of a run before, the guess is the long
  # whole-program scenarios, then the suites by their number of tests. A test's COST would stand over its measured
  # time for good (ctest only averages the two), so the guesses apply only while ctest has no times yet.
  if(TEST_PER_TEST)
    string(APPEND _guesses "  set_tests_properties([==[${_name}]==] PROPERTIES COST 1000)\n")
  else()
    string(APPEND _guesses "  set_tests_properties([==[${_name}]==] PROPERTIES COST ${_count})\n")
  endif()
endmacro()

foreach(_suite IN LISTS _suites)
  if(_count_${_suite} EQUAL 0)
    continue()
  endif()
  if(TEST_PER_TEST)
    foreach(_test IN LISTS _tests_${_suite})
      _teebox_suite_test("${_suite}.${_test}" "${_suite}.${_test}" 1)
    endforeach()
  else()
    _teebox_suite_test("${TEST_TARGET}:${_suite}" "${_suite}.*" ${_count_${_suite}})
  endif()
endforeach()
if(_guesses)
  string(APPEND _text "if(NOT EXISTS [==[${TEST_COSTS}]==])\n${_guesses}endif()\n")
endif()
file(WRITE ${CTEST_FILE} "${_text}")
