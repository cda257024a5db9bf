# Read by cpack once for each generator of a Linux build (cmake/package.cmake).

# The .deb carries the licence and the changelog in Debian's forms; the
# tar.gz carries them as they are.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CPACK_CHEATLINES_BINARY_DIR};cheatlines;Unspecified;/"
      "${CPACK_CHEATLINES_BINARY_DIR};cheatlines;Debian;/")
else()
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CPACK_CHEATLINES_BINARY_DIR};cheatlines;Unspecified;/"
      "${CPACK_CHEATLINES_BINARY_DIR};cheatlines;Notes;/")
endif()

# Static programs need no package at all. A dynamic build for this machine
# gets its dependencies from dpkg-shlibdeps; one for another CPU depends on
# the C library of the newest symbol version that its programs use.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_CHEATLINES_STATIC)
  if(NOT CPACK_CHEATLINES_CROSS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(Newest 0)
    foreach(Program IN LISTS CPACK_CHEATLINES_PROGRAMS)
      execute_process(COMMAND ${CPACK_CHEATLINES_OBJDUMP} -T
                              ${CPACK_CHEATLINES_BINARY_DIR}/${Program}
                      OUTPUT_VARIABLE Symbols RESULT_VARIABLE Failed)
      if(Failed)
        message(FATAL_ERROR "cannot read the symbols of ${Program}")
      endif()
      string(REGEX MATCHALL "GLIBC_[0-9.]+" Versions "${Symbols}")
      foreach(Version IN LISTS Versions)
        string(REPLACE "GLIBC_" "" Version ${Version})
        if(Version VERSION_GREATER Newest)
          set(Newest ${Version})
        endif()
      endforeach()
      # Only libraries of Debian's libc6 package may be needed.
      execute_process(COMMAND ${CPACK_CHEATLINES_OBJDUMP} -p
                              ${CPACK_CHEATLINES_BINARY_DIR}/${Program}
                      OUTPUT_VARIABLE Headers)
      string(REGEX MATCHALL "NEEDED +[^\n]+" Needed "${Headers}")
      foreach(Library IN LISTS Needed)
        if(NOT Library MATCHES "NEEDED +(libc|libm|ld-linux[-a-z0-9_]*)\\.so\\.[0-9]+$")
          message(FATAL_ERROR "${Program}: ${Library} is not in libc6; link it in")
        endif()
      endforeach()
    endforeach()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${Newest})")
  endif()
endif()
