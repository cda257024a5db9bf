# The version of a build, from where the sources came: pure functions over
# strings, so that `cmake -P` can test them (cmake/build-version.cmake runs
# git and reads the archive's file).

# Sets Out to the version of a build of Project (the version in
# CMakeLists.txt) at the commit Hash (40 hex digits), as `git describe
# --match 'v[0-9]*'` told it (Describe: "v1.1.0" on the tagged commit,
# "v1.1.0-5-g1234abc" five commits after it, else empty or anything else):
#   1.1.0                the tagged commit, unmodified
#   1.1.0+5.g1234abc     five commits after the tag v1.1.0
#   1.1.0+g1234abc       no tag at hand (a clone without tags, a shallow
#                        one): Project and the commit, no count
# Dirty (a tree with changes) appends ".dirty", so that no build of a
# changed tree says a released version. An empty Hash (no git, no archive)
# gives Project+unknown.
function(CheatlinesVersion Project Describe Hash Dirty Out)
  string(SUBSTRING "${Hash}" 0 7 Short)
  if(NOT Hash MATCHES "^[0-9a-f]+$")
    set(Version "${Project}+unknown")
  elseif(Describe MATCHES "^v([0-9][^ ]*)-([0-9]+)-g[0-9a-f]+$")
    if(CMAKE_MATCH_2 EQUAL 0)
      set(Version "${CMAKE_MATCH_1}")
    else()
      set(Version "${CMAKE_MATCH_1}+${CMAKE_MATCH_2}.g${Short}")
    endif()
  elseif(Describe MATCHES "^v([0-9][^ ]*)$")
    set(Version "${CMAKE_MATCH_1}")
  else()
    set(Version "${Project}+g${Short}")
  endif()
  if(Dirty)
    if(Version MATCHES "\\+")
      set(Version "${Version}.dirty")
    else()
      set(Version "${Version}+0.g${Short}.dirty")
    endif()
  endif()
  set(${Out} "${Version}" PARENT_SCOPE)
endfunction()

# Sets Out to what stands between the release tag that Describe names (as
# for CheatlinesVersion) and Project, the version of project() in
# CMakeLists.txt, or to "" when they agree. The tagged commit must have its
# tag's version there; a commit after a tag may have a later one (a release
# commit before its tag), never an earlier one. A tag's numbers are what
# count: v1.2.0-rc1 tags a commit of 1.2.0.
function(CheatlinesTagProblem Project Describe Out)
  set(Problem "")
  set(Tag "")
  set(Distance 0)
  if(Describe MATCHES "^v([0-9][^ ]*)-([0-9]+)-g[0-9a-f]+$")
    set(Tag "${CMAKE_MATCH_1}")
    set(Distance "${CMAKE_MATCH_2}")
  elseif(Describe MATCHES "^v([0-9][^ ]*)$")
    set(Tag "${CMAKE_MATCH_1}")
  endif()
  if(Tag)
    string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" Numbers "${Tag}")
    if(Distance EQUAL 0)
      if(NOT Numbers VERSION_EQUAL Project)
        set(Problem "this commit's tag v${Tag} and project(VERSION ${Project}) in CMakeLists.txt "
                    "disagree: set the tag's version there, or tag the commit anew")
      endif()
    elseif(Numbers VERSION_GREATER Project)
      set(Problem "the tag v${Tag}, ${Distance} commits back, is newer than project(VERSION "
                  "${Project}) in CMakeLists.txt: set at least ${Numbers} there")
    endif()
  endif()
  string(CONCAT Problem ${Problem})
  set(${Out} "${Problem}" PARENT_SCOPE)
endfunction()

# Sets Out to the tag that a lightweight tag names where the annotated ones
# name another or none: Describe is `git describe --match 'v[0-9]*'`,
# DescribeTags the same with --tags. Empty when both name the same tag.
function(CheatlinesLightweightTag Describe DescribeTags Out)
  set(Tag "")
  string(REGEX REPLACE "-[0-9]+-g[0-9a-f]+$" "" Annotated "${Describe}")
  string(REGEX REPLACE "-[0-9]+-g[0-9a-f]+$" "" Any "${DescribeTags}")
  if(NOT Any STREQUAL Annotated)
    set(Tag "${Any}")
  endif()
  set(${Out} "${Tag}" PARENT_SCOPE)
endfunction()

# Sets Out to the four numbers of a Windows version for Version (as
# CheatlinesVersion makes it): its major, minor and patch numbers and the
# count of commits since its tag, 0 on the tagged commit or where no count
# is known; each at most 65535. "1.1.0+5.g1234abc" gives 1;1;0;5.
function(CheatlinesVersionNumbers Version Out)
  set(Numbers 0 0 0 0)
  if(Version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)")
    set(Numbers ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} 0)
    if(Version MATCHES "\\+([0-9]+)\\.g")
      list(REMOVE_AT Numbers 3)
      list(APPEND Numbers ${CMAKE_MATCH_1})
    endif()
  endif()
  set(Clamped)
  foreach(Number IN LISTS Numbers)
    if(Number GREATER 65535)
      set(Number 65535)
    endif()
    list(APPEND Clamped ${Number})
  endforeach()
  set(${Out} "${Clamped}" PARENT_SCOPE)
endfunction()
