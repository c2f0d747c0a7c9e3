# SPDX-License-Identifier: MIT
# Fails when a source file of the tree does not begin with its licence line: the C++ sources
# and headers, CMake files, scripts (by name, or any file that begins with "#!") and the
# manual pages. The line is "// SPDX-License-Identifier: MIT", "# ..." or ".\" ..." by the
# file's comment syntax: the first line, or the second after a "#!" line. Data (verse files,
# the help file, fuzz corpora, images, the package's own files) carries none.
# Run as: cmake -DSOURCE=<tree> -P this.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/tree_files.cmake)
set(source_names "(^|/)CMakeLists\\.txt$|\\.(cpp|h|cc|c|hpp|cmake|sh|py)$|(^|/)man/[^/]+\\.[1-9]\\.in$")
set(licence_line "^(//|#|\\.\\\\\") SPDX-License-Identifier: MIT(\n|$)")

function(is_source file out)
  set(${out} TRUE PARENT_SCOPE)
  if(NOT file MATCHES "${source_names}")
    file(READ ${SOURCE}/${file} start LIMIT 2 HEX)
    if(NOT start STREQUAL "2321")
      set(${out} FALSE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Whether `file` begins with the licence line, or has it after a first "#!" line.
function(has_licence_line file out)
  file(READ ${SOURCE}/${file} head LIMIT 512)
  string(REGEX REPLACE "^#![^\n]*\n" "" head "${head}")
  if(head MATCHES "${licence_line}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

talv_tree_files(files ${SOURCE})
set(missing "")
foreach(file ${files})
  is_source(${file} source)
  if(NOT source)
    continue()
  endif()
  has_licence_line(${file} labelled)
  if(NOT labelled)
    string(APPEND missing "\n  ${file}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "Source files without \"SPDX-License-Identifier: MIT\" as their first line "
                      "(the second after #!):${missing}")
endif()
