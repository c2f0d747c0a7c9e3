# Configures and builds the tree as a user would, without the tests: run by CTest as the
# set-up of the installation tests. A fresh cache each time, so nothing found by an
# earlier configure can help.
file(REMOVE ${BUILD}/CMakeCache.txt)
set(ENV{PKG_CONFIG_LIBDIR} ${PKG_CONFIG_DIR})
unset(ENV{PKG_CONFIG_PATH})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja -DCMAKE_BUILD_TYPE=Release
                        -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DTALV_WERROR=${WERROR}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} COMMAND_ERROR_IS_FATAL ANY)
