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

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/line_rules.cmake)
talv_check_finds_faults(CHECK ${CMAKE_CURRENT_LIST_DIR}/colour_names_check.cmake WORK ${WORK} FAULT_FILE quiz/screen.cpp
                        GOOD ${good_tree} FAULTS ${faults})
