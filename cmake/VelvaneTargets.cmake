# One static library per layer, built from every source file in the layer's folder tree, so that a
# new file needs no edit here.
set(VELVANE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(VELVANE_WERROR)
  list(APPEND VELVANE_WARNINGS -Werror)
endif()

# With Ninja, moc runs again only when a file it has already read changes, so a header with
# Q_OBJECT added to a layer would never be compiled. When a layer's file list differs from the one
# of the last configuration, its moc step is marked out of date.
function(velvane_rerun_moc_on_new_files target files)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${files}")
    file(WRITE ${list_file} "${files}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# A folder below a layer that has a CMakeLists.txt of its own is a library of its own (the
# platform's linux/ and desktop/), so its files are left to it.
function(velvane_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  file(GLOB_RECURSE own_libraries CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(own_library ${own_libraries})
    get_filename_component(folder ${own_library} DIRECTORY)
    foreach(source ${sources})
      string(FIND "${source}" "${folder}/" at)
      if(at EQUAL 0)
        list(REMOVE_ITEM sources ${source})
      endif()
    endforeach()
  endforeach()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|qrc)$")
  if(NOT compiled)
    # A layer of headers only (or one not written yet) still gives its dependants its includes.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  velvane_rerun_moc_on_new_files(${name} "${sources}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${VELVANE_WARNINGS})
endfunction()

# One test executable per layer: every *_test.cpp under tests/<folder>. LABEL tags its tests for
# ctest -L (the end-to-end tests are labelled e2e).
function(velvane_layer_tests folder)
  cmake_parse_arguments(ARG "" "MAIN;LABEL" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_MAIN)
    set(ARG_MAIN velvane_test_main_core)
  endif()
  set(target velvane_${folder}_tests)
  add_executable(${target} ${sources})
  velvane_rerun_moc_on_new_files(${target} "${sources}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} ${ARG_MAIN} velvane_test_support GTest::gmock)
  target_compile_options(${target} PRIVATE ${VELVANE_WARNINGS})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  gtest_discover_tests(${target}
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS ${ARG_LABEL}
    DISCOVERY_TIMEOUT 60)
endfunction()
