# SPDX-License-Identifier: MIT
# The two documented ways to install the Python package, carried out:
#  1. `cmake --install` into a private prefix: with the prefix's site
#     directory on PYTHONPATH and nothing else set, the package finds the
#     prefix's libicv by the path written at install;
#  2. `pip install --no-build-isolation ./python` in a virtual environment
#     made with --system-site-packages (so that it has the system's setuptools
#     and wheel), with no package index: the package finds libicv.so.1 by the
#     dynamic loader, here through LD_LIBRARY_PATH.
# Each must print the 2022 edition's bytes of U+20000, 95328236.
#
# -DBUILD_DIR, -DPACKAGE_DIR (python/ of the source tree), -DPYTHON,
# -DSITE_DIR and -DLIBDIR (relative to the prefix)
include("${PACKAGE_DIR}/../cmake/script_support.cmake")
icv_scratch_dir(work python-install)
set(prefix "${work}/prefix")
set(probe "import icv\nprint('\\U00020000'.encode('gb18030-2022').hex())")

function(expect_bytes what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "95328236")
    message(FATAL_ERROR "${what}: exit ${rc}, printed '${out}'\n${err}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
if(NOT EXISTS "${prefix}/${SITE_DIR}/icv/_installed.py")
  message(FATAL_ERROR "no package in ${prefix}/${SITE_DIR}")
endif()
expect_bytes("after cmake --install"
  ${CMAKE_COMMAND} -E env --unset=ICV_LIBRARY --unset=LD_LIBRARY_PATH
    "PYTHONPATH=${prefix}/${SITE_DIR}" "${PYTHON}" -c "${probe}")

# The source as a user has it, so that pip's build leaves the real one alone.
file(COPY "${PACKAGE_DIR}/pyproject.toml" "${PACKAGE_DIR}/icv"
  DESTINATION "${work}/src/python" PATTERN __pycache__ EXCLUDE)
run("${PYTHON}" -m venv --system-site-packages "${work}/venv")
set(pip_env ${CMAKE_COMMAND} -E env PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1)
execute_process(COMMAND ${pip_env} "${work}/venv/bin/pip" install --no-build-isolation ./python
  WORKING_DIRECTORY "${work}/src" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pip install: exit ${rc}\n${out}\n${err}")
endif()
expect_bytes("after pip install"
  ${CMAKE_COMMAND} -E env --unset=ICV_LIBRARY "LD_LIBRARY_PATH=${prefix}/${LIBDIR}"
    "${work}/venv/bin/python" -c "${probe}")
# Without a way to the library, the import says what to set.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ICV_LIBRARY --unset=LD_LIBRARY_PATH
    "${work}/venv/bin/python" -c "import icv"
  WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
# (It imports where the system has a libicv of its own.)
if(NOT rc EQUAL 0 AND NOT err MATCHES "ICV_LIBRARY")
  message(FATAL_ERROR "the failed import does not say what to set:\n${err}")
endif()
file(REMOVE_RECURSE "${work}")
