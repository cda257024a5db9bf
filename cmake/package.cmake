# What `cmake --install` puts where, and so what the release archives hold
# (`make package` stages each with `cmake --install`, and tools/pack packs it):
#   cheatlines-<version>-linux-<cpu>.tar.gz  a static Linux build
#   cheatlines_<version>_<arch>.deb          the same static build, under /usr
#   cheatlines-<version>-win64.zip           a Windows build
# The top folder includes this file once both programs are defined.

include(${CMAKE_CURRENT_LIST_DIR}/package-text.cmake)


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

# The package's texts: the Debian control file is written from them below.
set(CheatlinesContact "cheatlines developers <dev@cheatlines.invalid>")
set(CheatlinesSummary "convert the cheats of one game into code lines of a cheat list")
set(CheatlinesDescription
    "cheatlines reads a sectioned DOS-text cheat list, takes the cheats of the
game named on its command line and appends them to an output cheat list as
code lines, one line for each byte that a cheat writes.

cheatlines-games lists the games of a cheat list that cheatlines can select,
so that a whole list can be converted in one loop.

A run locks its output, and a failed or interrupted run leaves the output as
it was.")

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
    CheatlinesWindowsFile(${PROJECT_SOURCE_DIR}/docs/README-windows.txt README.txt)
    CheatlinesWindowsFile(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 docs/README-windows.txt LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/examples/cheats.txt DESTINATION examples)
    set(PackageSystem windows)
  else()
    install(TARGETS ${Programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The programs drop the compilers' notes (src/programs/CMakeLists.txt).

    # The manual pages carry the version and its date (the build writes
    # them, cheatlines-version); compressed as Debian wants them, which man
    # reads everywhere.
    set(ManPages)
    foreach(Program IN LISTS Programs)
      set(Page ${CMAKE_BINARY_DIR}/docs/${Program}.1)
      add_custom_command(OUTPUT ${Page}.gz COMMAND gzip -9nkf ${Page} DEPENDS ${Page} VERBATIM)
      list(APPEND ManPages ${Page}.gz)
    endforeach()
    add_custom_target(manpages ALL DEPENDS ${ManPages})
    add_dependencies(manpages cheatlines-version)
    install(FILES ${ManPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    # Shell completions, where each shell looks for them. The components:
    # everything goes into the default one but for the files that the .deb
    # has in Debian's own forms or folders, "Debian", and their plain forms
    # for `cmake --install` and the tar.gz, "Plain". zsh looks in
    # site-functions under any prefix; vendor-completions is Debian's folder
    # for packages, under /usr only.
    set(CHEATLINES_ZSH_COMPLETION_DIR zsh/site-functions
        CACHE STRING "Where the zsh completion goes, under the install prefix's data folder")
    set(CompletionDirs
        cheatlines bash-completion/completions
        cheatlines-games bash-completion/completions
        cheatlines.fish fish/vendor_completions.d
        cheatlines-games.fish fish/vendor_completions.d)
    while(CompletionDirs)
      list(POP_FRONT CompletionDirs Script Dir)
      install(FILES ${PROJECT_SOURCE_DIR}/completions/${Script}
              DESTINATION ${CMAKE_INSTALL_DATADIR}/${Dir})
    endwhile()
    install(FILES ${PROJECT_SOURCE_DIR}/completions/_cheatlines
            DESTINATION ${CMAKE_INSTALL_DATADIR}/${CHEATLINES_ZSH_COMPLETION_DIR} COMPONENT Plain)
    install(FILES ${PROJECT_SOURCE_DIR}/completions/_cheatlines
            DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT Debian
            EXCLUDE_FROM_ALL)

    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/examples/cheats.txt
            DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
            DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Plain)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE LicenseText)
    CheatlinesDebianCopyright("${LicenseText}" "${CheatlinesContact}" Copyright)
    file(WRITE ${CMAKE_BINARY_DIR}/debian/copyright "${Copyright}")
    # The Debian changelog, which the build writes with the version.
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
                       COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
                       DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
    add_custom_target(debian-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
    add_dependencies(debian-changelog cheatlines-version)
    install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Debian EXCLUDE_FROM_ALL)
    # The overrides name the tag that lintian gives a static program of this
    # build (cmake/release-build.cmake says which kind it is).
    if(CHEATLINES_HAS_STATIC_PIE)
      set(LintianStaticTag shared-library-lacks-prerequisites)
    else()
      set(LintianStaticTag statically-linked-binary)
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/lintian-overrides.in
                   ${CMAKE_BINARY_DIR}/debian/lintian-overrides @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/debian/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME cheatlines
            COMPONENT Debian EXCLUDE_FROM_ALL)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)

    # The build writes the control file of the .deb, but for its
    # Installed-Size, which tools/pack adds. The programs of the .deb are
    # static, as in the tar.gz (cmake/lintian-overrides says why), so it
    # depends on nothing.
    set(PackageSystem linux)
  endif()

  # The version is found when the build runs, not here: a commit or a tag
  # made since configuring shows in the next build. cmake/build-version.cmake
  # writes version.h, and for Linux the manual pages, the Debian changelog
  # and control file, and for every build package-info, what tools/pack
  # needs to know; these are this configuration's settings for it.
  set(Inputs ${CMAKE_BINARY_DIR}/version-inputs.cmake)
  file(WRITE ${Inputs}
       "set(Source [==[${PROJECT_SOURCE_DIR}]==])\nset(Binary [==[${CMAKE_BINARY_DIR}]==])\n"
       "set(ProjectVersion ${PROJECT_VERSION})\nset(System ${PackageSystem})\n"
       "set(Programs ${Programs})\nset(Cpu ${CheatlinesCpu})\nset(DebianArch ${DebianArch})\n"
       "set(Static ${CHEATLINES_STATIC})\nset(Contact [==[${CheatlinesContact}]==])\n"
       "set(Summary [==[${CheatlinesSummary}]==])\nset(Description [==[${CheatlinesDescription}]==])\n")
  set(VersionFiles ${CMAKE_BINARY_DIR}/version.h ${CMAKE_BINARY_DIR}/package-info)
  if(NOT WIN32)
    list(APPEND VersionFiles ${CMAKE_BINARY_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/debian/control)
    foreach(Program IN LISTS Programs)
      list(APPEND VersionFiles ${CMAKE_BINARY_DIR}/docs/${Program}.1)
    endforeach()
  endif()
  add_custom_target(cheatlines-version
                    COMMAND ${CMAKE_COMMAND} -DInputs=${Inputs} -P ${PROJECT_SOURCE_DIR}/cmake/build-version.cmake
                    BYPRODUCTS ${VersionFiles} VERBATIM)
  add_dependencies(cheatlines-games cheatlines-version)
  target_include_directories(cheatlines-games PRIVATE ${CMAKE_BINARY_DIR})
  # The Windows resources of cheatlines show it too.
  if(WIN32)
    add_dependencies(cheatlines cheatlines-version)
    target_include_directories(cheatlines PRIVATE ${CMAKE_BINARY_DIR})
  endif()
  # What the archives hold, built without the tests, fuzzers and benchmarks
  # (`make package` and `make install` build this target alone).
  add_custom_target(package-files)
  add_dependencies(package-files ${Programs} cheatlines-version)
  if(NOT WIN32)
    add_dependencies(package-files manpages debian-changelog)
  endif()
endmacro()
CheatlinesInstall()
