# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# Fails when a colour is written as a bare number in the programs' own modules (quiz/ and
# records/, their tests and benchmarks left out): a textcolor, textbackground or set_colors
# that is handed a number, where the program's palette (quiz/palette.h, records/palette.h)
# names each colour by what it colours.
# Run as: cmake -DSOURCE=<tree> -P this.
set(patterns
    "textcolor\\( *[-(]* *[0-9]"                                    # textcolor(10)
    "textbackground\\( *[-(]* *[0-9]"                               # textbackground(4)
    "textcolor\\([^)]*\\? *[0-9]"                                   # textcolor(a ? 12 : 10)
    "set_colors\\([^,]*,[^,]*, *[0-9]"                              # set_colors(w, ALL, 7, 0, 8)
    "set_colors\\([^,]*,[^,]*,[^,]*, *[0-9]")                       # set_colors(w, ALL, kPaper, 0, 8)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/tree_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/line_rules.cmake)
talv_tree_files(files ${SOURCE})
list(FILTER files INCLUDE REGEX "^(quiz|records)/[^/]*\\.(cpp|h)$")
list(FILTER files EXCLUDE REGEX "_(test|bench)\\.cpp$")
talv_lines_matching(found SOURCE ${SOURCE} FILES ${files} RULES ${patterns})
if(found)
  message(FATAL_ERROR "Colours written as numbers; name them in the program's palette:${found}")
endif()
