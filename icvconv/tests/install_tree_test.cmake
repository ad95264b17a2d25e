# SPDX-License-Identifier: MIT
# Installs the build tree into STAGE_DIR (as DESTDIR) and checks that the
# installed icvconv uses the installed modules and converts the sample, and
# that the manual page is installed.
file(REMOVE_RECURSE "${STAGE_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGE_DIR}" ${CMAKE_COMMAND} --install "${BUILD_DIR}"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(icvconv "${STAGE_DIR}${INSTALL_BINDIR}/icvconv")
set(modules "${STAGE_DIR}${INSTALL_MODULE_DIR}")
if(NOT EXISTS "${icvconv}")
  message(FATAL_ERROR "icvconv not installed at ${icvconv}")
endif()

execute_process(COMMAND "${icvconv}" --version OUTPUT_VARIABLE version RESULT_VARIABLE rc)
file(REAL_PATH "${modules}" modules_real)
string(FIND "${version}" "module directory: ${modules_real}\n" at)
if(NOT rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "installed icvconv does not use ${modules_real}:\n${version}")
endif()

execute_process(COMMAND "${icvconv}" -l OUTPUT_VARIABLE list RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT list MATCHES "converts into each, itself included:\n  GB18030 \\(GB-18030\\)\n" OR
   NOT list MATCHES "\n  UTF-8 \\(UTF8\\)\n")
  message(FATAL_ERROR "installed icvconv -l: ${rc}\n${list}")
endif()

execute_process(COMMAND "${icvconv}" -f GB18030 -t UCS-4BE -o "${STAGE_DIR}/sample.ucs4" "${SAMPLE}" RESULT_VARIABLE rc)
execute_process(COMMAND "${icvconv}" -f UCS-4BE -t GB18030 -o "${STAGE_DIR}/sample.back"
                        "${STAGE_DIR}/sample.ucs4" RESULT_VARIABLE rc2)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SAMPLE}" "${STAGE_DIR}/sample.back"
                RESULT_VARIABLE same)
if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT same EQUAL 0)
  message(FATAL_ERROR "installed icvconv does not convert the sample and back")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${MAN_PAGE}"
                        "${STAGE_DIR}${INSTALL_MANDIR}/man1/icvconv.1" RESULT_VARIABLE same_man)
if(NOT same_man EQUAL 0)
  message(FATAL_ERROR "icvconv.1 not installed at ${STAGE_DIR}${INSTALL_MANDIR}/man1")
endif()

# The modules over the code-set library find it beside them in the staged
# tree, which is not where the install prefix says.
execute_process(COMMAND "${icvconv}" -f GB18030 -t UTF-8 -o "${STAGE_DIR}/sample.utf8" "${SAMPLE}" RESULT_VARIABLE rc)
execute_process(COMMAND "${icvconv}" -f UTF-8 -t GB18030 -o "${STAGE_DIR}/sample.back8"
                        "${STAGE_DIR}/sample.utf8" RESULT_VARIABLE rc2)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SAMPLE_UTF8}" "${STAGE_DIR}/sample.utf8"
                RESULT_VARIABLE same)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SAMPLE}" "${STAGE_DIR}/sample.back8"
                RESULT_VARIABLE same2)
if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT same EQUAL 0 OR NOT same2 EQUAL 0)
  message(FATAL_ERROR "installed icvconv does not convert the sample to UTF-8 and back")
endif()
file(REMOVE_RECURSE "${STAGE_DIR}")
