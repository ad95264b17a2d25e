# SPDX-License-Identifier: MIT
# Compiles the public header alone and, when WHAT is "program", the example
# program, as LANGUAGE (c or c++) of STANDARD with warnings as errors; then runs
# the program on SAMPLE and compares its output with icvconv's.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
separate_arguments(build_flags UNIX_COMMAND "${BUILD_FLAGS}")
set(strict -std=${STANDARD} -O2 -Wall -Wextra -Wpedantic -Werror)

function(run_or_fail what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}${err}")
  endif()
endfunction()

# A file of its own with nothing before the header: the header is complete.
file(WRITE "${WORK_DIR}/header_alone.c" "#include <icv/icv_module.h>\n")
run_or_fail("compiling icv/icv_module.h alone as ${STANDARD}"
  "${COMPILER}" ${build_flags} ${strict} -I "${INCLUDE_DIR}" -x ${LANGUAGE} -fsyntax-only
  "${WORK_DIR}/header_alone.c")
if(NOT WHAT STREQUAL "program")
  return()
endif()

set(exe "${WORK_DIR}/gb18030_to_ucs4be")
run_or_fail("compiling the example program as ${STANDARD}"
  "${COMPILER}" ${build_flags} ${strict} -I "${INCLUDE_DIR}" -x ${LANGUAGE} "${PROGRAM}"
  -x none -ldl -o "${exe}")

execute_process(COMMAND "${exe}" "${MODULE}"
  INPUT_FILE "${SAMPLE}" OUTPUT_FILE "${WORK_DIR}/sample.ucs4"
  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the example program failed (${rc}) on ${SAMPLE}:\n${err}")
endif()
get_filename_component(module_dir "${MODULE}" DIRECTORY)
run_or_fail("icvconv" "${ICVCONV}" --module-dir "${module_dir}" -f GB18030 -t UCS-4BE -o "${WORK_DIR}/expected.ucs4" "${SAMPLE}")
run_or_fail("comparing the outputs" "${CMAKE_COMMAND}" -E compare_files
  "${WORK_DIR}/expected.ucs4" "${WORK_DIR}/sample.ucs4")
file(REMOVE_RECURSE "${WORK_DIR}")
