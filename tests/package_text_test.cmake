# The texts that the packages make: run as `cmake -P`, it stops with an error
# naming each case whose text comes out wrong.
cmake_minimum_required(VERSION 3.18...3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/package-text.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/version.cmake)

function(Expect Case Actual Expected)
  if(NOT "${Actual}" STREQUAL "${Expected}")
    message(SEND_ERROR "${Case}:\n  got      [${Actual}]\n  expected [${Expected}]")
  endif()
endfunction()

# The release date comes from the entry of exactly that version.
set(Changelog "# Changelog\n\n## [Unreleased]\n\n## [1.10.0] - 2027-01-05\n\n### Fixed\n\n- One.\n\n## [1.1.0] - 2026-12-30\n\n### Added\n\n- Two words\n  on two lines.\n- Three.\n\n### Changed\n\n- Four.\n\n## [1.0.0] - 2026-12-23\n\n- Five.\n")
foreach(Row "1.1.0;2026-12-30" "1.10.0;2027-01-05" "1.0.0;2026-12-23" "1.0;" "1x1x0;" "2.0.0;")
  list(GET Row 0 Version)
  list(LENGTH Row Fields)
  set(Expected "")
  if(Fields EQUAL 2)
    list(GET Row 1 Expected)
  endif()
  CheatlinesReleaseDate("${Changelog}" ${Version} Date)
  Expect("release date of ${Version}" "${Date}" "${Expected}")
endforeach()

# The Debian changelog of a release holds its entry and every older one; a
# build of no release gets a stanza of its own first, with the unreleased
# items, dated by its commit. The weekday is right across month, leap-day
# and century edges.
set(Contact "Dev <dev@x.invalid>")
set(Older "cheatlines (1.0.0) unstable; urgency=medium\n\n  * Five.\n\n -- ${Contact}  Wed, 23 Dec 2026 00:00:00 +0000\n")
set(Release "cheatlines (1.1.0) unstable; urgency=medium\n\n  * Two words\n    on two lines.\n  * Three.\n  * Four.\n\n -- ${Contact}  Wed, 30 Dec 2026 00:00:00 +0000\n")
CheatlinesDebianChangelog("${Changelog}" 1.1.0 "" "${Contact}" Debian)
Expect("Debian changelog of 1.1.0" "${Debian}" "${Release}\n${Older}")
CheatlinesDebianChangelog("${Changelog}" 1.0.0 "" "${Contact}" Debian)
Expect("Debian changelog of 1.0.0" "${Debian}" "${Older}")
string(REPLACE "## [Unreleased]\n" "## [Unreleased]\n\n### Fixed\n\n- Six.\n" Ahead "${Changelog}")
CheatlinesDebianChangelog("${Ahead}" 1.10.0+3.g1234abc "2027-01-06 13:04:05" "${Contact}" Debian)
string(REGEX MATCH "^[^\n]*\n\n[^\n]*\n\n[^\n]*\n\ncheatlines \\(1.10.0\\)" Head "${Debian}")
Expect("Debian changelog of a build after 1.10.0" "${Head}"
       "cheatlines (1.10.0+3.g1234abc) unstable; urgency=medium\n\n  * Six.\n\n -- ${Contact}  Wed, 6 Jan 2027 13:04:05 +0000\n\ncheatlines (1.10.0)")
CheatlinesDebianChangelog("## [1.0.0] - 2026-12-23\n\n- Five.\n" 1.0.0+g1234abc "2026-12-24 00:00:01" "${Contact}" Debian)
Expect("Debian changelog of a build with nothing unreleased" "${Debian}"
       "cheatlines (1.0.0+g1234abc) unstable; urgency=medium\n\n  * No changes recorded since the last release.\n\n -- ${Contact}  Thu, 24 Dec 2026 00:00:01 +0000\n\n${Older}")
