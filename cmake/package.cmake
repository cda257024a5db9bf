# What `cmake --install` puts where, and the release archives that CPack
# makes from it (`make package` makes them all):
#   cheatlines-<version>-linux-<cpu>.tar.gz  a Linux build, static for the archives
#   cheatlines_<version>_<arch>.deb          a Linux build
#   cheatlines-<version>-win64.zip           a Windows build
# The rules run at the end of the top folder, so that they see every program
# that the build defines.

# The release date is the one of this version's entry in CHANGELOG.md, so a
# version cannot go out without its entry.
string(REPLACE "." "\\." VersionPattern "${PROJECT_VERSION}")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ReleaseLine
     REGEX "^## \\[${VersionPattern}\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
if(NOT ReleaseLine)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## [${PROJECT_VERSION}] - YYYY-MM-DD\"")
endif()
string(REGEX REPLACE ".* - " "" CHEATLINES_RELEASE_DATE "${ReleaseLine}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS CHANGELOG.md)

# The Debian changelog of the release: the items of its CHANGELOG.md entry,
# dated as the entry is. Text is the changelog's text, Date YYYY-MM-DD.
function(CheatlinesDebianChangelog Text Date Out)
  string(REGEX MATCH "\n## \\[${VersionPattern}\\][^\n]*\n(.*)" Entry "${Text}")
  string(REGEX REPLACE "\n## .*" "" Entry "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\n### [^\n]*" "" Entry "\n${Entry}")
  string(REGEX REPLACE "\n- " "\n  * " Entry "${Entry}")
  string(REGEX REPLACE "\n  ([^ *])" "\n    \\1" Entry "${Entry}")
  string(REGEX REPLACE "\n\n+" "\n" Entry "${Entry}")
  string(STRIP "${Entry}" Entry)
  # The day of the week (Sakamoto's method), which the date line needs.
  string(REGEX MATCHALL "[0-9]+" Parts "${Date}")
  list(GET Parts 0 Year)
  list(GET Parts 1 Month)
  list(GET Parts 2 Day)
  math(EXPR Month "${Month}")
  math(EXPR Day "${Day}")
  set(MonthOffsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR MonthIndex "${Month} - 1")
  list(GET MonthOffsets ${MonthIndex} Offset)
  set(Y ${Year})
  if(Month LESS 3)
    math(EXPR Y "${Y} - 1")
  endif()
  math(EXPR Weekday "(${Y} + ${Y} / 4 - ${Y} / 100 + ${Y} / 400 + ${Offset} + ${Day}) % 7")
  set(WeekdayNames Sun Mon Tue Wed Thu Fri Sat)
  set(MonthNames Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET WeekdayNames ${Weekday} WeekdayName)
  list(GET MonthNames ${MonthIndex} MonthName)
  file(WRITE ${Out}
       "cheatlines (${PROJECT_VERSION}) unstable; urgency=medium\n\n  ${Entry}\n\n"
       " -- ${CPACK_PACKAGE_CONTACT}  ${WeekdayName}, ${Day} ${MonthName} ${Year} 00:00:00 +0000\n")
endfunction()

# The Debian copyright file (machine-readable form) made from LICENSE.
function(CheatlinesDebianCopyright Text Out)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" Ignored "${Text}")
  set(Holders "${CMAKE_MATCH_1}")
  string(FIND "${Text}" "Permission is hereby granted" Start)
  string(SUBSTRING "${Text}" ${Start} -1 Body)
  string(STRIP "${Body}" Body)
  string(REPLACE "\n\n" "\n.\n" Body "${Body}")
  string(REPLACE "\n" "\n " Body "${Body}")
  file(WRITE ${Out}
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: cheatlines\n"
       "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n\n"
       "Files: *\nCopyright: ${Holders}\nLicense: Expat\n\n"
       "License: Expat\n ${Body}\n")
endfunction()

# A Windows text file of Notepad and the console: CR LF ends, ASCII only. The
# usual typographic marks become their ASCII forms; any other byte above 127
# leaves the file unmade and stops the install and the zip with the line that
# holds it.
function(CheatlinesWindowsText Source Out)
  file(READ ${Source} Text)
  foreach(Pair "‘;'" "’;'" "“;\"" "”;\"" "–;-" "—;--" "…;..."
               "→;->" " ; " "×;x")
    list(GET Pair 0 From)
    list(GET Pair 1 To)
    string(REPLACE "${From}" "${To}" Text "${Text}")
  endforeach()
  string(REGEX MATCH "^[\t\n\r -~]*" Plain "${Text}")
  string(LENGTH "${Plain}" PlainLength)
  string(LENGTH "${Text}" TextLength)
  if(PlainLength LESS TextLength)
    string(REGEX MATCHALL "\n" Lines "${Plain}")
    list(LENGTH Lines LineNumber)
    math(EXPR LineNumber "${LineNumber} + 1")
    set(Problem "${Source}:${LineNumber}: not ASCII, so no ${Out} for Windows")
    message(WARNING "${Problem}")
    install(CODE "message(FATAL_ERROR [[${Problem}]])")
    return()
  endif()
  string(REPLACE "\r\n" "\n" Text "${Text}")
  string(REPLACE "\n" "\r\n" Text "${Text}")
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
  set(Programs cheatlines)
  if(TARGET cheatlines-games)
    list(APPEND Programs cheatlines-games)
  endif()

  if(WIN32)
    # A folder to unpack anywhere: the programs, the README and the licence as
    # Windows text, and the example list.
    install(TARGETS ${Programs} RUNTIME DESTINATION .)
    CheatlinesWindowsText(${PROJECT_SOURCE_DIR}/README.md README.txt)
    CheatlinesWindowsText(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 README.md LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/examples/cheats.txt DESTINATION examples)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME cheatlines-${PROJECT_VERSION}-win64)
  else()
    install(TARGETS ${Programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    # The manual pages carry the version and the date of the release;
    # compressed as Debian wants them, which man reads everywhere.
    set(ManPages)
    foreach(Program IN LISTS Programs)
      set(Page ${PROJECT_SOURCE_DIR}/docs/${Program}.1)
      if(EXISTS ${Page}.in)
        set(Page ${Page}.in)
      endif()
      if(EXISTS ${Page})
        configure_file(${Page} ${CMAKE_BINARY_DIR}/docs/${Program}.1 @ONLY)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/docs/${Program}.1.gz
                           COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/docs/${Program}.1
                           DEPENDS ${CMAKE_BINARY_DIR}/docs/${Program}.1 VERBATIM)
        list(APPEND ManPages ${CMAKE_BINARY_DIR}/docs/${Program}.1.gz)
      endif()
    endforeach()
    add_custom_target(manpages ALL DEPENDS ${ManPages})
    install(FILES ${ManPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    # Shell completions, where each shell looks for them.
    set(CompletionDirs
        cheatlines bash-completion/completions
        cheatlines-games bash-completion/completions
        _cheatlines zsh/vendor-completions
        _cheatlines-games zsh/vendor-completions
        cheatlines.fish fish/vendor_completions.d
        cheatlines-games.fish fish/vendor_completions.d)
    while(CompletionDirs)
      list(POP_FRONT CompletionDirs Script Dir)
      if(EXISTS ${PROJECT_SOURCE_DIR}/completions/${Script})
        install(FILES ${PROJECT_SOURCE_DIR}/completions/${Script}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/${Dir})
      endif()
    endwhile()

    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/examples/cheats.txt
            DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
    # Debian has its own forms of the licence and the changelog; the other
    # archives and a plain install get the files as they are.
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
            DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Notes)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE LicenseText)
    CheatlinesDebianCopyright("${LicenseText}" ${CMAKE_BINARY_DIR}/debian/copyright)
    file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md ChangelogText)
    CheatlinesDebianChangelog("${ChangelogText}" ${CHEATLINES_RELEASE_DATE}
                              ${CMAKE_BINARY_DIR}/debian/changelog)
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
cmake_language(DEFER CALL CheatlinesInstall)
