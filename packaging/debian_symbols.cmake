# SPDX-License-Identifier: MIT
# icv_write_debian_symbols(OUTPUT VERSION_SCRIPT SONAME PACKAGE DEV_PACKAGE)
#
# Writes a shared library's Debian symbols file from its linker version
# script, so that a program built against it depends on the oldest release
# that has every symbol it uses.  Each version node names the release that
# introduced its symbols: ICV_1 is 1.0.0, ICV_1.2 would be 1.2.0.
function(icv_write_debian_symbols output version_script soname package dev_package)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${version_script}")
  file(READ "${version_script}" script)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" script "${script}")
  # Semicolons only end statements there; as list separators they would cut
  # the nodes apart.
  string(REPLACE ";" " " script "${script}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_.]*[ \t\n]*{[^}]*}" nodes "${script}")
  if(NOT nodes)
    message(FATAL_ERROR "${version_script}: no version node")
  endif()
  set(entries "")
  foreach(node IN LISTS nodes)
    string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_.]*" name "${node}")
    if(NOT name MATCHES "^[A-Z_]+_([0-9]+)(\\.([0-9]+))?(\\.([0-9]+))?$")
      message(FATAL_ERROR "${version_script}: version node ${name} names no release (NAME_MAJOR[.MINOR[.PATCH]])")
    endif()
    set(major "${CMAKE_MATCH_1}")
    set(minor "${CMAKE_MATCH_3}")
    set(patch "${CMAKE_MATCH_5}")
    if(minor STREQUAL "")
      set(minor 0)
    endif()
    if(patch STREQUAL "")
      set(patch 0)
    endif()
    set(release "${major}.${minor}.${patch}")
    # The global names: between "global:" and "local:" (or the end).
    if(NOT node MATCHES "global:([^}]*)")
      continue()
    endif()
    string(REGEX REPLACE "local:.*" "" globals "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" symbols "${globals}")
    # The node's own name is a symbol of the library too.
    list(APPEND entries " ${name}@${name} ${release}")
    foreach(symbol IN LISTS symbols)
      list(APPEND entries " ${symbol}@${name} ${release}")
    endforeach()
  endforeach()
  list(SORT entries)
  list(JOIN entries "\n" body)
  file(WRITE "${output}"
    "${soname} ${package} #MINVER#\n* Build-Depends-Package: ${dev_package}\n${body}\n")
endfunction()
