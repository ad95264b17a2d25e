# SPDX-License-Identifier: MIT
# Per generator: the Debian packages install under /usr, the .tar.gz holds
# the tree itself (bin, include, lib, share), to be unpacked anywhere.
#
# libicv.a looks for the modules where the configured prefix puts them, so a
# Debian package from a build configured for another prefix would ship a
# static library that cannot find them: refuse it.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT CPACK_ICV_CONFIGURED_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR
      "The Debian packages install under /usr, but this build is configured for "
      "'${CPACK_ICV_CONFIGURED_PREFIX}'.  Make them from a build configured with "
      "-DCMAKE_INSTALL_PREFIX=/usr.")
  endif()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
