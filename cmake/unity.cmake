# ---- unity builds ----------------------------------------------------------------------------------------------
# Compiling a few sources of a target as one translation unit spares parsing and generating the same headers and
# templates in each of them, which is most of a build under the sanitizers. The batch files include their sources by
# a path relative to themselves, so that their text, and so the compiler cache's key, does not depend on the folder
# the tree was cloned to. TEEBOX_UNITY=OFF compiles every source alone (for an editor's per-file flags, say).
# Under the sanitizers most of a batch's time goes to the code its own sources generate, yet a library in one batch
# instead of three of eight still compiles in three fifths of the processor time, a test program in one batch instead
# of three in two thirds: the batches take a whole target, up to the sizes below, split evenly beyond them.
option(TEEBOX_UNITY "Compile each target's sources in batches" ON)
set(TEEBOX_UNITY_BATCH 32 CACHE STRING "Most sources in one batch of a library or program")
set(TEEBOX_UNITY_TEST_BATCH 32 CACHE STRING "Most sources in one batch of a test program")
# Sources compiled alone: raster.cpp has options of its own (a drawing source) and builds beside the others; the
# sockets' sources need the system's socket headers and the host's display sources and the tests' window reader the
# X11 headers, whose names the stand-in's own headers take; the rest share the name of a file-private helper (or a
# `using`) with another source of their target. Rename the helper and take the source off the list to have it batched.
set(_alone
  winapi/d3d/raster.cpp
  src/framework/core/des.cpp
  src/frontend/clubs.cpp
  src/frontend/modemplay.cpp
  src/frontend/netclub.cpp
  src/frontend/netgames.cpp
  src/frontend/netscreens.cpp
  src/frontend/savedgames.cpp
  src/frontend/settingsdlg.cpp
  src/golf/gridmode.cpp
  src/golf/overhead.cpp
  src/golf/peermsg.cpp
  src/golf/playerinfo.cpp
  src/golf/playerplay.cpp
  src/golf/practice.cpp
  src/golf/shootout.cpp
  src/golf/shotfile.cpp
  src/golf/statistics.cpp
  src/net/ping.cpp
  src/net/sockwindow.cpp
  src/net/voiceproc.cpp
  src/platformlib/core/timer.cpp
  src/platformlib/files/filesys.cpp
  src/roundui/holetext.cpp
  src/roundui/menubar.cpp
  src/roundui/micbutton.cpp
  src/roundui/settingsbar.cpp
  src/roundui/shotclock.cpp
  src/roundui/statusdlg.cpp
  src/roundui/swingshot.cpp
  src/roundui/targetarc.cpp
  src/roundui/targetdraw.cpp
  src/roundui/targeting.cpp
  src/roundui/windind.cpp
  src/scene/holedraw3d.cpp
  src/scene/movieanim.cpp
  src/scene/movieplayer.cpp
  src/scene/movingcam.cpp
  src/scene/skydome.cpp
  src/scene/softscene.cpp
  src/scene/swtri.cpp
  src/sound/effects.cpp
  src/sound/menusounds.cpp
  src/sound/situation.cpp
  tests/course/savedfiles_test.cpp
  tests/framework/ui/help_test.cpp
  tests/golf/ballphysics/flight_test.cpp
  tests/net/sockcomm_test.cpp
  tests/net/voiceproc_test.cpp
  tests/scene/cameras_test.cpp
  tests/scene/tiles_test.cpp
  tests/support/xgrab.cpp
  tests/winapi/kernel/timers_test.cpp
  tools/mkdemo/roundui.cpp
  tools/mkdemo/scene.cpp
  tools/mkdemo/settingsart.cpp
  winapi/host/sdl_display.cpp
  winapi/host/x11_above.cpp
  winapi/kernel/process.cpp
  winapi/kernel/shellexec.cpp
  winapi/kernel/threads.cpp
  winapi/tapi/line.cpp
  winapi/tapi/modemline.cpp
  winapi/user/dialogs.cpp
  winapi/user/input.cpp
  winapi/user/windows.cpp
  winapi/winmm/timer.cpp
  winapi/winsock/engine.cpp
  winapi/winsock/winsock.cpp)
