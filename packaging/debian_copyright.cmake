# SPDX-License-Identifier: MIT
# Writes a Debian copyright file (the machine-readable format) from LICENSE:
# its first line names the license, its "Copyright (c) YEARS HOLDER" lines
# the holders, and the text after them is the license's text.
#
# -DLICENSE, -DOUTPUT, -DUPSTREAM_NAME, -DCONTACT
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/text_lines.cmake")
icv_read_lines(lines "${LICENSE}")

# Debian's short names of the licenses a LICENSE file may start with.
set(short_name_MIT Expat)

set(name "")
set(holders "")
set(text "")
foreach(line IN LISTS lines)
  if(name STREQUAL "")
    string(REGEX REPLACE " License$" "" license "${line}")
    if(DEFINED short_name_${license})
      set(name "${short_name_${license}}")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${LICENSE} starts with '${line}', not with a license this script knows")
    endif()
  elseif(line MATCHES "^Copyright \\([cC]\\) (.+)$")
    list(APPEND holders "${CMAKE_MATCH_1}")
    set(text "")
  elseif(line MATCHES "^[ \t]*$")
    list(APPEND text " .")
  else()
    list(APPEND text " ${line}")
  endif()
endforeach()
if(name STREQUAL "" OR holders STREQUAL "")
  message(FATAL_ERROR "${LICENSE} names no license or no copyright holder")
endif()
# No empty lines before or after the text.
while(text AND text MATCHES "^ \\.(;|$)")
  list(POP_FRONT text)
endwhile()
list(LENGTH text n)
while(n GREATER 0)
  list(GET text -1 last)
  if(NOT last STREQUAL " .")
    break()
  endif()
  list(POP_BACK text)
  math(EXPR n "${n} - 1")
endwhile()

list(JOIN holders "\n " holders)
list(JOIN text "\n" text)
icv_line_text(holders "${holders}")
icv_line_text(text "${text}")
file(WRITE "${OUTPUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${UPSTREAM_NAME}
Upstream-Contact: ${CONTACT}

Files: *
Copyright: ${holders}
License: ${name}
${text}
")
