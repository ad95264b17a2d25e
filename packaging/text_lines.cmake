# SPDX-License-Identifier: MIT
# A text file as a CMake list of its lines, safe for any text: the characters
# that lists treat specially (; [ ] \) are replaced by control characters
# while the lines are lists, and put back by icv_line_text.

string(ASCII 1 icv_text_semicolon)
string(ASCII 2 icv_text_open_bracket)
string(ASCII 3 icv_text_close_bracket)
string(ASCII 4 icv_text_backslash)

# The lines of file in var, without their line ends.
function(icv_read_lines var file)
  file(READ "${file}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\\" "${icv_text_backslash}" text "${text}")
  string(REPLACE ";" "${icv_text_semicolon}" text "${text}")
  string(REPLACE "[" "${icv_text_open_bracket}" text "${text}")
  string(REPLACE "]" "${icv_text_close_bracket}" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${var} "${lines}" PARENT_SCOPE)
endfunction()

# The text of a line (or of lines joined after icv_read_lines) again.
function(icv_line_text var line)
  string(REPLACE "${icv_text_semicolon}" ";" line "${line}")
  string(REPLACE "${icv_text_open_bracket}" "[" line "${line}")
  string(REPLACE "${icv_text_close_bracket}" "]" line "${line}")
  string(REPLACE "${icv_text_backslash}" "\\" line "${line}")
  set(${var} "${line}" PARENT_SCOPE)
endfunction()
