# SPDX-License-Identifier: MIT
# The licence check on small trees of its own, each made twice under WORK: as plain
# directories and as a git work tree. A tree where every source file has its line passes,
# whatever its data files, build directory and ignored files hold; a tree with one faulty
# source file fails and names that file alone.
# Run as: cmake -DWORK=<scratch directory> -P this.
set(line "SPDX-License-Identifier: MIT")
set(good_tree
    "cmdline/cmdline.cpp|// ${line}\n#include <cstdio>\n"
    "cmdline/cmdline.h|// ${line}\n#pragma once\n"
    "CMakeLists.txt|# ${line}\nproject(x)\n"
    "tests/check.cmake|# ${line}\n"
    "scripts/quiz.sh|#!/usr/bin/env bash\n# ${line}\necho quiz\n"
    ".ci/run|#!/usr/bin/env bash\n# ${line}\n./scripts/test.sh\n"
    "man/talvquiz.6.in|.\\\" ${line}\n.TH TALVQUIZ 6\n"
    "data/verses.txt|@ answer\nA verse.\n"
    "fuzz/corpus/verses/empty|"
    "docs/quiz.png|PNG\r\n"
    "README.md|# Title\n"
    "debian/changelog|talvorine (1.0) unstable\; urgency=medium\n"
    "build/dev/generated.cpp|#include <cstdio>\n"
    "run/notes.sh|echo kept out by .gitignore\n"
    ".gitignore|build/\nrun/\n")
# One faulty file each: its path and what it holds instead.
set(faults
    "cmdline/cmdline.cpp|#include <cstdio>\n"
    "cmdline/cmdline.h|#pragma once\n// ${line}\n"
    "scripts/quiz.sh|#!/usr/bin/env bash\n# Starts the quiz.\n# ${line}\n"
    ".ci/run|#!/usr/bin/env bash\n./scripts/test.sh\n"
    "CMakeLists.txt|# SPDX-License-Identifier: GPL-2.0-only\n"
    "tests/check.cmake|# ${line}X\n"
    "man/talvquiz.6.in|.TH TALVQUIZ 6\n"
    "tools/convert.py|import sys\n"
    "scripts/new-script|#!/bin/sh\necho new\n")

function(write_file tree entry)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} path)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${entry}" ${start} -1 text)
  file(WRITE ${tree}/${path} "${text}")
endfunction()

# Makes `tree` afresh from the good tree and `fault` (may be empty), as git tree or not.
function(make_tree tree fault as_git)
  file(REMOVE_RECURSE ${tree})
  foreach(entry ${good_tree} ${fault})
    write_file(${tree} "${entry}")
  endforeach()
  if(as_git)
    execute_process(COMMAND git init -q WORKING_DIRECTORY ${tree} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "git init failed in ${tree}")
    endif()
  endif()
endfunction()

function(run_check tree out_status out_error)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${tree} -P ${CMAKE_CURRENT_LIST_DIR}/spdx_check.cmake
                  RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_error} "${error}" PARENT_SCOPE)
endfunction()

set(failed FALSE)
foreach(as_git FALSE TRUE)
  set(tree ${WORK}/good-${as_git})
  make_tree(${tree} "" ${as_git})
  run_check(${tree} status error)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "a tree whose sources all have the line failed (git: ${as_git}):\n${error}")
    set(failed TRUE)
  endif()
  set(number 0)
  foreach(fault ${faults})
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "\\|.*" "" path "${fault}")
    set(tree ${WORK}/fault${number}-${as_git})
    make_tree(${tree} "${fault}" ${as_git})
    run_check(${tree} status error)
    string(REGEX MATCHALL "\n    [^\n]+" named "${error}")
    if(status EQUAL 0 OR NOT named STREQUAL "\n    ${path}")
      message(SEND_ERROR "faulty ${path} (git: ${as_git}): status ${status}, files named:${named}\n${error}")
      set(failed TRUE)
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "the licence check missed a fault or reported a sound file")
endif()
