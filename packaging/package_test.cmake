# SPDX-License-Identifier: MIT
# Checks that cpack refuses to make Debian packages of a build configured for
# another prefix than /usr.  Builds the packages as a packager does (a build
# of their own, configured for /usr, in PACKAGE_BUILD_DIR, kept between runs)
# and makes them with cpack into a temporary directory; checks the Debian
# packages' metadata and has lintian check them (any error fails); unpacks
# them with dpkg-deb -x into a temporary root and the .tar.gz into another,
# and checks each tree with the library consumers' test (icvconv converts
# there, the example programs build and run against it).  Programs linked
# with libicv.a, through `pkg-config --static` and through icv::icv_static,
# must find the modules where the packages put them: they run with the
# unpacked root laid over /usr in a mount namespace of their own, as if the
# packages were installed.
#
# -DBUILD_DIR (the build running the test), -DSOURCE_DIR, -DPACKAGE_BUILD_DIR,
# -DGENERATOR, -DC_COMPILER, -DCXX_COMPILER, -DVERSION, -DMAINTAINER,
# -DPACKAGES, -DLIBRARY_PACKAGE, -DCONSUMER_TEST, -DEXAMPLES
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/script_support.cmake")
icv_scratch_dir(work packages)

# A build configured for another prefix makes no Debian package: its libicv.a
# would look for the modules where the packages do not put them.
execute_process(COMMAND "${CMAKE_COMMAND}" -N -L "${BUILD_DIR}" OUTPUT_VARIABLE cache)
if(NOT cache MATCHES "\nCMAKE_INSTALL_PREFIX:PATH=/usr\n")
  execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${work}/refused"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT "${out}${err}" MATCHES "-DCMAKE_INSTALL_PREFIX=/usr")
    message(FATAL_ERROR "cpack -G DEB made packages of a build not configured for /usr (exit ${rc}):\n${out}\n${err}")
  endif()
endif()

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${PACKAGE_BUILD_DIR}" -G "${GENERATOR}"
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  -DBUILD_TESTING=OFF -DICV_BUILD_TESTS=OFF -DICV_BUILD_BENCH=OFF -DICV_BUILD_FUZZ=OFF
  "-DICV_PACKAGE_MAINTAINER=${MAINTAINER}")
run(${CMAKE_COMMAND} --build "${PACKAGE_BUILD_DIR}" --parallel 6)
run(cpack --config "${PACKAGE_BUILD_DIR}/CPackConfig.cmake" -B "${work}/out")

