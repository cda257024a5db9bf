# The texts that the packages make from the project's own files: pure
# functions over strings, so that `cmake -P` can test them.

# Sets Out to the date (YYYY-MM-DD) of Version's entry in the changelog Text
# ("## [Version] - YYYY-MM-DD"), or to "" when it has none.
function(CheatlinesReleaseDate Text Version Out)
  string(REGEX REPLACE "([.+])" "\\\\\\1" Pattern "${Version}")
  if("\n${Text}" MATCHES "\n## \\[${Pattern}\\] - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\n")
    set(${Out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${Out} "" PARENT_SCOPE)
  endif()
endfunction()

# Sets Out to the items of the entry under the heading "## [Heading]"
# ("Unreleased" or a version) of the changelog Text as the lines of a Debian
# changelog stanza: each item "  * ", its further lines under it; "" when
# the entry is missing or has no items.
function(CheatlinesDebianItems Text Heading Out)
  string(REGEX REPLACE "([.+])" "\\\\\\1" Pattern "${Heading}")
  set(Entry "")
  if("\n${Text}" MATCHES "\n## \\[${Pattern}\\][^\n]*\n(.*)")
    string(REGEX REPLACE "\n## .*" "" Entry "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\n### [^\n]*" "" Entry "\n${Entry}")
    string(REGEX REPLACE "\n- " "\n  * " Entry "${Entry}")
    string(REGEX REPLACE "\n  ([^ *])" "\n    \\1" Entry "${Entry}")
    string(REGEX REPLACE "\n\n+" "\n" Entry "${Entry}")
    string(STRIP "${Entry}" Entry)
    if(Entry)
      set(Entry "  ${Entry}")
    endif()
  endif()
  set(${Out} "${Entry}" PARENT_SCOPE)
endfunction()

# Sets Out to the date of a Debian changelog stanza, "Wed, 30 Dec 2026
# 00:00:00 +0000", for Stamp: YYYY-MM-DD, or YYYY-MM-DD HH:MM:SS, in UTC.
function(CheatlinesDebianDate Stamp Out)
  string(REGEX MATCHALL "[0-9]+" Parts "${Stamp}")
  list(GET Parts 0 Year)
  list(GET Parts 1 Month)
  list(GET Parts 2 Day)
  set(Time 00:00:00)
  list(LENGTH Parts Count)
  if(Count EQUAL 6)
    list(GET Parts 3 Hours)
    list(GET Parts 4 Minutes)
    list(GET Parts 5 Seconds)
    set(Time ${Hours}:${Minutes}:${Seconds})
  endif()
  math(EXPR Month "${Month}")
  math(EXPR Day "${Day}")
  # The day of the week, by Sakamoto's method.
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
  set(${Out} "${WeekdayName}, ${Day} ${MonthName} ${Year} ${Time} +0000" PARENT_SCOPE)
endfunction()

# Sets Out to the Debian changelog of a build of Version, by Contact, from
# the changelog Text. A release (Version has an entry) gets its entry and
# every older one, each dated as its entry is. Any other build gets first a
# stanza of its own, with the items under "Unreleased" (or a line that says
# there are none), dated Stamp (see CheatlinesDebianDate), and then every
# release's entry.
function(CheatlinesDebianChangelog Text Version Stamp Contact Out)
  string(REGEX MATCHALL "\n## \\[[0-9][^]\n]*\\] - [0-9-]+" Headings "\n${Text}")
  set(Stanzas "")
  CheatlinesReleaseDate("${Text}" "${Version}" ReleaseDate)
  set(Taken NO)
  if(NOT ReleaseDate)
    CheatlinesDebianItems("${Text}" Unreleased Items)
    if(NOT Items)
      set(Items "  * No changes recorded since the last release.")
    endif()
    CheatlinesDebianDate("${Stamp}" Date)
    set(Stanzas "cheatlines (${Version}) unstable; urgency=medium\n\n${Items}\n\n -- ${Contact}  ${Date}\n")
    set(Taken YES)
  endif()
  foreach(Heading IN LISTS Headings)
    string(REGEX MATCH "\\[([^]]*)\\] - ([0-9-]+)" Ignored "${Heading}")
    set(Release ${CMAKE_MATCH_1})
    set(ReleaseStamp ${CMAKE_MATCH_2})
    if(Release STREQUAL Version)
      set(Taken YES)
    endif()
    if(NOT Taken)
      continue()
    endif()
    CheatlinesDebianItems("${Text}" ${Release} Items)
    CheatlinesDebianDate(${ReleaseStamp} Date)
    if(Stanzas)
      string(APPEND Stanzas "\n")
    endif()
    string(APPEND Stanzas
           "cheatlines (${Release}) unstable; urgency=medium\n\n${Items}\n\n -- ${Contact}  ${Date}\n")
  endforeach()
  set(${Out} "${Stanzas}" PARENT_SCOPE)
endfunction()

# Sets Out to Text as the continuation lines of a field of Debian's control
# files, but for the first one's leading space: each line indented by one
# space, each empty line a lone dot.
function(CheatlinesDebianContinued Text Out)
  string(STRIP "${Text}" Body)
  string(REPLACE "\n\n" "\n.\n" Body "${Body}")
  string(REPLACE "\n" "\n " Body "${Body}")
  set(${Out} "${Body}" PARENT_SCOPE)
endfunction()

# Sets Out to the control file of the .deb of Version for the Debian
# architecture Arch: a binary package of section utils.
function(CheatlinesDebianControl Version Arch Contact Summary Description Out)
  CheatlinesDebianContinued("${Description}" Body)
  set(${Out}
      "Package: cheatlines\nVersion: ${Version}\nArchitecture: ${Arch}\nMaintainer: ${Contact}\nSection: utils\nPriority: optional\nDescription: ${Summary}\n ${Body}\n"
      PARENT_SCOPE)
endfunction()

# Sets Out to the Debian copyright file, in its machine-readable form, of the
# MIT licence Text.
function(CheatlinesDebianCopyright Text Contact Out)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" Ignored "${Text}")
  set(Holders "${CMAKE_MATCH_1}")
  string(FIND "${Text}" "Permission is hereby granted" Start)
  string(SUBSTRING "${Text}" ${Start} -1 Body)
  CheatlinesDebianContinued("${Body}" Body)
  set(${Out}
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: cheatlines\nUpstream-Contact: ${Contact}\n\nFiles: *\nCopyright: ${Holders}\nLicense: Expat\n\nLicense: Expat\n ${Body}\n"
      PARENT_SCOPE)
endfunction()

# Sets Out to Text as Windows text that Notepad and the console show right:
# CR LF ends, ASCII only, with the usual typographic marks in their ASCII
# forms. BadLine is set to the number of the first line that still holds a
# byte above 127 (Out is then unset), else to "".
function(CheatlinesWindowsText Text Out BadLine)
  foreach(Pair "‘;'" "’;'" "“;\"" "”;\"" "–;-" "—;--" "…;..." "→;->" " ; " "×;x")
    list(GET Pair 0 From)
    list(GET Pair 1 To)
    string(REPLACE "${From}" "${To}" Text "${Text}")
  endforeach()
  string(REGEX REPLACE "[^\t\n\r -~].*" "" Plain "${Text}")
  string(LENGTH "${Plain}" PlainLength)
  string(LENGTH "${Text}" TextLength)
  if(PlainLength LESS TextLength)
    string(REGEX MATCHALL "\n" Ends "${Plain}")
    list(LENGTH Ends Line)
    math(EXPR Line "${Line} + 1")
    set(${BadLine} ${Line} PARENT_SCOPE)
    unset(${Out} PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "\r\n" "\n" Text "${Text}")
  string(REPLACE "\n" "\r\n" Text "${Text}")
  set(${BadLine} "" PARENT_SCOPE)
  set(${Out} "${Text}" PARENT_SCOPE)
endfunction()
