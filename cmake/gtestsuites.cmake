# Run after a test program is built (cmake -P): lists its GoogleTest suites and writes CTEST_FILE, which registers
# one ctest test for the program (all its tests in one run), or one per test for a program that asks.
# Variables: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_EMULATOR (a list), TEST_TARGET, TEST_PER_TEST (ON/OFF),
# TEST_TIMEOUT (seconds a test; empty for the run's default), TEST_FIXTURE_SETUP, TEST_FIXTURE_CLEANUP and
# TEST_FIXTURE_REQUIRED (a ctest fixture the tests set up, clean up after or need; empty for none), TEST_OWN_PARTS
# (suites that run as a part of their own), TEST_COSTS (the file of ctest's measured times), CTEST_FILE.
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
macro(_teebox_add_ctest _name _filter _count)
  set(_command "")
  set(_args "")
  if(NOT "${_filter}" STREQUAL "")
    set(_args "--gtest_filter=${_filter}")
  endif()
  foreach(_part ${_emulator_now} ${TEST_EXECUTABLE} ${_args})
    string(APPEND _command " [==[${_part}]==]")
  endforeach()
  string(APPEND _text "add_test([==[${_name}]==]${_command})\n")
  set(_properties "WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]")
  # A test that skipped itself shows as skipped. (A program's run shows as passed: its output names the skipped ones.)
  if(${_count} EQUAL 1)
    string(APPEND _properties " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endif()
  # A run of several tests has the time of its tests together.
  if(TEST_TIMEOUT)
    math(EXPR _limit "${TEST_TIMEOUT} * ${_count}")
  else()
    # A limit only keeps a program that hangs from holding the run: a machine that other work loads may run a test
    # many times slower than a quiet one. At most half an hour.
    math(EXPR _limit "900 + 60 * (${_count} - 1)")
    if(_limit GREATER 1800)
      set(_limit 1800)
    endif()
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
  # whole-program scenarios, then the programs by their number of tests. A test's COST would stand over its measured
  # time for good (ctest only averages the two), so a test's guess applies only while ctest has no time of it.
  if(TEST_PER_TEST)
    set(_guess 1000)
  else()
    math(EXPR _guess "${_count} * 4")
  endif()
  string(APPEND _guesses "list(FIND _teebox_timed [==[${_name}]==] _teebox_at)\nif(_teebox_at EQUAL -1)\n"
    "  set_tests_properties([==[${_name}]==] PROPERTIES COST ${_guess})\nendif()\n")
endmacro()

# A program's suites run in one process, named after the program: most of them take less than the start and end of
# a sanitized process (a tenth of a second), and a process a suite started several hundred. A program of many tests
# runs in parts of whole suites ("<program>.1", ...), side by side where cores are free, so that none holds a core
# alone for most of a run and a loaded machine does not stretch one past its limit; each part has a registry file of
# its own, as they may run at once.
set(_emulator_now ${TEST_EMULATOR})
set(_part_size 120)
set(_all 0)
foreach(_suite IN LISTS _suites)
  if(_count_${_suite} EQUAL 0)
    continue()
  endif()
  math(EXPR _all "${_all} + ${_count_${_suite}}")
  if(TEST_PER_TEST)
    foreach(_test IN LISTS _tests_${_suite})
      _teebox_add_ctest("${_suite}.${_test}" "${_suite}.${_test}" 1)
    endforeach()
  endif()
endforeach()
# A suite of long scenarios is a part of its own: beside the others, not after them in one process that a loaded
# machine stretches past its limit.
set(_part 1)
if(NOT TEST_PER_TEST)
  foreach(_suite IN LISTS _suites)
    list(FIND TEST_OWN_PARTS "${_suite}" _own)
    if(NOT _own EQUAL -1 AND _count_${_suite} GREATER 0)
      string(REGEX REPLACE "\\.registry\\.txt" ".${_part}.registry.txt" _emulator_now "${TEST_EMULATOR}")
      _teebox_add_ctest("${TEST_TARGET}.${_part}" "${_suite}.*" ${_count_${_suite}})
      math(EXPR _part "${_part} + 1")
      math(EXPR _all "${_all} - ${_count_${_suite}}")
      set(_count_${_suite} 0)
    endif()
  endforeach()
endif()
if(NOT TEST_PER_TEST AND (_all GREATER _part_size OR (_part GREATER 1 AND _all GREATER 0)))
  math(EXPR _parts "(${_all} + ${_part_size} - 1) / ${_part_size}")
  math(EXPR _share "(${_all} + ${_parts} - 1) / ${_parts}")
  set(_filter "")
  set(_count 0)
  set(_left ${_all})
  foreach(_suite IN LISTS _suites)
    if(_count_${_suite} EQUAL 0)
      continue()
    endif()
    if(_filter)
      string(APPEND _filter ":")
    endif()
    string(APPEND _filter "${_suite}.*")
    math(EXPR _count "${_count} + ${_count_${_suite}}")
    math(EXPR _left "${_left} - ${_count_${_suite}}")
    if(_count GREATER_EQUAL _share OR _left EQUAL 0)
      string(REGEX REPLACE "\\.registry\\.txt" ".${_part}.registry.txt" _emulator_now "${TEST_EMULATOR}")
      _teebox_add_ctest("${TEST_TARGET}.${_part}" "${_filter}" ${_count})
      math(EXPR _part "${_part} + 1")
      set(_filter "")
      set(_count 0)
    endif()
  endforeach()
elseif(NOT TEST_PER_TEST AND _all GREATER 0 AND _part EQUAL 1)
  _teebox_add_ctest("${TEST_TARGET}" "" ${_all})
endif()
# The names of the tests ctest has times of (the file's lines before "---": name, runs, mean time).
if(_guesses)
  string(APPEND _text "set(_teebox_timed \"\")\n"
    "if(EXISTS [==[${TEST_COSTS}]==])\n"
    "  file(STRINGS [==[${TEST_COSTS}]==] _teebox_timed REGEX \"^[^ ]+ [0-9]+ [0-9.e+-]+$\")\n"
    "  list(TRANSFORM _teebox_timed REPLACE \" .*\" \"\")\n"
    "endif()\n${_guesses}")
endif()
file(WRITE ${CTEST_FILE} "${_text}")
