# Cross-builds cheatlines for IBM Z Linux (s390x), a big-endian 64-bit CPU,
# with Debian's g++-s390x-linux-gnu, statically linked; ctest runs the
# programs under qemu-s390x-static from Debian's qemu-user-static, for
# example:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CrossTarget s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CrossQemu qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
