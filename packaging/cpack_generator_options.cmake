# Per generator: the Debian packages install under /usr, the .tar.gz holds
# the tree itself (bin, include, lib, share), to be unpacked anywhere.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
