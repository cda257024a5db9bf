# Run by every build (`cmake -P`, the target cheatlines-version): finds the
# version of the sources as they are now and writes what carries it, each
# file only when its text changes, so that an unchanged version rebuilds
# nothing. Inputs is the file of the configured build's settings
# (cmake/package.cmake writes it).
cmake_minimum_required(VERSION 3.18...3.20)
include(${Inputs})
include(${Source}/cmake/version.cmake)
include(${Source}/cmake/package-text.cmake)

function(WriteIfChanged Path Text)
  if(EXISTS ${Path})
    file(READ ${Path} Old)
    if(Old STREQUAL Text)
      return()
    endif()
  endif()
  file(WRITE ${Path} "${Text}")
endfunction()

# The commit, its time and the tag's distance: from git in a clone (of these
# sources themselves, not of a folder they were unpacked in), else from the
# file that `git archive` filled in (.gitattributes: export-subst).
set(Hash "")
set(Time "")
set(Describe "")
set(Dirty NO)
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${Source}/.git)
  # A clone of another user's, as sudo builds it, is still read: this one
  # folder, which git names by its real path, and no other.
  get_filename_component(Here "${Source}" REALPATH)
  set(Git ${GIT_EXECUTABLE} -c safe.directory=${Here})
  execute_process(COMMAND ${Git} rev-parse --show-toplevel WORKING_DIRECTORY ${Source}
                  OUTPUT_VARIABLE Top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  get_filename_component(Top "${Top}" REALPATH)
  if(Top STREQUAL Here)
    execute_process(COMMAND ${Git} log -1 --format=%H%n%ct WORKING_DIRECTORY ${Source}
                    OUTPUT_VARIABLE Head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" Head "${Head}")
    list(LENGTH Head Fields)
    if(Fields EQUAL 2)
      list(GET Head 0 Hash)
      list(GET Head 1 Time)
      execute_process(COMMAND ${Git} describe --match "v[0-9]*" WORKING_DIRECTORY ${Source}
                      OUTPUT_VARIABLE Describe OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      # A release is tagged with an annotated tag, which the source archive
      # carries too; a lightweight one is not counted, and the build says so.
      execute_process(COMMAND ${Git} describe --tags --match "v[0-9]*" WORKING_DIRECTORY ${Source}
                      OUTPUT_VARIABLE DescribeTags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      CheatlinesLightweightTag("${Describe}" "${DescribeTags}" Lightweight)
      if(Lightweight)
        message(WARNING "${Lightweight} is a lightweight tag, which the version does not count: "
                        "tag a release with git tag -a ${Lightweight} -m \"cheatlines ...\"")
      endif()
      # Changes to tracked files. Nothing is written into .git: a build as
      # root (sudo make install) must leave the clone its owner's.
      execute_process(COMMAND ${Git} --no-optional-locks status --porcelain --untracked-files=no
                      WORKING_DIRECTORY ${Source} OUTPUT_VARIABLE Changes ERROR_QUIET)
      if(Changes)
        set(Dirty YES)
      endif()
    endif()
  endif()
endif()
if(NOT Hash AND EXISTS ${Source}/cmake/archive-version.txt)
  file(STRINGS ${Source}/cmake/archive-version.txt Archive)
  foreach(Line IN LISTS Archive)
    if(Line MATCHES "^commit ([0-9a-f]+)$")
      set(Hash ${CMAKE_MATCH_1})
    elseif(Line MATCHES "^time ([0-9]+)$")
      set(Time ${CMAKE_MATCH_1})
    elseif(Line MATCHES "^describe (.*)$")
      set(Describe "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # `make package` writes the file itself; a `git archive` by hand fills it
  # in, but a git older than 2.32 leaves %(describe) as it is. (A copy of
  # the sources that no git made has none of the three.)
  if(Hash AND Describe MATCHES "%\\(describe")
    message(WARNING "cmake/archive-version.txt was filled in by a git older than 2.32, which "
                    "cannot tell the tag: the version counts none (make the archive with "
                    "`make package`, which writes it with any git)")
  endif()
endif()
CheatlinesTagProblem(${ProjectVersion} "${Describe}" TagProblem)
if(TagProblem)
  message(FATAL_ERROR "${TagProblem}")
endif()
CheatlinesVersion(${ProjectVersion} "${Describe}" "${Hash}" ${Dirty} Version)
CheatlinesVersionNumbers(${Version} Numbers)
list(JOIN Numbers ", " Numbers)

# The date the texts carry: a release's entry in CHANGELOG.md, which it must
# have; any other build's commit time (the build's own time where there is
# no commit at all).
file(READ ${Source}/CHANGELOG.md ChangelogText)
CheatlinesReleaseDate("${ChangelogText}" ${Version} Date)
if(Version MATCHES "^[0-9.]+$" AND NOT Date)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## [${Version}] - YYYY-MM-DD\" for the tag v${Version}")
endif()
if(Date)
  set(Stamp "${Date}")
else()
  if(Time)
    set(ENV{SOURCE_DATE_EPOCH} ${Time})
  endif()
  string(TIMESTAMP Date "%Y-%m-%d" UTC)
  string(TIMESTAMP Stamp "%Y-%m-%d %H:%M:%S" UTC)
endif()

# The version's text and its numbers (the Windows resources' FILEVERSION).
WriteIfChanged(${Binary}/version.h "#define CHEATLINES_VERSION \"${Version}\"\n#define CHEATLINES_VERSION_NUMBERS ${Numbers}\n")
if(System STREQUAL linux)
  set(PROJECT_VERSION ${Version})
  set(CHEATLINES_RELEASE_DATE ${Date})
  foreach(Program IN LISTS Programs)
    configure_file(${Source}/docs/${Program}.1.in ${Binary}/docs/${Program}.1 @ONLY)
  endforeach()
  CheatlinesDebianChangelog("${ChangelogText}" ${Version} "${Stamp}" "${Contact}" Changelog)
  WriteIfChanged(${Binary}/debian/changelog "${Changelog}")
  CheatlinesDebianControl(${Version} ${DebianArch} "${Contact}" "${Summary}" "${Description}" Control)
  WriteIfChanged(${Binary}/debian/control "${Control}")
  set(Name cheatlines-${Version}-linux-${Cpu})
else()
  set(Name cheatlines-${Version}-win64)
endif()
# What tools/pack needs to know of this build, as shell assignments.
WriteIfChanged(${Binary}/package-info
               "system=${System}\nname=${Name}\nversion=${Version}\narch=${DebianArch}\ndate=${Date}\nstatic=${Static}\n")
