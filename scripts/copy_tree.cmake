# SPDX-License-Identifier: MIT
# Copies the files of the source tree SOURCE (as the checks of the whole tree list them:
# cmake/tree_files.cmake) into the directory DESTINATION, keeping their permissions.
# Run as: cmake -DSOURCE=<tree> -DDESTINATION=<directory> -P this.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/tree_files.cmake)
talv_tree_files(files ${SOURCE})
foreach(file ${files})
  get_filename_component(dir ${file} DIRECTORY)
  file(COPY ${SOURCE}/${file} DESTINATION ${DESTINATION}/${dir})
endforeach()
