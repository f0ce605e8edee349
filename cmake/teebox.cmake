# Helpers shared by every folder of the build.

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# SDL2, looked for once for every folder: TEEBOX_HAVE_SDL2 tells, PkgConfig::SDL2 links it.
set(TEEBOX_HAVE_SDL2 OFF)
if(TEEBOX_SDL2)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(SDL2 QUIET IMPORTED_TARGET GLOBAL sdl2)
  endif()
  if(SDL2_FOUND)
    set(TEEBOX_HAVE_SDL2 ON)
  endif()
endif()

# teebox_add_test(NAME [PER_TEST] [TIMEOUT seconds] [CLOCK_RATE n] [FIXTURE_SETUP name] [FIXTURE_CLEANUP name]
#                 [OWN_PARTS suite ...] SOURCES a.cpp ... LIBS lib ...)
# One GoogleTest program. Its tests reach ctest as one test named NAME: all of them run in one process, which spares
# each test (and each suite) the start of a sanitized process and lets a suite's set-up serve all its tests.
# PER_TEST: each test is a ctest test of its own ("Suite.Test"), for whole-program scenarios that are long enough
# to be spread over the machine's cores one by one.
# TIMEOUT: a limit a test, for scenarios of several programs that run longer than the run's default allows.
# CLOCK_RATE: the stand-in's real clock runs this many times faster (WINAPI_CLOCK_RATE), for whole-program scenarios
# that would spend most of their time waiting on the game's own clock.
# FIXTURE_SETUP: the program's tests set up the ctest fixture of that name. A program that makes demo installations
# (it links the generator) needs the fixture "demo_cache": its tests start once the run's installations are made.
# FIXTURE_CLEANUP: the program's tests run after every test that needs the ctest fixture of that name.
# OWN_PARTS: suites of long scenarios, each run as a ctest test of its own ("NAME.1", ...) beside the program's others.
function(teebox_add_test name)
  cmake_parse_arguments(T "PER_TEST" "TIMEOUT;CLOCK_RATE;FIXTURE_SETUP;FIXTURE_CLEANUP" "SOURCES;LIBS;OWN_PARTS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES TEEBOX_TEST_PROGRAM ON)
  # A test program's own sources are assertions and fixtures: the work they check runs in the libraries, built
  # optimised and under both sanitizers. Unoptimised, they compile several times faster; the undefined-behaviour
  # checks on every pointer and sum of the assertions' code cost a third of their compile and check nothing of the
  # game, so the test sources keep only the address checks.
  target_compile_options(${name} PRIVATE -O0)
  # Their unoptimised copies of inline functions (std::min, std::clamp, ...) stay their own: exported, they would be
  # the copies the libraries' calls bind to, and every pixel loop would run the unoptimised code.
  target_compile_options(${name} PRIVATE -fvisibility-inlines-hidden)
  if(TEEBOX_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  # Nor does the fuzzer's coverage of the assertions' code guide any fuzzing.
  if(TEEBOX_FUZZ)
    target_compile_options(${name} PRIVATE ${TEEBOX_NO_FUZZ_COVERAGE})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # Each test is a process of its own: a position-dependent program starts without the loader relocating its
  # hundreds of thousands of addresses, a fifth of its start.
  target_link_options(${name} PRIVATE -no-pie)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  teebox_paths(${name} TEEBOX_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
  # The demo installations the tests make are cached for the whole run by the build of the generator program.
  if(TARGET mkdemo)
    teebox_paths(${name} TEEBOX_MKDEMO "$<TARGET_FILE:mkdemo>")
    add_dependencies(${name} mkdemo)
  endif()
  # Tests never touch the person's own registry file or drives, and share demo installations through a cache.
  # Their temporary folders go into the build (test.sh empties it), not the machine's /tmp, where a test that ends
  # early would leave its copy of an installation behind for good.
  set(TEEBOX_TEST_TMPDIR ${PROJECT_BINARY_DIR}/tmp)
  file(MAKE_DIRECTORY ${TEEBOX_TEST_TMPDIR})
  # The settings go through `env` as the tests' launcher: a list in the discovered tests' ENVIRONMENT property
  # would be split into separate arguments.
  set(_emulator "env;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;WINAPI_HOST=headless;WINAPI_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.registry.txt;TEEBOX_DEMO_CACHE=${PROJECT_BINARY_DIR}/demo-cache;TMPDIR=${TEEBOX_TEST_TMPDIR}")
  if(T_CLOCK_RATE)
    string(APPEND _emulator ";WINAPI_CLOCK_RATE=${T_CLOCK_RATE}")
  endif()
  if(TEEBOX_SANITIZE AND TEEBOX_TEST_ASAN_OPTIONS)
    string(APPEND _emulator ";ASAN_OPTIONS=${TEEBOX_TEST_ASAN_OPTIONS}")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${_emulator}")
  # The tests are listed when the program is built (cmake/gtestsuites.cmake writes the ctest file) and read by
  # ctest through the folder's include file.
  set(_ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  set(_per_test OFF)
  if(T_PER_TEST)
    set(_per_test ON)
  endif()
  set(_fixture_required "")
  if(NOT T_FIXTURE_SETUP AND NOT T_FIXTURE_CLEANUP AND ("mkdemo_lib" IN_LIST T_LIBS OR "holeview_lib" IN_LIST T_LIBS))
    set(_fixture_required demo_cache)
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DTEST_EXECUTABLE=$<TARGET_FILE:${name}>" "-DTEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      "-DTEST_EMULATOR=${_emulator}" "-DTEST_TARGET=${name}" "-DTEST_PER_TEST=${_per_test}"
      "-DTEST_TIMEOUT=${T_TIMEOUT}" "-DTEST_FIXTURE_SETUP=${T_FIXTURE_SETUP}"
      "-DTEST_FIXTURE_CLEANUP=${T_FIXTURE_CLEANUP}"
      "-DTEST_FIXTURE_REQUIRED=${_fixture_required}" "-DTEST_OWN_PARTS=${T_OWN_PARTS}" "-DCTEST_FILE=${_ctest_file}"
      "-DTEST_COSTS=${PROJECT_BINARY_DIR}/Testing/Temporary/CTestCostData.txt"
      -P ${PROJECT_SOURCE_DIR}/cmake/gtestsuites.cmake
    BYPRODUCTS ${_ctest_file}
    VERBATIM)
  # A changed script lists the tests again: the program is linked anew, which runs it.
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/gtestsuites.cmake)
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${_include} "if(EXISTS [==[${_ctest_file}]==])\n  include([==[${_ctest_file}]==])\nelse()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

# teebox_add_fuzzer(NAME SOURCES a.cpp ... LIBS lib ... CORPUS dir)
# A parser's fuzz entry point (LLVMFuzzerTestOneInput). With TEEBOX_FUZZ it is a libFuzzer program, linked to the
# same libraries as the tests (so the sources compile once for both); otherwise it is built with a small driver
# that replays the corpus. Either way the corpus's replay is a ctest test, and an abort of the platform library on
# an input's account fails it as a crash does (tests/fuzz/abortfault.cpp).
function(teebox_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  list(APPEND F_SOURCES ${PROJECT_SOURCE_DIR}/tests/fuzz/abortfault.cpp)
  if(TEEBOX_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # Every input of the corpus once, then out.
    add_test(NAME ${name}.replay COMMAND ${name} -runs=0 ${F_CORPUS})
  else()
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME ${name}.replay COMMAND ${name} ${F_CORPUS})
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY TEEBOX_FUZZERS "${name}|${F_CORPUS}")
endfunction()

# teebox_add_bench(NAME SOURCES a.cpp ... LIBS lib ...)
# A Google Benchmark program; ctest runs it so that it keeps building and running: every case once, one iteration
# and one repetition (a time too short for any case asks for no second iteration). TEEBOX_BENCH_SMOKE tells a
# benchmark whose set-up waits on the real clock that nobody reads its figures, and the demo installations come
# from a cache of the build (made once a run, by the generator's build), as in the tests.
function(teebox_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/support)
  # In the test build (where CI smoke-runs them) no fuzzing is guided by a benchmark's own code.
  if(TEEBOX_FUZZ)
    target_compile_options(${name} PRIVATE ${TEEBOX_NO_FUZZ_COVERAGE})
  endif()
  if("mkdemo_lib" IN_LIST B_LIBS AND TARGET mkdemo)
    teebox_paths(${name} TEEBOX_MKDEMO "$<TARGET_FILE:mkdemo>")
    add_dependencies(${name} mkdemo)
  endif()
  add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.000000001 --benchmark_repetitions=1)
  set_property(GLOBAL APPEND PROPERTY TEEBOX_BENCHES ${name})
  set(_environment "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;WINAPI_HOST=headless;TEEBOX_BENCH_SMOKE=1;TEEBOX_DEMO_CACHE=${PROJECT_BINARY_DIR}/demo-cache")
  # Among the sanitized tests, as the tests run.
  if(TEEBOX_SANITIZE AND TEEBOX_TEST_ASAN_OPTIONS)
    list(APPEND _environment "ASAN_OPTIONS=${TEEBOX_TEST_ASAN_OPTIONS}")
  endif()
  set_tests_properties(${name}.smoke PROPERTIES LABELS bench ENVIRONMENT "${_environment}")
  # With the tests, a benchmark that copies demo installations starts once the run's are made.
  if(TEEBOX_TESTS AND ("mkdemo_lib" IN_LIST B_LIBS OR "holeview_lib" IN_LIST B_LIBS))
    set_tests_properties(${name}.smoke PROPERTIES FIXTURES_REQUIRED demo_cache)
  endif()
endfunction()

# teebox_bench_peer(TARGET MODULE DEFINE)
# Links the pkg-config MODULE (a peer library a benchmark measures against) into TARGET and defines DEFINE=1
# there when it is installed; otherwise the benchmark leaves that peer out.
function(teebox_bench_peer target module define)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(TEEBOX_PEER_${define} QUIET IMPORTED_TARGET ${module})
  endif()
  if(TEEBOX_PEER_${define}_FOUND)
    target_link_libraries(${target} PRIVATE PkgConfig::TEEBOX_PEER_${define})
    target_compile_definitions(${target} PRIVATE ${define}=1)
  else()
    message(STATUS "${module} not found: ${target} leaves it out")
  endif()
endfunction()

include(GoogleTest)

# teebox_paths(TARGET NAME value [NAME value ...])
# Gives a test or benchmark program the paths it needs (the source tree, a program it starts) as NAME, a
# `const char*` declared in tests/support/testpaths.h. The values go into one small generated source of the
# target's own, never onto its compile lines, so no other object depends on the folder the tree was cloned to and
# the compiler cache serves a clone anywhere.
function(teebox_paths target)
  set(_args ${ARGN})
  get_target_property(_text ${target} TEEBOX_PATHS_TEXT)
  if(NOT _text)
    set(_text "#include \"support/testpaths.h\"\n")
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${target} PRIVATE "SHELL:-include support/testpaths.h")
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
    # Written once the whole folder is read, with every path the target was given (a deferred call's arguments
    # are read when it runs, so they are put in now).
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] CALL teebox_write_paths
      [[${target}]] [[${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp]])")
  endif()
  while(_args)
    list(POP_FRONT _args _name _value)
    string(APPEND _text "const char* const teebox_path_${_name} = \"${_value}\";\n")
    target_compile_definitions(${target} PRIVATE ${_name}=teebox_path_${_name})
  endwhile()
  set_property(TARGET ${target} PROPERTY TEEBOX_PATHS_TEXT "${_text}")
