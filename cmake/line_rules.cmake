# SPDX-License-Identifier: MIT
# For the checks that look through a tree's C++ files for lines of a shape
# (pc/scan_codes_check.cmake, files/write_calls_check.cmake), and for their own tests.

# Sets `out` to the lines of the files FILES (relative to SOURCE) that a rule of RULES finds,
# one "\n  FILE:LINE: TEXT" each. A rule is a regular expression, or "PATTERN@unless@OTHER":
# a line that PATTERN matches is found unless OTHER matches it too. With SKIP_COMMENTS a
# line that is only a // comment is passed over.
function(talv_lines_matching out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SKIP_COMMENTS" "SOURCE" "FILES;RULES")
  set(found "")
  foreach(file ${arg_FILES})
    # One list element per line: brackets and semicolons, which a CMake list treats as its
    # own, are replaced first (no rule looks for them).
    file(READ ${arg_SOURCE}/${file} text)
    string(REGEX REPLACE "[][;]" "_" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(arg_SKIP_COMMENTS AND line MATCHES "^[ \t]*//")
        continue()
      endif()
      foreach(rule ${arg_RULES})
        string(FIND "${rule}" "@unless@" split)
        set(unless "")
        set(pattern "${rule}")
        if(split GREATER -1)
          string(SUBSTRING "${rule}" 0 ${split} pattern)
          math(EXPR rest "${split} + 8")
          string(SUBSTRING "${rule}" ${rest} -1 unless)
        endif()
        if(line MATCHES "${pattern}" AND (unless STREQUAL "" OR NOT line MATCHES "${unless}"))
          string(APPEND found "\n  ${file}:${number}: ${line}")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Runs the check CHECK (a script run as cmake -DSOURCE=<tree> -P CHECK) on small trees made
# under WORK. The tree GOOD (entries "PATH|TEXT", a semicolon written "\;") must pass it;
# each line of FAULTS, added at the end of the file FAULT_FILE of the good tree, must fail it
# and be the one line it names. Ends the run with an error when the check does otherwise.
function(talv_check_finds_faults)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "CHECK;WORK;FAULT_FILE" "GOOD;FAULTS")
  set(failed FALSE)
  set(number 0)
  foreach(fault "" ${arg_FAULTS})
    set(tree ${arg_WORK}/tree${number})
    file(REMOVE_RECURSE ${tree})
    foreach(entry ${arg_GOOD})
      string(FIND "${entry}" "|" bar)
      string(SUBSTRING "${entry}" 0 ${bar} path)
      math(EXPR start "${bar} + 1")
      string(SUBSTRING "${entry}" ${start} -1 text)
      if(path STREQUAL arg_FAULT_FILE)
        string(REGEX MATCHALL "\n" breaks "${text}")
        list(LENGTH breaks fault_line)
        math(EXPR fault_line "${fault_line} + 1")
        string(APPEND text "${fault}\n")
      endif()
      file(WRITE ${tree}/${path} "${text}")
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${tree} -P ${arg_CHECK}
                    RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
    string(REGEX MATCHALL "\n +[^\n]+:[0-9]+:" named "${error}")
    if(number EQUAL 0 AND NOT status EQUAL 0)
      message(SEND_ERROR "the good tree failed:\n${error}")
      set(failed TRUE)
    elseif(number GREATER 0 AND (status EQUAL 0 OR NOT named MATCHES "^\n +${arg_FAULT_FILE}:${fault_line}:$"))
      message(SEND_ERROR "missed or misplaced: '${fault}': status ${status}, lines named:${named}\n${error}")
      set(failed TRUE)
    endif()
    math(EXPR number "${number} + 1")
  endforeach()
  if(failed)
    message(FATAL_ERROR "${arg_CHECK} missed a fault or reported a good line")
  endif()
endfunction()
