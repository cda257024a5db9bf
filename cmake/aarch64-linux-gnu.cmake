# Cross-builds cheatlines for 64-bit ARM Linux (arm64) with Debian's
# g++-aarch64-linux-gnu, statically linked; ctest runs the programs under
# qemu-aarch64-static from Debian's qemu-user-static, for example:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CrossTarget aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CrossQemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
