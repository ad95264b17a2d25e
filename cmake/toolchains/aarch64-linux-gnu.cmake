# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu) and its libraries under /usr/aarch64-linux-gnu.
# The programs built, the build-time table tools among them, run under
# qemu-user (qemu-user-static), which CMake puts in front of them.
#
#   cmake --preset aarch64 && cmake --build --preset aarch64 && ctest --preset aarch64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ICV_CROSS_TRIPLE aarch64-linux-gnu)
set(ICV_CROSS_ROOT /usr/${ICV_CROSS_TRIPLE})
set(CMAKE_C_COMPILER ${ICV_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ICV_CROSS_TRIPLE}-g++)

# Headers, libraries and packages of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH ${ICV_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ICV_QEMU_AARCH64 qemu-aarch64-static)
if(ICV_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ICV_QEMU_AARCH64} -L ${ICV_CROSS_ROOT})
endif()