set(TEEBOX_UNITY_ALONE "")
foreach(_file ${_alone})
  list(APPEND TEEBOX_UNITY_ALONE ${PROJECT_SOURCE_DIR}/${_file})
endforeach()

# Mark a target's source to be compiled alone: teebox_unity_alone(TARGET file ...).
function(teebox_unity_alone target)
  foreach(_file ${ARGN})
    get_filename_component(_abs ${_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(TARGET ${target} APPEND PROPERTY TEEBOX_UNITY_ALONE ${_abs})
  endforeach()
endfunction()

function(teebox_unity_target target)
  get_target_property(_type ${target} TYPE)
  if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(_imported ${target} IMPORTED)
  if(_imported)
    return()
  endif()
  get_target_property(_dir ${target} SOURCE_DIR)
  get_target_property(_bindir ${target} BINARY_DIR)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_alone ${target} TEEBOX_UNITY_ALONE)
  if(NOT _alone)
    set(_alone "")
  endif()
  get_target_property(_is_test ${target} TEEBOX_TEST_PROGRAM)
  set(_batch ${TEEBOX_UNITY_BATCH})
  if(_is_test)
    set(_batch ${TEEBOX_UNITY_TEST_BATCH})
  endif()
  set(_unified "")
  set(_kept "")
  foreach(_src ${_sources})
    if(_src MATCHES "^\\$<")
      list(APPEND _kept ${_src})
      continue()
    endif()
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${_dir})
    # Only the tree's own C++ sources without flags of their own; generated ones and the heavy ones stay alone.
    get_source_file_property(_options ${_abs} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    get_source_file_property(_defs ${_abs} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    string(FIND "${_abs}" "${PROJECT_BINARY_DIR}/" _in_build)
    string(FIND "${_abs}" "${PROJECT_SOURCE_DIR}/" _in_tree)
    if(_abs MATCHES "\\.(cpp|cc)$" AND _in_tree EQUAL 0 AND NOT _in_build EQUAL 0 AND NOT _options AND NOT _defs
       AND NOT _abs IN_LIST TEEBOX_UNITY_ALONE AND NOT _abs IN_LIST _alone)
      list(APPEND _unified ${_abs})
    else()
      list(APPEND _kept ${_src})
    endif()
  endforeach()
  list(LENGTH _unified _count)
  if(_count LESS 2)
    return()
  endif()
  list(SORT _unified)
  # As many batches as the size allows, of even sizes (33 sources make two of 17 and 16, not 32 and 1).
  math(EXPR _count_batches "(${_count} + ${_batch} - 1) / ${_batch}")
  math(EXPR _batch "(${_count} + ${_count_batches} - 1) / ${_count_batches}")
  set(_folder ${_bindir}/unity)
  set(_index 0)
  set(_text "")
  set(_in 0)
  set(_batches "")
  foreach(_abs ${_unified})
    file(RELATIVE_PATH _rel ${_folder} ${_abs})
    string(APPEND _text "#include \"${_rel}\"\n")
    math(EXPR _in "${_in} + 1")
    if(_in EQUAL _batch)
      set(_file ${_folder}/${target}_${_index}.cpp)
      file(CONFIGURE OUTPUT ${_file} CONTENT "${_text}" @ONLY)
      list(APPEND _batches ${_file})
      math(EXPR _index "${_index} + 1")
      set(_text "")
      set(_in 0)
    endif()
  endforeach()
  if(_in GREATER 0)
    set(_file ${_folder}/${target}_${_index}.cpp)
    file(CONFIGURE OUTPUT ${_file} CONTENT "${_text}" @ONLY)
    list(APPEND _batches ${_file})
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${_kept} ${_batches})
  # A class with a base from an anonymous namespace is only questionable in a header, which is what an included
  # source looks like to the compiler.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${_batches} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
endfunction()

# Every target of `dir` and the folders below it.
function(teebox_unity_folder dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    teebox_unity_target(${_target})
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    teebox_unity_folder(${_sub})
  endforeach()
endfunction()