foreach(Row "2026-12-23;Wed, 23 Dec 2026" "2027-01-01;Fri, 1 Jan 2027" "2028-02-29;Tue, 29 Feb 2028"
            "2028-03-01;Wed, 1 Mar 2028" "2100-02-28;Sun, 28 Feb 2100" "2000-01-01;Sat, 1 Jan 2000")
  list(GET Row 0 Date)
  list(GET Row 1 Expected)
  CheatlinesDebianChangelog("## [9.9.9] - ${Date}\n\n- Item.\n" 9.9.9 "" "D <d@x.invalid>" Debian)
  string(REGEX MATCH "  [A-Z][a-z][a-z], [^\n]* 00:00:00" Line "${Debian}")
  Expect("date line of ${Date}" "${Line}" "  ${Expected} 00:00:00")
endforeach()

# The version of a build: the tag's on the tagged commit, its distance
# after it, the version in CMakeLists.txt and the commit where no tag is at
# hand (or the archive's placeholder was never filled in), never a bare
# release for a changed tree.
set(Hash 1234abcdef0123456789abcdef0123456789abcd)
foreach(Row "v1.1.0;NO;1.1.0" "v1.1.0-5-g1234abcdef;NO;1.1.0+5.g1234abc" "v1.1.0-0-g1234abc;NO;1.1.0"
            ";NO;1.2.0+g1234abc" "%(describe:match=v[0-9]*);NO;1.2.0+g1234abc"
            "v1.1.0-rc1-2-g1234abc;NO;1.1.0-rc1+2.g1234abc" "v1.1.0;YES;1.1.0+0.g1234abc.dirty"
            "v1.1.0-5-g1234abc;YES;1.1.0+5.g1234abc.dirty" ";YES;1.2.0+g1234abc.dirty")
  list(GET Row 0 Describe)
  list(GET Row 1 Dirty)
  list(GET Row 2 Expected)
  CheatlinesVersion(1.2.0 "${Describe}" ${Hash} ${Dirty} Version)
  Expect("version of [${Describe}], changed ${Dirty}" "${Version}" "${Expected}")
endforeach()
CheatlinesVersion(1.2.0 "v1.1.0" "" NO Version)
Expect("version without a commit" "${Version}" "1.2.0+unknown")

# A release tag and the version of project() are one: the tagged commit
# has the tag's version, a later commit the tag's or a later one (the
# release commit before its tag). The rows: project(), describe, whether
# the build must stop.
foreach(Row "1.1.0;v1.1.0;NO" "1.2.0;v1.1.0;YES" "1.1.0;v1.2.0;YES" "1.1.0;v1.1.0-0-g1234abc;NO"
            "1.2.0;v1.1.0-0-g1234abc;YES" "1.1.0;v1.1.0-rc1;NO" "1.1.0;v1.1.1-rc1;YES"
            "1.1.0;v1.1.0-5-g1234abc;NO" "1.2.0;v1.1.0-5-g1234abc;NO" "1.1.0;v1.2.0-5-g1234abc;YES"
            "1.10.0;v1.9.0-5-g1234abc;NO" "1.9.0;v1.10.0-5-g1234abc;YES" "1.1.0;;NO"
            "1.1.0;%(describe:match=v[0-9]*);NO")
  list(GET Row 0 Project)
  list(GET Row 1 Describe)
  list(GET Row 2 Stops)
  CheatlinesTagProblem(${Project} "${Describe}" Problem)
  if(Problem)
    set(Problem YES)
  else()
    set(Problem NO)
  endif()
  Expect("project ${Project} against the tag of [${Describe}] stops the build" "${Problem}" "${Stops}")
endforeach()
CheatlinesTagProblem(1.2.0 "v1.1.0" Problem)
Expect("the words for a tag that disagrees" "${Problem}"
       "this commit's tag v1.1.0 and project(VERSION 1.2.0) in CMakeLists.txt disagree: set the tag's version there, or tag the commit anew")

