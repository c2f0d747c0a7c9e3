# SPDX-License-Identifier: MIT
# Fails when the README shows no picture, or one whose file is not in the tree.
# Run as: cmake -DSOURCE=<tree> -P this.
file(READ ${SOURCE}/README.md readme)
string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)]+\\)" images "${readme}")
if(NOT images)
  message(FATAL_ERROR "README.md shows no picture")
endif()
foreach(image ${images})
  string(REGEX REPLACE "^.*\\(([^)]+)\\)$" "\\1" path "${image}")
  if(NOT EXISTS ${SOURCE}/${path} OR IS_DIRECTORY ${SOURCE}/${path})
    message(SEND_ERROR "README.md shows ${path}, which is not in the tree")
  endif()
endforeach()
