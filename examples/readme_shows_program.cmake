# SPDX-License-Identifier: MIT
# README.md's C example under "Using the module from a program" must be the
# example program, byte for byte, so that what readers copy is what the tests
# compile.
file(READ "${README}" readme)
file(READ "${PROGRAM}" program)
string(FIND "${readme}" "## Using the module from a program" section)
if(section EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"Using the module from a program\"")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(FIND "${readme}" "```c\n" start)
string(FIND "${readme}" "\n```\n" end)
if(start EQUAL -1 OR end LESS start)
  message(FATAL_ERROR "README.md: no ```c block in \"Using the module from a program\"")
endif()
math(EXPR start "${start} + 5")
math(EXPR length "${end} + 1 - ${start}")
string(SUBSTRING "${readme}" ${start} ${length} shown)
if(NOT shown STREQUAL program)
  message(FATAL_ERROR "README.md's C example differs from ${PROGRAM}")
endif()
