# SPDX-License-Identifier: MIT
# The Debian changelog made from a Markdown changelog reads back through
# dpkg's own parser, without a warning: one entry per section with its
# version, distribution and date (the weekday checked against date(1)), and
# the items' text without Markdown's marks; and the project's CHANGELOG.md
# makes one that starts with the project's version.  A changelog whose
# newest section is not the project's version is refused.
#
# -DCHANGELOG, -DGENERATOR_SCRIPT, -DVERSION, -DGZIP
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/script_support.cmake")
icv_scratch_dir(work changelog)

set(maintainer "Test Maintainer <test@example.org>")
function(generate markdown version output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${markdown} -DOUTPUT=${output}.gz
      -DSOURCE_PACKAGE=icv -DVERSION=${version} "-DMAINTAINER=${maintainer}" -DGZIP=${GZIP}
      -P ${GENERATOR_SCRIPT}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  if(rc EQUAL 0)
    execute_process(COMMAND ${GZIP} -dc ${output}.gz OUTPUT_FILE ${output})
  endif()
endfunction()

# Every entry of a Debian changelog as dpkg reads it: versions, distributions,
# dates and changes in the lists named by prefix.
function(parse changelog prefix)
  execute_process(COMMAND dpkg-parsechangelog -l${changelog} --format rfc822 --all
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "dpkg-parsechangelog on ${changelog} (exit ${rc}):\n${err}")
  endif()
  foreach(field Version Distribution Timestamp Date Maintainer)
    string(REGEX MATCHALL "(^|\n)${field}: [^\n]*" values "${out}")
    list(TRANSFORM values REPLACE "^\n?${field}: " "")
    set(${prefix}_${field} "${values}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_text "${out}" PARENT_SCOPE)
endfunction()

file(WRITE "${work}/CHANGELOG.md" [=[
<!-- a comment,
over two lines -->
# Changelog

What changed; this introduction is not an entry.

## [2.1.0] — 2026-03-01

### Changed
- `-t` defaults to the locale's code set; see [the manual](docs/icvconv.md)
  and [x]. A **strong** word, a back\slash.
  - a sub-item, under the item

## 2.0.0 - 2024-02-29

- the first
]=])
generate("${work}/CHANGELOG.md" 2.1.0 "${work}/changelog")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator failed:\n${err}")
endif()
parse("${work}/changelog" fixture)
set(expected_dates "Sun, 01 Mar 2026 12:00:00 +0000;Thu, 29 Feb 2024 12:00:00 +0000")
if(NOT fixture_Version STREQUAL "2.1.0;2.0.0" OR NOT fixture_Distribution STREQUAL "unstable;unstable"
   OR NOT fixture_Date STREQUAL expected_dates OR NOT fixture_Maintainer STREQUAL "${maintainer};${maintainer}")
  message(FATAL_ERROR "the entries read back as\n${fixture_text}")
endif()
set(days 2026-03-01 2024-02-29)
foreach(timestamp date day IN ZIP_LISTS fixture_Timestamp fixture_Date days)
  execute_process(COMMAND date -u -d @${timestamp} "+%a, %d %b %Y %H:%M:%S +0000|%F"
    OUTPUT_VARIABLE independent OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT independent STREQUAL "${date}|${day}")
    message(FATAL_ERROR "date(1) reads the entry of ${day} as '${independent}', the changelog says '${date}'")
  endif()
endforeach()
# The whole text: groups, items filled to 79 columns, sub-items, the marks
# and the title, introduction and comment gone.
file(READ "${work}/changelog" text)
set(expected [=[
icv (2.1.0) unstable; urgency=medium

  Changed:
  * -t defaults to the locale's code set; see the manual and x. A strong word,
    a back\slash.
    - a sub-item, under the item

 -- Test Maintainer <test@example.org>  Sun, 01 Mar 2026 12:00:00 +0000

icv (2.0.0) unstable; urgency=medium

  * the first

 -- Test Maintainer <test@example.org>  Thu, 29 Feb 2024 12:00:00 +0000
]=])
if(NOT text STREQUAL expected)
  message(FATAL_ERROR "the changelog is\n${text}\nnot\n${expected}")
endif()

generate("${work}/CHANGELOG.md" 2.2.0 "${work}/refused")
if(rc EQUAL 0 OR NOT err MATCHES "2\\.2\\.0 - Unreleased")
  message(FATAL_ERROR "a changelog without the project's version was taken (exit ${rc}):\n${err}")
endif()

generate("${CHANGELOG}" "${VERSION}" "${work}/project")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CHANGELOG} makes no Debian changelog:\n${err}")
endif()
parse("${work}/project" project)
list(GET project_Version 0 newest)
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "the changelog of ${CHANGELOG} starts with ${newest}, not ${VERSION}")
endif()
file(STRINGS "${work}/project" lines)
foreach(line IN LISTS lines)
  string(LENGTH "${line}" length)
  if(length GREATER 80)
    message(FATAL_ERROR "a line of more than 80 characters:\n${line}")
  endif()
endforeach()
file(REMOVE_RECURSE "${work}")
