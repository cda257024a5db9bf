# What `cmake --install` puts where, and the release archives that CPack
# makes from it (`make package` makes them all):
#   cheatlines-<version>-linux-<cpu>.tar.gz  a Linux build, static for the archives
#   cheatlines_<version>_<arch>.deb          a Linux build
#   cheatlines-<version>-win64.zip           a Windows build
# The top folder includes this file once both programs are defined.

include(${CMAKE_CURRENT_LIST_DIR}/package-text.cmake)

# The release date is the one of this version's entry in CHANGELOG.md, so a
# version cannot go out without its entry.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md ChangelogText)
CheatlinesReleaseDate("${ChangelogText}" ${PROJECT_VERSION} CHEATLINES_RELEASE_DATE)
if(NOT CHEATLINES_RELEASE_DATE)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## [${PROJECT_VERSION}] - YYYY-MM-DD\"")
endif()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS CHANGELOG.md)

# README.txt and LICENSE.txt of the Windows zip. A text that cannot be made
# ASCII leaves its file unmade, with a warning here, and stops the install
# and the zip.
function(CheatlinesWindowsFile Source Out)
  file(READ ${Source} Text)
  CheatlinesWindowsText("${Text}" Text BadLine)
  if(BadLine)
    set(Problem "${Source}:${BadLine}: not ASCII, so no ${Out} for Windows")
    message(WARNING "${Problem}")
    install(CODE "message(FATAL_ERROR [[${Problem}]])")
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/${Out} "${Text}")
  install(FILES ${CMAKE_BINARY_DIR}/${Out} DESTINATION .)
endfunction()

set(CPACK_PACKAGE_NAME cheatlines)
set(CPACK_PACKAGE_VENDOR "the cheatlines developers")
set(CPACK_PACKAGE_CONTACT "cheatlines developers <dev@cheatlines.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert the cheats of one game into code lines of a cheat list")
set(CPACK_PACKAGE_DESCRIPTION
    "cheatlines reads a sectioned DOS-text cheat list, takes the cheats of the
game named on its command line and appends them to an output cheat list as
code lines, one line for each byte that a cheat writes.

cheatlines-games lists the games of a cheat list that cheatlines can select,
so that a whole list can be converted in one loop.

A run locks its output, and a failed or interrupted run leaves the output as
it was.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The CPU the programs are built for, in the archive names and as Debian
# names it, from the compiler's target.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                OUTPUT_VARIABLE CompilerTarget OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "-.*" "" CheatlinesCpu "${CompilerTarget}")
set(DebianArch ${CheatlinesCpu})
if(CompilerTarget MATCHES "^x86_64")
  set(DebianArch amd64)
elseif(CompilerTarget MATCHES "^aarch64")
  set(DebianArch arm64)
elseif(CompilerTarget MATCHES "^arm.*gnueabihf$")
  set(CheatlinesCpu armhf)
  set(DebianArch armhf)
endif()

macro(CheatlinesInstall)
  set(Programs cheatlines cheatlines-games)

  if(WIN32)
    # A folder to unpack anywhere: the programs, the README and the licence as
    # Windows text, and the example list.
    install(TARGETS ${Programs} RUNTIME DESTINATION .)
    CheatlinesWindowsFile(${PROJECT_SOURCE_DIR}/README.md README.txt)
    CheatlinesWindowsFile(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 README.md LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/examples/cheats.txt DESTINATION examples)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME cheatlines-${PROJECT_VERSION}-win64)
  else()
    install(TARGETS ${Programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # Debian's tools drop the compilers' notes from what they ship; the
    # release programs do the same.
    if(CHEATLINES_HARDEN AND CMAKE_OBJCOPY)
      foreach(Program IN LISTS Programs)
        add_custom_command(TARGET ${Program} POST_BUILD
                           COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${Program}>
                           VERBATIM)
      endforeach()
    endif()

    # The manual pages carry the version and the date of the release;
    # compressed as Debian wants them, which man reads everywhere.
    set(ManPages)
    foreach(Program IN LISTS Programs)
      set(Page ${CMAKE_BINARY_DIR}/docs/${Program}.1)
      configure_file(${PROJECT_SOURCE_DIR}/docs/${Program}.1.in ${Page} @ONLY)
      add_custom_command(OUTPUT ${Page}.gz COMMAND gzip -9nkf ${Page} DEPENDS ${Page} VERBATIM)
      list(APPEND ManPages ${Page}.gz)
    endforeach()
    add_custom_target(manpages ALL DEPENDS ${ManPages})
    install(FILES ${ManPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    # Shell completions, where each shell looks for them. The zsh folder is
    # Debian's for packages; under /usr/local zsh looks in site-functions.
    set(CHEATLINES_ZSH_COMPLETION_DIR zsh/vendor-completions
        CACHE STRING "Where the zsh completion goes, under the install prefix's data folder")
    set(CompletionDirs
        cheatlines bash-completion/completions
        cheatlines-games bash-completion/completions
        _cheatlines ${CHEATLINES_ZSH_COMPLETION_DIR}
        cheatlines.fish fish/vendor_completions.d
        cheatlines-games.fish fish/vendor_completions.d)
    while(CompletionDirs)
      list(POP_FRONT CompletionDirs Script Dir)
      install(FILES ${PROJECT_SOURCE_DIR}/completions/${Script}
              DESTINATION ${CMAKE_INSTALL_DATADIR}/${Dir})
    endwhile()

    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/examples/cheats.txt
            DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
    # Debian has its own forms of the licence and the changelog; the other
    # archives and a plain install get the files as they are.
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
            DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Notes)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE LicenseText)
    CheatlinesDebianCopyright("${LicenseText}" "${CPACK_PACKAGE_CONTACT}" Copyright)
    file(WRITE ${CMAKE_BINARY_DIR}/debian/copyright "${Copyright}")
    CheatlinesDebianChangelog("${ChangelogText}" ${PROJECT_VERSION} "${CPACK_PACKAGE_CONTACT}"
                              DebianChangelog)
    file(WRITE ${CMAKE_BINARY_DIR}/debian/changelog "${DebianChangelog}")
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
                       COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
                       DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
    add_custom_target(debian-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
    install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Debian EXCLUDE_FROM_ALL)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)

    set(CPACK_GENERATOR TGZ DEB)
    set(CPACK_PACKAGE_FILE_NAME cheatlines-${PROJECT_VERSION}-linux-${CheatlinesCpu})
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DebianArch})
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # Each generator takes its components (cmake/cpack-project.cmake); a
    # dynamic build of another CPU gets its C library dependency there too,
    # as dpkg-shlibdeps knows only this machine's libraries.
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-project.cmake)
    set(CPACK_CHEATLINES_BINARY_DIR ${CMAKE_BINARY_DIR})
    set(CPACK_CHEATLINES_OBJDUMP ${CMAKE_OBJDUMP})
    set(CPACK_CHEATLINES_PROGRAMS ${Programs})
    set(CPACK_CHEATLINES_STATIC ${CHEATLINES_STATIC})
    set(CPACK_CHEATLINES_CROSS ${CMAKE_CROSSCOMPILING})
  endif()
  # What the archives hold, built without the tests, fuzzers and benchmarks
  # (`make package` builds this target alone).
  add_custom_target(package-files)
  add_dependencies(package-files ${Programs})
  if(NOT WIN32)
    add_dependencies(package-files manpages debian-changelog)
  endif()
  include(CPack)
endmacro()
CheatlinesInstall()
