# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# The scan code check on small trees of its own, made under WORK: a tree that names every
# key passes, and so do the table and the files allowed to check numbers against it; a tree
# with one key written out by hand fails and names that line alone.
# Run as: cmake -DWORK=<scratch directory> -P this.
set(good_tree
    "pc/scan_codes.h|inline constexpr std::uint8_t kUp = 72\;\ninline constexpr Keystroke kEscKey{27, scan::kEsc}\;\n"
    "window/twindow.h|inline constexpr int ESC = 27\;\ninline constexpr int UP = extended(pc::scan::kUp)\;\n"
    "quiz/quiz.cpp|    case kScanKey + pc::scan::kUp:\n    case pc::kEscKey.character:\n    case 13: return 1\;\n    case key::F1 + k:\n"
    "quiz/quiz_test.cpp|  push_key(13, pc::scan::kEnter)\;\n  {scan + 72, ReviewMove::back}, {27, ReviewMove::end},\n"
    "tests/editor/editor_tmux_test.cpp|constexpr int kLeftColumn = 10\;\nconstexpr int kEndOfText = 3\;\n"
    "notes.txt|case 27:\nconstexpr int kUp = 72\;\n")
# One faulty line each, added to the good tree's quiz/quiz.cpp.
set(faults
    "  constexpr int kUp = 72, kPgUp = 73\;"
    "constexpr int kEscKey = 1\;"
    "inline constexpr int PGDN = 209\;"
    "constexpr int kF1Scan = 59\;"
    "    case 27:"
    "    case 0x1B: return end\;"
    "    case '\\x1b':"
    "    case '\\033':"
    "    case '\\e': return end\;"
    "    case kScanKey + 81:"
    "    case 256 + 72: return back\;"
    "  const pc::Keystroke key = pc::Keystroke{13, 28}\;"
    "  pc::scripted::push_extended(59)\;"
    "  pc::scripted::push_key(13, 28)\;"
    "  keys.push_back({0, 72})\;"
    "  return {0, static_cast<std::uint8_t>(code - 128)}\;"
    "  return scan | 0x80\;")

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/line_rules.cmake)
talv_check_finds_faults(CHECK ${CMAKE_CURRENT_LIST_DIR}/scan_codes_check.cmake WORK ${WORK} FAULT_FILE quiz/quiz.cpp
                        GOOD ${good_tree} FAULTS ${faults})
