# SPDX-License-Identifier: MIT
# The dynamic symbols that libicv.so defines are its C API, nothing more, and
# its SONAME is libicv.so.1.
set(expected
  icv_close icv_control icv_convert icv_convert_string icv_last_error icv_list
  icv_module_dir icv_open icv_set_module_dir icv_version)
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(actual "")
foreach(line IN LISTS lines)
  # "ADDRESS TYPE NAME[@@VERSION]"; the version node itself is an absolute symbol.
  if(line MATCHES "^[0-9a-f]+ ([A-Za-z]) ([^@ ]+)")
    if(NOT CMAKE_MATCH_2 STREQUAL "ICV_1")
      list(APPEND actual "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
list(SORT actual)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "libicv.so exports\n  ${actual}\nnot\n  ${expected}")
endif()
execute_process(COMMAND "${READELF}" -d "${LIBRARY}" OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libicv\\.so\\.1\\]")
  message(FATAL_ERROR "libicv.so has no SONAME libicv.so.1:\n${dynamic}")
endif()
