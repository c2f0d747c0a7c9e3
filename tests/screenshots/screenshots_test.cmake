# SPDX-License-Identifier: MIT
# Runs scripts/screenshots.sh on the given programs into OUT (status 77, the test skipped,
# where its packages are missing) and checks its pictures: both there, PNGs of one and the
# same terminal window, wider than high as 80 x 25 cells are, and each mostly in the colour
# its program's screen is, so that a blank window or one with an error message fails.
# Run as: cmake -DSOURCE=<tree> -DOUT=<dir> -DTALVQUIZ=... -DTALVEDIT=... -DTALVCONV=... -P this.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TALVQUIZ=${TALVQUIZ} TALVEDIT=${TALVEDIT} TALVCONV=${TALVCONV}
                        ${SOURCE}/scripts/screenshots.sh --no-install ${OUT}
                RESULT_VARIABLE status)
if(status EQUAL 77)
  message("screenshots.sh: its packages are not installed")
  cmake_language(EXIT 77)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "screenshots.sh failed with status ${status}")
endif()

# Each picture, and the colour of the PC's (as the script gives xterm) that covers at least
# the given part of it in tenths: the quiz's red backdrop, the help window's light grey.
set(pictures "talvquiz|170 0 0|3" "talvedit-help|170 170 170|5")
set(size "")
foreach(entry ${pictures})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 picture)
  list(GET entry 1 rgb)
  list(GET entry 2 least_tenths)
  set(png ${OUT}/${picture}.png)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "no ${picture}.png")
  endif()
  execute_process(COMMAND pngtopnm ${png} COMMAND pnmfile OUTPUT_VARIABLE described RESULT_VARIABLE read_status)
  if(NOT read_status EQUAL 0 OR NOT described MATCHES "([0-9]+) by ([0-9]+)")
    message(FATAL_ERROR "${picture}.png is not a picture: ${described}")
  endif()
  set(width ${CMAKE_MATCH_1})
  set(height ${CMAKE_MATCH_2})
  math(EXPR shape "${width} * 10 / ${height}")
  if(shape LESS 13 OR shape GREATER 20)
    message(SEND_ERROR "${picture}.png is ${width} x ${height}, not the shape of 80 x 25 cells")
  endif()
  if(size AND NOT size STREQUAL "${width}x${height}")
    message(SEND_ERROR "${picture}.png is ${width} x ${height}, the other ${size}")
  endif()
  set(size "${width}x${height}")
  execute_process(COMMAND pngtopnm ${png} COMMAND ppmhist -noheader OUTPUT_VARIABLE colours)
  string(REPLACE " " "[ \t]+" rgb_pattern "${rgb}")
  set(pixels 0)
  if(colours MATCHES "(^|\n)[ \t]*${rgb_pattern}[ \t]+[0-9]+[ \t]+([0-9]+)")
    set(pixels ${CMAKE_MATCH_2})
  endif()
  math(EXPR tenths "${pixels} * 10 / (${width} * ${height})")
  if(tenths LESS least_tenths)
    message(SEND_ERROR "${picture}.png: colour ${rgb} covers ${tenths} tenths of it, less than ${least_tenths}")
  endif()
endforeach()
