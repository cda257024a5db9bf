# Cross-builds cheatlines for 32-bit ARM Linux with hardware floating point
# (armhf) with Debian's g++-arm-linux-gnueabihf, statically linked; ctest
# runs the programs under qemu-arm-static from Debian's qemu-user-static, for
# example:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CrossTarget arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CrossQemu qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
