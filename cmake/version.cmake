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