endfunction()

function(teebox_write_paths target file)
  get_target_property(_text ${target} TEEBOX_PATHS_TEXT)
  file(GENERATE OUTPUT ${file} CONTENT "${_text}" TARGET ${target})
endfunction()

# teebox_export_to_modules(TARGET)
# A program that loads render modules carries the whole stand-in platform and exports to the modules exactly the
# platform's symbols they bind (src/teebox/modules.exports), not everything it holds. With TEEBOX_SHARED_LIBS a
# program that is not whole (teebox_static_program) has the platform as a shared library, whose symbols the modules
# bind from there.
function(teebox_export_to_modules target)
  get_target_property(_whole ${target} TEEBOX_STATIC_PROGRAM)
  if(TEEBOX_SHARED_LIBS AND NOT _whole)
    return()
  endif()
  teebox_static_library(_platform winapi)
  set(_list ${PROJECT_SOURCE_DIR}/src/teebox/modules.exports)
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" "$<TARGET_FILE:${_platform}>"
    "LINKER:--no-whole-archive" "LINKER:--dynamic-list=${_list}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_list})
  add_dependencies(${target} ${_platform})
endfunction()

# Static archives are thin: they name the objects of the build instead of holding a second copy of them.
foreach(_lang C CXX)
  set(CMAKE_${_lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${_lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# teebox_library(NAME source ...)
# One of the game's libraries: static, or shared with TEEBOX_SHARED_LIBS. The test build has a hundred programs,
# each of which would otherwise carry its own sanitized copy of the libraries it links. A shared one has a static
# twin NAME_static (a thin archive of the same objects, built when something links it) for the programs that
# stay whole (teebox_static_program).
function(teebox_library name)
  if(NOT TEEBOX_SHARED_LIBS)
    add_library(${name} STATIC ${ARGN})
    return()
  endif()
  add_library(${name} SHARED ${ARGN})
  # No NAME_EXPORTS definition: the objects compile as in the static build, and the compiler cache serves both.
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  add_library(${name}_static STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${name}>)
  set_property(GLOBAL APPEND PROPERTY TEEBOX_SHARED_LIBRARIES ${name})
endfunction()

# teebox_static_library(OUT NAME): in OUT, the target of the static library NAME (its twin when it is shared).
function(teebox_static_library out name)
  if(TARGET ${name}_static)
    set(${out} ${name}_static PARENT_SCOPE)
  else()
    set(${out} ${name} PARENT_SCOPE)
  endif()
endfunction()

# teebox_static_program(TARGET)
# A program that stays whole, whatever TEEBOX_SHARED_LIBS says: it links the static twins of the game's libraries.
# The game program is copied into installations and must be the game whole, as shipped; the demo generator's file
# is the key of the tests' cache of demo installations, which a changed library must change. Call it before
# teebox_export_to_modules.
function(teebox_static_program target)
  set_property(TARGET ${target} PROPERTY TEEBOX_STATIC_PROGRAM ON)
  set_property(GLOBAL APPEND PROPERTY TEEBOX_STATIC_PROGRAMS ${target})
endfunction()

# The items of a link list with each shared game library replaced by its static twin.
function(_teebox_static_items out)
  get_property(_shared GLOBAL PROPERTY TEEBOX_SHARED_LIBRARIES)
  set(_items "")
  foreach(_item ${ARGN})
    if(_item MATCHES "^::@")  # the folder a name is looked up in; the names here are all global
      continue()
    endif()
    if(_item IN_LIST _shared)
      set(_item ${_item}_static)
    endif()
    list(APPEND _items ${_item})
  endforeach()
  set(${out} "${_items}" PARENT_SCOPE)
endfunction()

# Called once every folder is read: gives each static twin the usage of its shared library, with the static twins
# of what that one links, and points the static programs at the twins.
function(teebox_link_static_programs)
  get_property(_shared GLOBAL PROPERTY TEEBOX_SHARED_LIBRARIES)
  foreach(_lib ${_shared})
    foreach(_usage INCLUDE_DIRECTORIES SYSTEM_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES)
      get_target_property(_value ${_lib} INTERFACE_${_usage})
      if(_value)
        set_property(TARGET ${_lib}_static PROPERTY INTERFACE_${_usage} "${_value}")
      endif()
    endforeach()
    get_target_property(_public ${_lib} INTERFACE_LINK_LIBRARIES)
    get_target_property(_all ${_lib} LINK_LIBRARIES)
    if(NOT _public)
      set(_public "")
    endif()
    if(NOT _all)
      set(_all "")
    endif()
    set(_private "")
    foreach(_item ${_all})
      if(NOT _item IN_LIST _public)
        list(APPEND _private ${_item})
      endif()
    endforeach()
    _teebox_static_items(_public ${_public})
    _teebox_static_items(_private ${_private})
    set(_links ${_public})
    foreach(_item ${_private})
      list(APPEND _links "$<LINK_ONLY:${_item}>")
    endforeach()
    set_property(TARGET ${_lib}_static PROPERTY INTERFACE_LINK_LIBRARIES "${_links}")
  endforeach()
  get_property(_programs GLOBAL PROPERTY TEEBOX_STATIC_PROGRAMS)
  foreach(_program ${_programs})
    get_target_property(_links ${_program} LINK_LIBRARIES)
    if(NOT _links)
      set(_links "")
    endif()
    _teebox_static_items(_links ${_links})
    set_property(TARGET ${_program} PROPERTY LINK_LIBRARIES "${_links}")
  endforeach()
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
macro(teebox_add_subfolders)
  file(GLOB _teebox_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _teebox_children)
  foreach(_child ${_teebox_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# teebox_add_library(NAME [KIND STATIC|OBJECT|SHARED|MODULE] [SOURCES a.cpp ...] [LIBS lib ...])
# One library of the game (without KIND, as teebox_library makes it): its sources are the .cpp files of the current
# folder unless SOURCES names them; code includes its headers from src/ ("platformlib/gfx/pixels.h").
function(teebox_add_library name)
  cmake_parse_arguments(L "" "KIND" "SOURCES;LIBS" ${ARGN})
  if(NOT L_SOURCES)
    file(GLOB L_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(L_KIND)
    add_library(${name} ${L_KIND} ${L_SOURCES})
  else()
    teebox_library(${name} ${L_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(L_LIBS)
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  endif()
endfunction()

# teebox_data_tool(TARGET ...)
# Libraries that make data (encoders, writers, the demo generator) rather than read it: no fuzz target runs them, so
# they carry no fuzzer coverage, and in the sanitized build they are optimised at -O2 whatever its level, as the
# tests spend minutes in them making demo installations. Both sanitizers stay.
function(teebox_data_tool)
  foreach(_target ${ARGN})
    if(TEEBOX_FUZZ)
      target_compile_options(${_target} PRIVATE ${TEEBOX_NO_FUZZ_COVERAGE})
    endif()
    if(TEEBOX_SANITIZE)
      target_compile_options(${_target} PRIVATE -O2)
    endif()
  endforeach()
endfunction()

# teebox_unfuzzed_library(TARGET [KEEP file ...])
# A library that no fuzz target runs, or only the sources named after KEEP: the rest carry no fuzzer coverage, which
# would only lengthen the sanitized compile and the tests. A kept source's option comes after the library's on its
# compile line and wins; having options of its own, it is compiled alone, outside the unity batches. The kept
# sources go first in the link: of the copies of an inline function or template (std::vector's, say) that several
# objects hold, the linker keeps the first, and it must be one with coverage.
function(teebox_unfuzzed_library target)
  cmake_parse_arguments(U "" "" "KEEP" ${ARGN})
  # Alone in the builds without fuzzing too, so that every build batches the same sources.
  teebox_unity_alone(${target} ${U_KEEP})
  if(NOT TEEBOX_FUZZ)
    return()
  endif()
  target_compile_options(${target} PRIVATE ${TEEBOX_NO_FUZZ_COVERAGE})
  get_target_property(_sources ${target} SOURCES)
  _teebox_source_options(${target} teebox_unfuzzed_library _kept OPTIONS ${TEEBOX_FUZZ_COVERAGE} FILES ${U_KEEP})
  set(_rest "")
  foreach(_src ${_sources})
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT _abs IN_LIST _kept)
      list(APPEND _rest ${_src})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${_kept} ${_rest})
  # Shared, it keeps its standard-library template copies to itself: the loader binds the other libraries' calls to
  # the first library that exports one, which could be this one's copy without coverage.
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "SHARED_LIBRARY")
    set(_map ${PROJECT_SOURCE_DIR}/cmake/unfuzzed-library.map)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${_map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_map})
  endif()
endfunction()

# teebox_drawing_sources(TARGET [FUZZED] file ...)
# Sources that draw pixels (rasterisers, blitters, the scene's and the round's drawing): the whole-program tests
# draw thousands of software frames through them, most of their processor time. In the sanitized build they are
# optimised at -O2 whatever its level, as the data tools are; without FUZZED no fuzz target runs them, so they carry
# no fuzzer coverage either. FUZZED ones (a fuzz target draws what it parsed) keep it, except in the functions that
# cmake/fuzz-coverage-ignore.txt lists (pixel loops of theirs that no fuzz target reaches). Both sanitizers stay.
# Each is compiled alone.
function(teebox_drawing_sources target)
  set(_files ${ARGN})
  set(_fuzzed OFF)
  if(_files AND "${_files}" MATCHES "^FUZZED;")
    list(REMOVE_AT _files 0)
    set(_fuzzed ON)
  endif()
  set(_options "")
  if(TEEBOX_SANITIZE)
    list(APPEND _options -O2)
  endif()
  if(TEEBOX_FUZZ AND NOT _fuzzed)
    list(APPEND _options ${TEEBOX_NO_FUZZ_COVERAGE})
  elseif(TEEBOX_FUZZ)
    # The compiler cache does not read the list: a copy named by its digest goes on the compile line, so that a
    # changed list compiles these sources again. (A digest given as a definition would not do: where the cache
    # hashes the preprocessed source, definitions are left out of the hash, and an old object was served.) It lies
    # in the build folder, where the compiler runs, and is named relative to it: the compile line is the same in
    # every clone and the cache serves them all.
    set(_ignore ${PROJECT_SOURCE_DIR}/cmake/fuzz-coverage-ignore.txt)
    file(MD5 ${_ignore} _ignore_digest)
    set(_ignore_copy fuzz-coverage-ignore-${_ignore_digest}.txt)
    configure_file(${_ignore} ${CMAKE_BINARY_DIR}/${_ignore_copy} COPYONLY)
    list(APPEND _options -fsanitize-coverage-ignorelist=${_ignore_copy})
  endif()
  # Alone in every build, not just where they have options: the batches are then the same in the tested build as
  # in the optimised one, and a name two batched sources share fails the tests' build too.
  teebox_unity_alone(${target} ${_files})
  if(NOT _options)
    return()
  endif()
  _teebox_source_options(${target} teebox_drawing_sources _paths OPTIONS ${_options} FILES ${_files})
endfunction()

# _teebox_source_options(TARGET CALLER OUT OPTIONS option ... FILES file ...)
# Adds the options to the target's files (named from the current folder, which must hold them: CALLER names the
# function in the error); their full paths go into OUT.
function(_teebox_source_options target caller out)
  cmake_parse_arguments(S "" "" "OPTIONS;FILES" ${ARGN})
  set(_paths "")
  foreach(_file ${S_FILES})
    get_filename_component(_abs ${_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${_abs})
      message(FATAL_ERROR "${caller}: no ${_abs}")
    endif()
    set_property(SOURCE ${_abs} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${S_OPTIONS})
    list(APPEND _paths ${_abs})
  endforeach()
  set(${out} "${_paths}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/unity.cmake)
