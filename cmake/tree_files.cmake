# SPDX-License-Identifier: MIT
# The files of a source tree, relative to it, for the checks that read the whole tree: in a
# git work tree those git knows or would add (tracked, and untracked but not ignored), so
# that build directories and run/ are left out; elsewhere (an unpacked tarball, a test's
# own tree) every file below it except build/, run/ and .git/.
function(talv_tree_files out source)
  execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY ${source}
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_status ERROR_QUIET)
  if(git_status EQUAL 0)
    file(REAL_PATH ${source} source_path)
    file(REAL_PATH ${top} top_path)
  endif()
  if(git_status EQUAL 0 AND source_path STREQUAL top_path)
    execute_process(COMMAND git ls-files --cached --others --exclude-standard WORKING_DIRECTORY ${source}
                    OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" files "${files}")
  else()
    file(GLOB_RECURSE files RELATIVE ${source} ${source}/*)
    list(FILTER files EXCLUDE REGEX "^(build|run|\\.git)/")
  endif()
  set(present "")
  foreach(file ${files})
    if(EXISTS ${source}/${file} AND NOT IS_DIRECTORY ${source}/${file})
      list(APPEND present ${file})
    endif()
  endforeach()
  set(${out} ${present} PARENT_SCOPE)
endfunction()
