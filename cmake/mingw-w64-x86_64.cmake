# Cross-builds cheatlines.exe for 64-bit Windows with Debian's MinGW-w64 (the
# posix thread variant of g++-mingw-w64-x86-64), for example:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Programs built for Windows run under Wine through the emulator set below, so
# that ctest runs the Windows tests on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MingwTarget x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MingwTarget}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MingwTarget}-g++-posix)
set(CMAKE_RC_COMPILER ${MingwTarget}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MingwTarget})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each build tree gets a Wine prefix of its own; tools/wine-run keeps Wine's
# server from holding ctest's output pipes open.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run
      ${CMAKE_BINARY_DIR}/wine)
endif()