# Name, version, maintainer, a synopsis of its own and what each package needs.
set(needs_icv-modules "libc6")
set(refuses_icv-modules "libstdc\\+\\+")
set(needs_${LIBRARY_PACKAGE} "libc6;libstdc\\+\\+6;icv-modules")
set(needs_libicv-dev "${LIBRARY_PACKAGE}")
set(needs_icvconv "libc6;libstdc\\+\\+6;${LIBRARY_PACKAGE}")
set(debs "")
set(synopses "")
foreach(package IN LISTS PACKAGES)
  file(GLOB deb "${work}/out/${package}_${VERSION}_*.deb")
  if(NOT deb)
    message(FATAL_ERROR "no package ${package}_${VERSION}_*.deb in ${work}/out")
  endif()
  list(APPEND debs "${deb}")
  execute_process(COMMAND dpkg-deb --info "${deb}" OUTPUT_VARIABLE info RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT info MATCHES "\n Package: ${package}\n" OR
     NOT info MATCHES "\n Version: ${VERSION}\n")
    message(FATAL_ERROR "${deb}: name or version wrong:\n${info}")
  endif()
  string(FIND "${info}" "\n Maintainer: ${MAINTAINER}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "${package}: the maintainer is not ${MAINTAINER}:\n${info}")
  endif()
  string(REGEX MATCH "\n Description: ([^\n]*)" synopsis "${info}")
  if(CMAKE_MATCH_1 IN_LIST synopses)
    message(FATAL_ERROR "${package} has the synopsis of another package: '${CMAKE_MATCH_1}'")
  endif()
  list(APPEND synopses "${CMAKE_MATCH_1}")
  string(REGEX MATCH "\n Depends: [^\n]*" depends "${info}")
  foreach(need IN LISTS needs_${package})
    if(NOT depends MATCHES "${need}")
      message(FATAL_ERROR "${package} depends on '${depends}', not on ${need}")
    endif()
  endforeach()
  if(DEFINED refuses_${package} AND depends MATCHES "${refuses_${package}}")
    message(FATAL_ERROR "${package} needs no more than the C library: '${depends}'")
  endif()
  run(dpkg-deb -x "${deb}" "${work}/root")
  file(MAKE_DIRECTORY "${work}/control")
  run(dpkg-deb -e "${deb}" "${work}/control/${package}")
endforeach()

# Debian's checker: no errors.  Its warnings are shown, and left to judgement.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is not installed (scripts/install-deps.sh installs it)")
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(lintian_options --fail-on error --color never)
if(uid STREQUAL "0")
  list(APPEND lintian_options --allow-root)
endif()
execute_process(COMMAND "${LINTIAN}" ${lintian_options} ${debs}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)E: ")
  message(FATAL_ERROR "lintian finds errors in the packages (exit ${rc}):\n${out}\n${err}")
endif()
if(NOT out STREQUAL "")
  message(STATUS "lintian's warnings:\n${out}")
endif()

# The shared library's symbols file matches the library, symbol for symbol,
# and its trigger runs ldconfig.
file(GLOB library "${work}/root/usr/lib/*/libicv.so.[0-9]" "${work}/root/usr/lib/libicv.so.[0-9]")
run(dpkg-gensymbols -p${LIBRARY_PACKAGE} -v${VERSION} "-P${work}/root" "-e${library}"
  "-I${work}/control/${LIBRARY_PACKAGE}/symbols" -c4 "-O${work}/symbols")
file(READ "${work}/control/${LIBRARY_PACKAGE}/triggers" triggers)
if(NOT triggers MATCHES "(^|\n)activate-noawait ldconfig\n")
  message(FATAL_ERROR "${LIBRARY_PACKAGE} has no ldconfig trigger:\n${triggers}")
endif()

# Each package carries the license and the changelog of this version.
file(STRINGS "${SOURCE_DIR}/LICENSE" license_lines)
foreach(package IN LISTS PACKAGES)
  set(doc "${work}/root/usr/share/doc/${package}")
  file(READ "${doc}/copyright" copyright)
  foreach(line IN LISTS license_lines)
    string(REGEX REPLACE "^Copyright \\([cC]\\) " "Copyright: " line "${line}")
    string(FIND "${copyright}" "${line}" at)
    if(at LESS 0 AND NOT line MATCHES " License$")
      message(FATAL_ERROR "${package}'s copyright file lacks '${line}' of LICENSE")
    endif()
  endforeach()
  execute_process(COMMAND gzip -dc "${doc}/changelog.gz" OUTPUT_VARIABLE changelog RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT changelog MATCHES "^icv \\(${VERSION}\\) ")
    message(FATAL_ERROR "${package}'s changelog does not start with version ${VERSION}:\n${changelog}")
  endif()
endforeach()

# Nothing installed keeps its debug information.
file(GLOB_RECURSE binaries "${work}/root/usr/lib/*.so" "${work}/root/usr/lib/*.so.[0-9]*")
foreach(binary IN LISTS binaries ITEMS "${work}/root/usr/bin/icvconv")
  if(IS_SYMLINK "${binary}")
    continue()
  endif()
  execute_process(COMMAND readelf -S "${binary}" OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.debug_info")
    message(FATAL_ERROR "${binary} is not stripped")
  endif()
endforeach()

set(consumer ${CMAKE_COMMAND} -DMODE=package -DEXAMPLES=${EXAMPLES} -DC_COMPILER=${C_COMPILER})
run(${consumer} -DPREFIX=${work}/root/usr -DCPP_CONSUMER=ON -P "${CONSUMER_TEST}")

# libicv.a: `pkg-config --static` names it (and no shared libicv is needed),
# and a program linked with it looks for the modules where the packages put
# them.
file(GLOB pc_file "${work}/root/usr/lib/pkgconfig/icv.pc" "${work}/root/usr/lib/*/pkgconfig/icv.pc")
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
execute_process(COMMAND pkg-config --static --libs icv
  RESULT_VARIABLE rc OUTPUT_VARIABLE static_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "(^| )([^ ]*/libicv\\.a)( |$)" archive "${static_libs}")
if(NOT rc EQUAL 0 OR archive STREQUAL "" OR NOT EXISTS "${CMAKE_MATCH_2}")
  message(FATAL_ERROR "pkg-config --static --libs icv names no libicv.a: '${static_libs}'")
endif()
file(WRITE "${work}/src/module_dir.c"
  "#include <stdio.h>\n#include <icv/icv.h>\nint main(void) { return puts(icv_module_dir()) < 0; }\n")
file(COPY "${EXAMPLES}/convert.c" "${EXAMPLES}/convert.cpp" "${EXAMPLES}/CMakeLists.txt"
  DESTINATION "${work}/src")
foreach(program IN ITEMS module_dir convert)
  run(sh -c "${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${work}/src/${program}.c $(pkg-config --static --cflags --libs icv) -o ${work}/${program}_static")
  execute_process(COMMAND readelf -d "${work}/${program}_static" OUTPUT_VARIABLE dynamic)
  if(dynamic MATCHES "NEEDED[^\n]*libicv")
    message(FATAL_ERROR "${program} linked with pkg-config --static needs the shared libicv:\n${dynamic}")
  endif()
endforeach()
execute_process(COMMAND "${work}/module_dir_static" RESULT_VARIABLE rc
  OUTPUT_VARIABLE static_module_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
file(GLOB packaged_modules "${work}/root/usr/lib/icv/modules/GB18030@UCS-4BE.so"
  "${work}/root/usr/lib/*/icv/modules/GB18030@UCS-4BE.so")
if(NOT rc EQUAL 0 OR NOT EXISTS "${work}/root${static_module_dir}/GB18030@UCS-4BE.so")
  message(FATAL_ERROR "libicv.a looks for the modules in '${static_module_dir}', "
    "but the packages put them in ${packaged_modules}")
endif()
run(${CMAKE_COMMAND} -S "${work}/src" -B "${work}/cmake-build" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${work}/root/usr" "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror")
run(${CMAKE_COMMAND} --build "${work}/cmake-build" --target convert_static)

# The static programs as on a system with the packages installed: the
# unpacked root over /usr in a mount namespace of their own (root may make
# one, others where user namespaces are allowed).  They must write what the
# packaged icvconv writes.
if(uid STREQUAL "0")
  set(namespace unshare --mount --propagation private)
else()
  set(namespace unshare --mount --map-root-user --propagation private)
endif()
set(installed ${namespace} sh -c
  "mount -t overlay icv-packages -o \"lowerdir=$0/usr:/usr\" /usr && exec \"$@\"" "${work}/root")
execute_process(COMMAND ${installed} true RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(STATUS "Not run from an installed tree: no mount namespace here (${err}); "
    "libicv.a's module directory is checked above")
else()
  run(sh -c "printf '\\272\\272\\327\\326 GB18030' > ${work}/text.gb18030")
  execute_process(COMMAND ${installed} /usr/bin/icvconv -f GB18030 -t UTF-8 "${work}/text.gb18030"
    RESULT_VARIABLE rc OUTPUT_VARIABLE expected ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR expected STREQUAL "")
    message(FATAL_ERROR "the installed icvconv failed (${rc}): ${err}")
  endif()
  foreach(program IN ITEMS "${work}/convert_static" "${work}/cmake-build/convert_static")
    # (The C++ program converts its standard input, the C one a string of its own.)
    execute_process(COMMAND ${installed} "${program}" UTF-8 INPUT_FILE "${work}/text.gb18030"
      RESULT_VARIABLE rc OUTPUT_VARIABLE got ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT got STREQUAL expected)
      message(FATAL_ERROR "${program}, linked with libicv.a, run as installed: exit ${rc}, "
        "wrote '${got}', not '${expected}'\n${err}")
    endif()
  endforeach()
endif()

file(GLOB tgz "${work}/out/icv-${VERSION}-*.tar.gz")
if(NOT tgz)
  message(FATAL_ERROR "no icv-${VERSION}-*.tar.gz in ${work}/out")
endif()
file(MAKE_DIRECTORY "${work}/tgz")
run(${CMAKE_COMMAND} -E chdir "${work}/tgz" ${CMAKE_COMMAND} -E tar xzf "${tgz}")
file(GLOB top "${work}/tgz/*")
run(${consumer} -DPREFIX=${top} -DCPP_CONSUMER=OFF -P "${CONSUMER_TEST}")

# The unpacked tree is a private prefix: a program linked with its run path
# (docs/linking.md) runs without LD_LIBRARY_PATH.
file(GLOB pc_file "${top}/lib/pkgconfig/icv.pc" "${top}/lib/*/pkgconfig/icv.pc")
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
run(sh -c "${C_COMPILER} ${work}/src/convert.c $(pkg-config --cflags --libs icv) -Wl,-rpath,$(pkg-config --variable=libdir icv) -o ${work}/convert_run_path")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH "${work}/convert_run_path" UTF-8
  RESULT_VARIABLE rc OUTPUT_VARIABLE got ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT got STREQUAL "汉字 GB18030")
  message(FATAL_ERROR "a program with the run path of a private prefix: exit ${rc}\n${err}")
endif()
file(REMOVE_RECURSE "${work}")
