# How the release programs are built (`make package` turns both options on).

# The release programs are the same bytes wherever they are built: no path of
# the source or build folder goes into them, and no link time into an exe.
if(CHEATLINES_HARDEN)
  add_compile_options("$<${Cxx}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=;-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>")
  if(MINGW)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()

# The rest is for Linux: Windows builds are static already.
if(WIN32)
  return()
endif()

# Debian's hardening: fortified libc calls, the strong stack protector, PIE
# and full RELRO (all relocations resolved at start, then made read-only).
if(CHEATLINES_HARDEN)
  # _FORTIFY_SOURCE needs optimisation; without it the C library warns.
  add_compile_options("$<$<AND:${Cxx},$<NOT:$<CONFIG:Debug>>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                      "$<${Cxx}:-fstack-protector-strong>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  # A static program gets its PIE from -static-pie below; CMake's PIE
  # would add -pie, which makes it dynamic again.
  if(NOT CHEATLINES_STATIC)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
  endif()
endif()

# A static program runs on any Linux of its CPU, whatever its C library.
# Static-pie keeps the address randomisation of PIE; where the C library has
# no start file for it (Debian's armhf), the program is static without PIE.
if(CHEATLINES_STATIC)
  # -static beside -static-pie (from a cross toolchain) links the start file
  # of a program at a fixed address into a PIE, which crashes at its start.
  string(REGEX REPLACE "(^| )-static( |$)" " " CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS}")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("int main() { return 0; }" CHEATLINES_HAS_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(CHEATLINES_HAS_STATIC_PIE)
    add_compile_options("$<${Cxx}:-fPIE>")
    add_link_options(-static-pie)
  else()
    message(STATUS "No static-pie with this C library: the programs are static, without PIE")
    set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static")
  endif()
endif()

# A dynamic release program has the C++ runtime linked in, so that it needs
# only the C library, which every system of its CPU has.
if(CHEATLINES_HARDEN AND NOT CHEATLINES_STATIC)
  add_link_options(-static-libstdc++ -static-libgcc)
endif()
