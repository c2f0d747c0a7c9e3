# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# Fails when a scan code is written as a bare number outside the table (pc/scan_codes.h) and
# the tests that check numbers against it, when a key is given a number of its own under its
# name (kUp = 72, ESC = 27) or Esc is a number in a case label, or when a key code is packed
# or unpacked by hand outside window/ (key::code_of, key::keystroke_of).
# Run as: cmake -DSOURCE=<tree> -P this.
set(allowed
    pc/scan_codes.h pc/scan_codes_test.cpp pc/keydecode_test.cpp pc/codeset_test.cpp pc/pc_test.cpp
    console/console_test.cpp
    window/twindow.h window/ibmpc.cpp window/ibmpc_test.cpp)
# Scan codes of the keys without a character: F1..F10 and their Shift, Ctrl and Alt forms,
# the cursor keys, Ctrl with cursor keys, Alt with the top row, F12; and Shift+Tab.
set(scan "(15|59|6[0-8]|7[1-9]|8[0-9]|9[0-9]|10[0-9]|11[0-35-9]|12[0-9]|13[0-24])")
# The keys' names, as constants are named after them, and what comes before a name.
set(keys "Up|Down|Left|Right|PgUp|PgDn|Home|End|Ins|Del|Esc|Enter|Tab|Backspace|Space|F[1-9][0-9]?")
set(caps "UP|DOWN|LEFT|RIGHT|PGUP|PGDN|HOME|END|INS|DEL|ESC|ENTER|TAB|BS|F[1-9][0-9]?")
set(name "(^|[^A-Za-z0-9_])")
set(patterns
    "Keystroke\\{[^,}]*, *[1-9][0-9]*\\}"       # Keystroke{c, 28}
    "push_extended\\( *[0-9]"                   # push_extended(59)
    "push_key\\([^,)]*, *[1-9][0-9]*\\)"         # push_key(13, 28)
    "\\{ *0, *${scan} *\\}"                       # {0, 72}
    "Scan = [0-9]"                              # kF1Scan = 59
    "${name}(k(${keys})(Key|Scan|Code)?|${caps}) *= *[0-9]"  # constexpr int kUp = 72
    "case +(27|0[xX]1[bB]|'\\\\(033|x1[bB]|e)') *:"  # case 27: for Esc
    "case [^:]*\\+ *[0-9]+ *:"                 # case kScanKey + 72:
    "code - 128\\)"                             # a key code taken apart by hand
    "scan \\| 0x80")                             # and put together
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/tree_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/line_rules.cmake)
talv_tree_files(files ${SOURCE})
list(FILTER files INCLUDE REGEX "\\.(cpp|h)$")
list(REMOVE_ITEM files ${allowed})
talv_lines_matching(found SOURCE ${SOURCE} FILES ${files} RULES ${patterns})
if(found)
  message(FATAL_ERROR "Scan codes or key codes written out by hand; use pc/scan_codes.h or key::keystroke_of:${found}")
endif()
