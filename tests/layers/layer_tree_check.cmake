# SPDX-License-Identifier: MIT
# The layers over the life of a build tree, on a small project of its own that keeps its
# layers with the build's own cmake/layers.cmake: library `low` with public headers, and the
# directory `high` whose targets include them.
#   CASE=dropped_header  a header dropped from low's list and reconfigured in the same build
#                        tree can no longer be included; the header still listed, and high's
#                        own header, still can.
#   CASE=missing_module  a module directory that does not exist, or holds no CMakeLists.txt,
#                        fails the configure and is named.
#   CASE=forbidden_link  a library that must not link `low` and links it through another
#                        (which links it privately or only for those that link it), with
#                        the link made after the rule, fails the configure; without that
#                        link it configures.
# Run as: cmake -DCASE=<case> -DWORK=<scratch directory> -DLAYERS=<cmake/layers.cmake>
#               -DGENERATOR=<generator> -DCXX=<C++ compiler> -P this
set(source ${WORK}/${CASE}/source)
set(build ${WORK}/${CASE}/build)
file(REMOVE_RECURSE ${WORK}/${CASE})

function(write_probe low_headers)
  file(WRITE ${source}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(probe LANGUAGES CXX)\n"
       "include(${LAYERS})\ntalv_add_modules(\${MODULES})\n")
  file(WRITE ${source}/low/CMakeLists.txt
       "add_library(low STATIC low.cpp)\ntalv_public_headers(low ${low_headers})\n")
  file(WRITE ${source}/low/low.cpp "#include \"low/kept.h\"\nint low() { return kept(); }\n")
  file(WRITE ${source}/low/kept.h "#pragma once\ninline int kept() { return 1; }\n")
  file(WRITE ${source}/low/dropped.h "#pragma once\ninline int dropped() { return 2; }\n")
  file(WRITE ${source}/high/CMakeLists.txt
       "talv_own_headers()\n"
       "add_library(uses_kept OBJECT uses_kept.cpp)\ntarget_link_libraries(uses_kept PRIVATE low)\n"
       "add_library(uses_dropped OBJECT uses_dropped.cpp)\ntarget_link_libraries(uses_dropped PRIVATE low)\n")
  file(WRITE ${source}/high/own.h "#pragma once\ninline int own() { return 3; }\n")
  file(WRITE ${source}/high/uses_kept.cpp
       "#include \"high/own.h\"\n#include \"low/kept.h\"\nint uses_kept() { return own() + kept(); }\n")
  file(WRITE ${source}/high/uses_dropped.cpp
       "#include \"low/dropped.h\"\nint uses_dropped() { return dropped(); }\n")
  file(MAKE_DIRECTORY ${source}/notes)
endfunction()

# Configures the probe in `build` with MODULES `modules`; `out` gets the exit status and
# `out_text` what CMake printed.
function(configure_probe modules out out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${GENERATOR}
                          -DCMAKE_CXX_COMPILER=${CXX} "-DMODULES=${modules}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out} ${status} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

function(build_probe target out out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${target}
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out} ${status} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

function(expect_configured modules)
  configure_probe("${modules}" status text)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the probe with modules ${modules} failed:\n${text}")
  endif()
endfunction()

function(expect_built target when)
  build_probe(${target} status text)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${target} did not build ${when}:\n${text}")
  endif()
endfunction()

if(CASE STREQUAL "dropped_header")
  write_probe("kept.h dropped.h")
  expect_configured("low;high")
  expect_built(uses_kept "with both headers listed")
  expect_built(uses_dropped "with both headers listed")

  write_probe("kept.h")
  expect_configured("low;high")
  build_probe(uses_dropped status text)
  if(status EQUAL 0 OR NOT text MATCHES "low/dropped\\.h: No such file|'low/dropped\\.h' file not found")
    message(FATAL_ERROR "low/dropped.h, dropped from the list, was still reachable after the "
                        "reconfigure (status ${status}):\n${text}")
  endif()
  expect_built(uses_kept "after dropped.h left the list")
elseif(CASE STREQUAL "missing_module")
  write_probe("kept.h dropped.h")
  # A mistyped directory, and one that exists without a CMakeLists.txt.
  foreach(missing hgih notes)
    file(REMOVE_RECURSE ${build})
    configure_probe("low;${missing};high" status text)
    if(status EQUAL 0 OR NOT text MATCHES "No module directory '${missing}'")
      message(FATAL_ERROR "the module directory '${missing}' was not reported as missing "
                          "(status ${status}):\n${text}")
    endif()
  endforeach()
  expect_configured("low;high")
elseif(CASE STREQUAL "forbidden_link")
  write_probe("kept.h")
  file(WRITE ${source}/links/middle.cpp "int middle() { return 4; }\n")
  file(WRITE ${source}/links/top.cpp "int top() { return 5; }\n")
  # Middle links nothing, low for itself, or low only for those that link it.
  foreach(middle_links "PRIVATE" "PRIVATE low" "INTERFACE low")
    file(WRITE ${source}/links/CMakeLists.txt
         "add_library(middle STATIC middle.cpp)\nadd_library(top STATIC top.cpp)\n"
         "talv_links_none_of(top low)\n"
         "target_link_libraries(top PRIVATE middle)\ntarget_link_libraries(middle ${middle_links})\n")
    file(REMOVE_RECURSE ${build})
    configure_probe("low;links" status text)
    if(middle_links STREQUAL "PRIVATE" AND NOT status EQUAL 0)
      message(FATAL_ERROR "top, which links only middle, failed the configure:\n${text}")
    endif()
    if(NOT middle_links STREQUAL "PRIVATE" AND (status EQUAL 0 OR NOT text MATCHES "top links low"))
      message(FATAL_ERROR "top, which links low through middle (${middle_links}), was not refused "
                          "(status ${status}):\n${text}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
