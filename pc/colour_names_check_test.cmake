# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# The colour check on small trees of its own, made under WORK: a tree whose programs name
# every colour passes, whatever other modules and the programs' tests write; a tree with
# one colour written as a number in quiz/ fails and names that line alone.
# Run as: cmake -DWORK=<scratch directory> -P this.
set(good_tree
    "quiz/palette.h|inline constexpr int kPanelPaper = colour::kRed\;\n"
    "quiz/screen.cpp|  console::textcolor(palette::kPanelInk)\;\n  set_colors(wnd, ALL, palette::kVerseWindow)\;\n  console::textcolor(colour)\;\n  console::textcolor(kColours[k] & 0x0F)\;\n"
    "quiz/screen_test.cpp|  console::textcolor(14)\;\n"
    "records/records_bench.cpp|  console::textbackground(1)\;\n"
    "window/twindow.cpp|  set_colors(ewnd, ALL, 4, 6, 8)\;\n"
    "notes.txt|textcolor(2)\n")
# One faulty line each, added to the good tree's quiz/screen.cpp.
set(faults
    "  console::textcolor(10)\;"
    "  console::textbackground( 4 )\;"
    "  console::textcolor(0x86)\;"
    "  console::textcolor(choice == 'A' ? 12 : 10)\;"
    "  set_colors(wnd, ALL, 7, 0, 8)\;"
    "  set_colors(wnd, ACCENT, palette::kPaper, 0, 0)\;")

function(make_tree tree fault)
  file(REMOVE_RECURSE ${tree})
  foreach(entry ${good_tree})
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${entry}" ${start} -1 text)
    if(path STREQUAL "quiz/screen.cpp" AND NOT fault STREQUAL "")
      string(APPEND text "${fault}\n")
    endif()
    file(WRITE ${tree}/${path} "${text}")
  endforeach()
endfunction()

function(run_check tree out_status out_error)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${tree} -P ${CMAKE_CURRENT_LIST_DIR}/colour_names_check.cmake
                  RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_error} "${error}" PARENT_SCOPE)
endfunction()

set(failed FALSE)
make_tree(${WORK}/good "")
run_check(${WORK}/good status error)
if(NOT status EQUAL 0)
  message(SEND_ERROR "a tree whose programs name every colour failed:\n${error}")
  set(failed TRUE)
endif()
set(number 0)
foreach(fault ${faults})
  math(EXPR number "${number} + 1")
  make_tree(${WORK}/fault${number} "${fault}")
  run_check(${WORK}/fault${number} status error)
  string(REGEX MATCHALL "\n +[^\n]+:[0-9]+:" named "${error}")
  if(status EQUAL 0 OR NOT named MATCHES "^\n +quiz/screen.cpp:5:$")
    message(SEND_ERROR "missed or misplaced: '${fault}': status ${status}, lines named:${named}\n${error}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the colour check missed a colour written as a number or reported a named one")
endif()
