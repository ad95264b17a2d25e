# SPDX-License-Identifier: MIT
# Found by find_package(GTest) when GoogleTest is built from its sources in
# this build (googletest_from_source.cmake): its targets are there already.