# A lightweight tag that the annotated ones do not name is told; rows: the
# annotated describe, the one with --tags, the tag told.
foreach(Row "v1.1.0;v1.1.0;" "v1.1.0-2-g1234abc;v1.1.0-2-g1234abc;" "v1.1.0-2-g1234abc;v1.2.0;v1.2.0"
            ";v1.2.0-3-g1234abc;v1.2.0" ";;")
  list(GET Row 0 Describe)
  list(GET Row 1 DescribeTags)
  list(GET Row 2 Expected)
  CheatlinesLightweightTag("${Describe}" "${DescribeTags}" Tag)
  Expect("lightweight tag of [${Describe}] and [${DescribeTags}]" "${Tag}" "${Expected}")
endforeach()

# The Windows numbers of a version: its three and the count since its tag.
foreach(Row "1.1.0|1;1;0;0" "1.1.0+5.g1234abc|1;1;0;5" "1.1.0+g1234abc|1;1;0;0"
            "1.1.0-rc1+2.g1234abc|1;1;0;2" "1.1.0+0.g1234abc.dirty|1;1;0;0"
            "1.1.0+5.g1234abc.dirty|1;1;0;5" "1.2.0+unknown|1;2;0;0" "2.0.1+70000.g1234abc|2;0;1;65535")
  string(REPLACE "|" ";" Row "${Row}")
  list(GET Row 0 Version)
  list(SUBLIST Row 1 4 Expected)
  CheatlinesVersionNumbers(${Version} Numbers)
  Expect("Windows numbers of ${Version}" "${Numbers}" "${Expected}")
endforeach()

# The copyright file: the holders from the licence's copyright line, its text
# indented by one space, each empty line a lone dot.
CheatlinesDebianCopyright("MIT License\n\nCopyright (c) 2026 the authors\n\nPermission is hereby granted, to all.\n\nThe second paragraph\nends here.\n"
                          "Dev <dev@x.invalid>" Copyright)
Expect("copyright file" "${Copyright}"
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: cheatlines\nUpstream-Contact: Dev <dev@x.invalid>\n\nFiles: *\nCopyright: 2026 the authors\nLicense: Expat\n\nLicense: Expat\n Permission is hereby granted, to all.\n .\n The second paragraph\n ends here.\n")

# The control file: the long description indented by one space, each empty
# line of it a lone dot, and no line with trailing blanks.
CheatlinesDebianControl(1.2.3 arm64 "Dev <dev@x.invalid>" "one line"
                        "First paragraph\nof two lines.\n\nSecond.\n" Control)
Expect("control file" "${Control}"
       "Package: cheatlines\nVersion: 1.2.3\nArchitecture: arm64\nMaintainer: Dev <dev@x.invalid>\nSection: utils\nPriority: optional\nDescription: one line\n First paragraph\n of two lines.\n .\n Second.\n")

# Windows text: every line ends in CR LF, also one that had it already; the
# typographic marks become ASCII; any other byte above 127 names its line.
foreach(Row "a\nb\n|a\r\nb\r\n|" "a\r\nb|a\r\nb|" "it’s “so” – 1…2 → 3×4|it's \"so\" - 1...2 -> 3x4|"
            "one\ntwo\nÉté\n||3" "é||1" "ok\n×É\n||2")
  string(REPLACE "|" ";" Row "${Row}")
  list(GET Row 0 Text)
  list(GET Row 1 Expected)
  list(GET Row 2 ExpectedLine)
  CheatlinesWindowsText("${Text}" Windows BadLine)
  Expect("Windows text of [${Text}]" "${Windows}" "${Expected}")
  Expect("first non-ASCII line of [${Text}]" "${BadLine}" "${ExpectedLine}")
endforeach()
CheatlinesWindowsText("[a;b]\n" Windows BadLine)
Expect("Windows text with a semicolon" "${Windows}" "[a;b]\r\n")
