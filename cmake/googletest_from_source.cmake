# SPDX-License-Identifier: MIT
# GoogleTest built from Debian's googletest source package, for builds that
# cannot use the host's libgtest-dev (a cross build): its targets under the
# names find_package(GTest) gives, so that the tests' CMake files stay as
# they are.
set(ICV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${ICV_GTEST_SOURCE_DIR}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${ICV_GTEST_SOURCE_DIR} "
                      "(apt-get install googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ICV_GTEST_SOURCE_DIR}/googletest ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main)
  set_target_properties(${lib} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/googletest CACHE PATH "" FORCE)
