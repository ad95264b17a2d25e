# Installs the build tree into a temporary prefix (or takes an unpacked
# package's root as PREFIX), then builds the example programs outside the
# source tree as their users would: the C one with
# cc $(pkg-config --cflags --libs icv), the C++ one with
# find_package(icv CONFIG REQUIRED).  Both must write what the installed
# icvconv writes for the same text (the C one converts a string of its own,
# the C++ one its standard input), and fail on an unknown pair with EINVAL
# and a message that names the module file; the C++ one, given an illegal
# byte, must say where it is after writing the text before it.
#
# -DBUILD_DIR, -DEXAMPLES, -DC_COMPILER, -DC_FLAGS,
# -DCXX_FLAGS, -DMODE=install|package (-DPREFIX with package), -DCPP_CONSUMER=ON|OFF
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_support.cmake")
icv_scratch_dir(work consumer)

if(MODE STREQUAL "install")
  set(PREFIX "${work}/prefix")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")
endif()
file(GLOB pc_file "${PREFIX}/lib*/pkgconfig/icv.pc" "${PREFIX}/lib/*/pkgconfig/icv.pc")
if(NOT pc_file)
  message(FATAL_ERROR "no icv.pc under ${PREFIX}")
endif()
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
get_filename_component(libdir "${pc_dir}" DIRECTORY)
set(run_env ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${libdir}")

# The relocated pkg-config file points into the prefix, wherever it is.
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
execute_process(COMMAND pkg-config --variable=moduledir icv
  RESULT_VARIABLE rc OUTPUT_VARIABLE moduledir OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT EXISTS "${moduledir}/GB18030@UCS-4BE.so")
  message(FATAL_ERROR "pkg-config moduledir '${moduledir}' has no modules")
endif()
# UTF-8 where the tree has it.
set(TARGET_CODESET UCS-4BE)
if(EXISTS "${moduledir}/GB18030@UTF-8.so")
  set(TARGET_CODESET UTF-8)
endif()

# The expected bytes, from the installed converter.
run(sh -c "printf '\\272\\272\\327\\326 GB18030' > ${work}/text.gb18030")
run(${run_env} "${PREFIX}/bin/icvconv" -f GB18030 -t ${TARGET_CODESET}
    -o "${work}/expected" "${work}/text.gb18030")
file(READ "${work}/expected" expected HEX)


function(check_program name program)
  execute_process(COMMAND ${run_env} "${program}" ${TARGET_CODESET}
    INPUT_FILE "${work}/text.gb18030"
    RESULT_VARIABLE rc OUTPUT_FILE "${work}/${name}.out" ERROR_VARIABLE err)
  file(READ "${work}/${name}.out" got HEX)
  if(NOT rc EQUAL 0 OR NOT got STREQUAL expected)
    message(FATAL_ERROR "${name}: exit ${rc}, wrote ${got}, not ${expected}\n${err}")
  endif()
  execute_process(COMMAND ${run_env} "${program}" NO-SUCH-CODESET
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "GB18030@NO-SUCH-CODESET\\.so" OR NOT err MATCHES "Invalid argument")
    message(FATAL_ERROR "${name} with an unknown pair: exit ${rc}\n${err}")
  endif()
endfunction()

# The same text with an illegal byte after its first five bytes.
run(sh -c "printf '\\272\\272\\327\\326 \\377GB18030' > ${work}/damaged.gb18030")
run(sh -c "printf '\\272\\272\\327\\326 ' > ${work}/head.gb18030")
run(${run_env} "${PREFIX}/bin/icvconv" -f GB18030 -t ${TARGET_CODESET}
    -o "${work}/head.expected" "${work}/head.gb18030")
file(READ "${work}/head.expected" head_expected HEX)

function(check_error_offset name program)
  execute_process(COMMAND ${run_env} "${program}" ${TARGET_CODESET}
    INPUT_FILE "${work}/damaged.gb18030"
    RESULT_VARIABLE rc OUTPUT_FILE "${work}/${name}.damaged.out" ERROR_VARIABLE err)
  file(READ "${work}/${name}.damaged.out" got HEX)
  if(NOT rc EQUAL 1 OR NOT got STREQUAL head_expected
     OR NOT err MATCHES "illegal input sequence at byte 5: ff")
    message(FATAL_ERROR "${name} on an illegal byte: exit ${rc}, wrote ${got}\n${err}")
  endif()
endfunction()

file(COPY "${EXAMPLES}/convert.c" "${EXAMPLES}/convert.cpp" "${EXAMPLES}/CMakeLists.txt"
  DESTINATION "${work}/src")
run(sh -c "${C_COMPILER} ${C_FLAGS} -std=c99 -Wall -Wextra -Wpedantic -Werror ${work}/src/convert.c $(pkg-config --cflags --libs icv) -o ${work}/convert_c")
check_program(c_program "${work}/convert_c")

if(CPP_CONSUMER)
  run(${CMAKE_COMMAND} -S "${work}/src" -B "${work}/cmake-build" -G Ninja
      "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Wpedantic -Werror")
  run(${CMAKE_COMMAND} --build "${work}/cmake-build")
  check_program(cxx_program "${work}/cmake-build/convert")
  check_error_offset(cxx_program "${work}/cmake-build/convert")
endif()
file(REMOVE_RECURSE "${work}")
