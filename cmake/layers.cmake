# SPDX-License-Identifier: MIT
# The layers as the build keeps them: the modules a project is made of, and the headers each
# target may include.
#
# Every module includes headers as "dir/header.h", and only those of the modules it links:
# a library makes its public headers visible to the targets that link it, and the targets of
# a directory see the headers of that directory (pc/backend.h only pc/'s own, say). The build
# tree holds links to the headers under include/, one tree per library and per directory.
# That tree is made afresh at every configure, so that a header dropped from a list is out
# of reach at once, and not only in a new build tree.
set(TALV_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)
file(REMOVE_RECURSE ${TALV_INCLUDE_ROOT})

# Links `headers` of the current source directory into `root` as "dir/header.h".
function(talv_link_headers root)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(header ${ARGN})
    get_filename_component(place ${root}/${dir}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${place})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${dir}/${header} SYMBOLIC)
  endforeach()
endfunction()

# The headers of library `target` that the targets linking it may include.
function(talv_public_headers target)
  set(root ${TALV_INCLUDE_ROOT}/lib/${target})
  talv_link_headers(${root} ${ARGN})
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# Every target of the current directory sees the directory's own headers. Called first in
# each CMakeLists.txt that makes targets.
macro(talv_own_headers)
  file(RELATIVE_PATH talv_dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB talv_headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  talv_link_headers(${TALV_INCLUDE_ROOT}/dir/${talv_dir} ${talv_headers})
  include_directories(${TALV_INCLUDE_ROOT}/dir/${talv_dir})
endmacro()

# Adds the module directories given, in that order. Each must exist and hold a
# CMakeLists.txt: a mistyped or missing one stops the configure instead of leaving its
# targets out. A macro, so that the modules are added in the caller's own scope.
macro(talv_add_modules)
  foreach(talv_module ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${talv_module}/CMakeLists.txt)
      message(FATAL_ERROR "No module directory '${talv_module}': "
                          "${CMAKE_CURRENT_SOURCE_DIR}/${talv_module}/CMakeLists.txt does not exist.")
    endif()
    add_subdirectory(${talv_module})
  endforeach()
endmacro()

# The libraries that `target` links, directly or through the libraries it links, into `out`:
# all that go into a program that links it.
function(talv_linked_libraries target out)
  set(found)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(direct ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS direct interface)
      if(TARGET ${item} AND NOT item IN_LIST found)
        list(APPEND found ${item})
        list(APPEND pending ${item})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Stops the configure when `target` links any of the libraries that follow, directly or
# through others. Checked when the whole project is configured, so that a link added later
# counts too.
function(talv_links_none_of target)
  # A deferred call reads its arguments when it runs: EVAL puts in their values of now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL talv_check_links_none_of ${target} ${ARGN})")
endfunction()

function(talv_check_links_none_of target)
  talv_linked_libraries(${target} linked)
  foreach(library ${ARGN})
    if(library IN_LIST linked)
      message(FATAL_ERROR "${target} links ${library}, which it must not (it links: ${linked}).")
    endif()
  endforeach()
endfunction()
