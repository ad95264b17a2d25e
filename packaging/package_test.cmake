# Makes the packages with cpack into a temporary directory; checks the Debian
# packages' metadata; unpacks them with dpkg-deb -x into a temporary root and
# the .tar.gz into another, and checks each tree with the library consumers'
# test (icvconv converts there, the example programs build and run against it).
#
# -DBUILD_DIR, -DCONSUMER_TEST, -DEXAMPLES, -DVERSION, -DC_COMPILER, -DC_FLAGS, -DCXX_FLAGS
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/script_support.cmake")
icv_scratch_dir(work packages)

run(cpack --config "${BUILD_DIR}/CPackConfig.cmake" -B "${work}/out")

# Name, version and what each package needs.
set(packages icv-modules libicv1 libicv-dev icvconv)
set(needs_icv-modules "libc6")
set(refuses_icv-modules "libstdc\\+\\+")
set(needs_libicv1 "libc6;libstdc\\+\\+6;icv-modules")
set(needs_libicv-dev "libicv1")
set(needs_icvconv "libc6;libstdc\\+\\+6;libicv1")
foreach(package IN LISTS packages)
  file(GLOB deb "${work}/out/${package}_${VERSION}_*.deb")
  if(NOT deb)
    message(FATAL_ERROR "no package ${package}_${VERSION}_*.deb in ${work}/out")
  endif()
  execute_process(COMMAND dpkg-deb --info "${deb}" OUTPUT_VARIABLE info RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT info MATCHES "\n Package: ${package}\n" OR
     NOT info MATCHES "\n Version: ${VERSION}\n")
    message(FATAL_ERROR "${deb}: name or version wrong:\n${info}")
  endif()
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
endforeach()

# Nothing installed keeps its debug information.
file(GLOB modules "${work}/root/usr/lib/icv/modules/*.so")
foreach(binary IN LISTS modules ITEMS "${work}/root/usr/bin/icvconv")
  execute_process(COMMAND readelf -S "${binary}" OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.debug_info")
    message(FATAL_ERROR "${binary} is not stripped")
  endif()
endforeach()

set(consumer ${CMAKE_COMMAND} -DMODE=package -DEXAMPLES=${EXAMPLES} -DC_COMPILER=${C_COMPILER}
  "-DC_FLAGS=${C_FLAGS}" "-DCXX_FLAGS=${CXX_FLAGS}")
run(${consumer} -DPREFIX=${work}/root/usr -DCPP_CONSUMER=ON -P "${CONSUMER_TEST}")

file(GLOB tgz "${work}/out/icv-${VERSION}-*.tar.gz")
if(NOT tgz)
  message(FATAL_ERROR "no icv-${VERSION}-*.tar.gz in ${work}/out")
endif()
file(MAKE_DIRECTORY "${work}/tgz")
run(${CMAKE_COMMAND} -E chdir "${work}/tgz" ${CMAKE_COMMAND} -E tar xzf "${tgz}")
file(GLOB top "${work}/tgz/*")
run(${consumer} -DPREFIX=${top} -DCPP_CONSUMER=OFF -P "${CONSUMER_TEST}")
file(REMOVE_RECURSE "${work}")
