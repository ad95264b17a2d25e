# SPDX-License-Identifier: MIT
# Configures the project with the Unix Makefiles generator into WORK and
# checks that every file the build writes has its rule in the build.make of
# one target only.  A file whose rule sits in two targets' build.make is
# written by both, at the same time under `make -j`, and the build fails or,
# worse, goes on with a torn file.  (Ninja merges such rules and hides this.)
#
#   cmake -DSOURCE=<project> -DWORK=<scratch directory>
#         [-DCMAKE_C_COMPILER=...] [-DCMAKE_CXX_COMPILER=...] -P one_rule_per_generated_file.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DSOURCE=... -DWORK=... -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(compilers "")
foreach(language C CXX)
  if(CMAKE_${language}_COMPILER)
    list(APPEND compilers "-DCMAKE_${language}_COMPILER=${CMAKE_${language}_COMPILER}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "Unix Makefiles"
          -DCMAKE_BUILD_TYPE=Release -DICV_BUILD_TESTS=OFF -DICV_BUILD_BENCH=OFF
          ${compilers}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with Unix Makefiles failed:\n${output}")
endif()

file(GLOB_RECURSE makefiles "${WORK}/*/build.make")
list(LENGTH makefiles makefile_count)
if(makefile_count LESS 10)
  message(FATAL_ERROR "found only ${makefile_count} build.make files under ${WORK}")
endif()

# A rule's first line: "path: prerequisites", unindented.  Object files and
# CMake's own bookkeeping live under CMakeFiles/ and belong to their target
# by construction; everything else (generated sources, linked images) must
# have one owner.
set(rules 0)
set(faults 0)
foreach(makefile IN LISTS makefiles)
  file(RELATIVE_PATH owner "${WORK}" "${makefile}")
  file(STRINGS "${makefile}" lines REGEX "^[^\t #.][^:]*:( |$)")
  set(outputs "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":( .*)?$" "" output "${line}")
    # Make's own pattern and bookkeeping rules, and CMake's.
    if(output MATCHES "[%$ ]" OR output STREQUAL "cmake_force" OR output MATCHES "(^|/)CMakeFiles/"
       OR output MATCHES "^/")
      continue()
    endif()
    list(APPEND outputs "${output}")
  endforeach()
  list(REMOVE_DUPLICATES outputs)
  foreach(output IN LISTS outputs)
    string(MAKE_C_IDENTIFIER "${output}" key)
    if(DEFINED owner_${key})
      message(SEND_ERROR "${output} has a rule in two targets:\n  ${owner_${key}}\n  ${owner}")
      math(EXPR faults "${faults} + 1")
    endif()
    set(owner_${key} "${owner}")
    math(EXPR rules "${rules} + 1")
  endforeach()
endforeach()
if(faults EQUAL 0)
  message(STATUS "${rules} outputs in ${makefile_count} build.make files, each with one owner")
endif()
