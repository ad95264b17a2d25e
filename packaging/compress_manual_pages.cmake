# SPDX-License-Identifier: MIT
# Run by cpack once the files of a package are staged (CPACK_PRE_BUILD_SCRIPTS):
# a Debian package carries its manual pages compressed with gzip -9n (no name,
# no time stamp, so that the same page gives the same bytes).  The .tar.gz
# keeps them as `cmake --install` writes them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(page IN LISTS files)
  if(page MATCHES "/share/man/([^/]+/)?man[1-9][^/]*/[^/]+\\.[1-9][a-z]*$" AND NOT IS_SYMLINK "${page}")
    execute_process(COMMAND "${CPACK_ICV_GZIP}" -9nf "${page}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip -9n ${page} failed (${rc})")
    endif()
  endif()
endforeach()
