# SPDX-License-Identifier: MIT
# What the test scripts run with `cmake -P` share.

# A fresh scratch directory /tmp/icv-<what>-<random>, its path in `var`.
function(icv_scratch_dir var what)
  string(RANDOM LENGTH 8 tag)
  set(dir "/tmp/icv-${what}-${tag}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  set(${var} "${dir}" PARENT_SCOPE)
endfunction()

# Runs a command and stops the script with its output when it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()
