# SPDX-License-Identifier: MIT
# Configures and builds the tree as a user would (the user preset, without the tests): run
# by CTest as the set-up of the installation tests. A fresh cache each time, so nothing
# found by an earlier configure can help.
# GoogleTest, Google Benchmark and pkg-config (through which alone libvterm is found) are
# out of its reach, as on a machine with only the compiler, CMake, Ninja and ncurses.
# OPTIONS, when given, are further configure options of the same build (the static C++
# run-time's build).
file(REMOVE ${BUILD}/CMakeCache.txt)
execute_process(COMMAND ${CMAKE_COMMAND} --preset user -B ${BUILD} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
                        -DTALV_WERROR=${WERROR} ${OPTIONS}
                WORKING_DIRECTORY ${SOURCE} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} COMMAND_ERROR_IS_FATAL ANY)
