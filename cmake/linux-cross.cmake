# Shared by the Linux cross toolchain files: each sets CrossTarget (the GNU
# triplet of Debian's cross compiler), CMAKE_SYSTEM_PROCESSOR and CrossQemu
# (the qemu-user-static program for that CPU), then includes this file.
# The programs are linked statically, so that qemu runs them without the
# target's libraries; ctest starts each through qemu.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CrossTarget}-gcc)
set(CMAKE_CXX_COMPILER ${CrossTarget}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CrossTarget})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(CrossQemuPath ${CrossQemu} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CrossQemuPath})
endif()
