# SPDX-License-Identifier: MIT
# The registry of code sets, codesets/codesets.def, as CMake sees it, and the
# rule that says which ordered pairs of them get a module.
#
# After icv_read_codesets():
#   ICV_CODESETS                  the names (GB18030, UTF-8, ...) in row order
#   ICV_CODESET_MEMBER_<name>     the record member (gb18030, utf8, ...)

set(ICV_CODESETS_DEF "${PROJECT_SOURCE_DIR}/codesets/codesets.def")

macro(icv_read_codesets)
  # Editing the registry configures the build again.
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${ICV_CODESETS_DEF}")
  file(STRINGS "${ICV_CODESETS_DEF}" _icv_rows REGEX "^ICV_CODESET\\(")
  set(ICV_CODESETS "")
  foreach(_icv_row IN LISTS _icv_rows)
    if(NOT _icv_row MATCHES
       "^ICV_CODESET\\(([a-z0-9_]+), \"([A-Za-z0-9._-]+)\", ([a-z0-9_]+), ")
      message(FATAL_ERROR "codesets.def: a row that does not read as a code set:\n  ${_icv_row}")
    endif()
    set(_icv_name "${CMAKE_MATCH_2}")
    if(_icv_name IN_LIST ICV_CODESETS)
      message(FATAL_ERROR "codesets.def: ${_icv_name} has two rows")
    endif()
    list(APPEND ICV_CODESETS "${_icv_name}")
    set(ICV_CODESET_MEMBER_${_icv_name} "${CMAKE_MATCH_1}")
  endforeach()
  if(ICV_CODESETS STREQUAL "")
    message(FATAL_ERROR "codesets.def: no code set")
  endif()
endmacro()

# Whether the ordered pair from -> to gets a module over libicv-codesets.so.1.
# The pairs that have self-contained modules of their own (modules/CMakeLists.txt,
# ICV_SELF_CONTAINED_PAIRS) get none here.
function(icv_pair_gets_module from to result)
  set(pair "${from}@${to}")
  if(pair IN_LIST ICV_SELF_CONTAINED_PAIRS)
    set(${result} FALSE PARENT_SCOPE)
    return()
  endif()
  # The rule: every ordered pair, a code set into itself included.  A module
  # is one reader, the mapping through UCS-4 and one writer in the engine's
  # loop, so every pair keeps the policies of a direct conversion.
  set(${result} TRUE PARENT_SCOPE)
endfunction()

# The modules over the library, as FROM@TO, in row order of the source and
# then of the target.
function(icv_codeset_module_pairs result)
  set(pairs "")
  foreach(from IN LISTS ICV_CODESETS)
    foreach(to IN LISTS ICV_CODESETS)
      icv_pair_gets_module("${from}" "${to}" gets)
      if(gets)
        list(APPEND pairs "${from}@${to}")
      endif()
    endforeach()
  endforeach()
  set(${result} "${pairs}" PARENT_SCOPE)
endfunction()
