# SPDX-License-Identifier: MIT
# Checks that the layers run one way: no file includes one from a layer above
# its own.  From the bottom:
#
#   icv/icv_module.h   the public module interface
#   generic_iconv/     the engine
#   encodings/         portable scalar readers, writers and tables
#   kernels/           SIMD code, many characters at a time
#   pairs/             the pair loops
#   modules/, codesets/, tools/
#                      module bindings, the code-set library and its registry,
#                      the build-time table generators
#   host/              loading modules by file name
#   libicv/, icv/icv.h, icv/icv.hpp
#                      the C library and its API
#   icvconv/           the command-line converter
#
# A folder's tests/ and the top-level tests/, bench/, fuzz/ and examples/ sit
# above everything and are not checked.  One arrow runs the other way, where
# the layout of the specified module puts a piece of the GB18030 encoding in
# that module's folder: encodings/GB18030.cpp includes the locale functions'
# header modules/GB18030%UCS-4BE/zh_CN.GB18030.h (docs/architecture.md).
#
#   cmake -DSOURCE=<project> -P layers.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE)
  message(FATAL_ERROR "usage: cmake -DSOURCE=... -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(rank_icv_module 0)
set(rank_generic_iconv 1)
set(rank_encodings 2)
set(rank_kernels 3)
set(rank_pairs 4)
set(rank_modules 5)
set(rank_codesets 5)
set(rank_tools 5)
set(rank_host 6)
set(rank_libicv 7)
set(rank_icv_api 7)
set(rank_icvconv 8)
set(checked_folders generic_iconv encodings kernels pairs modules codesets tools host libicv icvconv)

set(allowed_upward "encodings/GB18030.cpp -> modules/GB18030%UCS-4BE/zh_CN.GB18030.h")

# The layer of a path relative to the project ("encodings/UTF-8.h") or of an
# include's name ("icv/icv.h"); "" for a name of no layer (a system header).
function(layer_of path result)
  set(layer "")
  if(path STREQUAL "icv/icv_module.h" OR path STREQUAL "include/icv/icv_module.h")
    set(layer icv_module)
  elseif(path MATCHES "^(include/)?icv/")
    set(layer icv_api)
  elseif(path MATCHES "^([A-Za-z_]+)/")
    if(DEFINED rank_${CMAKE_MATCH_1})
      set(layer ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${result} "${layer}" PARENT_SCOPE)
endfunction()

set(files "")
foreach(folder IN LISTS checked_folders)
  file(GLOB_RECURSE found RELATIVE "${SOURCE}"
       "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.hpp" "${SOURCE}/${folder}/*.c"
       "${SOURCE}/${folder}/*.cpp" "${SOURCE}/${folder}/*.def")
  list(APPEND files ${found})
endforeach()
file(GLOB public RELATIVE "${SOURCE}" "${SOURCE}/include/icv/*.h" "${SOURCE}/include/icv/*.hpp")
list(APPEND files ${public})

set(faults 0)
set(arrows 0)
set(exception_seen FALSE)
foreach(file IN LISTS files)
  if(file MATCHES "(^|/)tests/")
    continue()
  endif()
  layer_of("${file}" from)
  file(STRINGS "${SOURCE}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    layer_of("${included}" to)
    if(to STREQUAL "")
      continue()
    endif()
    math(EXPR arrows "${arrows} + 1")
    if(rank_${to} LESS_EQUAL rank_${from})
      continue()
    endif()
    if("${file} -> ${included}" IN_LIST allowed_upward)
      set(exception_seen TRUE)
      continue()
    endif()
    message(SEND_ERROR "${file} (${from}) includes ${included} from ${to}, a layer above it")
    math(EXPR faults "${faults} + 1")
  endforeach()
endforeach()

list(LENGTH files file_count)
if(file_count LESS 50 OR arrows LESS 100)
  message(FATAL_ERROR "found only ${file_count} files and ${arrows} includes under ${SOURCE}")
endif()
if(faults EQUAL 0)
  if(exception_seen)
    set(exception " but the documented one")
  endif()
  message(STATUS "${arrows} includes in ${file_count} files, all downwards${exception}")
endif()
