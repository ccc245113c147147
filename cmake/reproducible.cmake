# SPDX-License-Identifier: GPL-3.0-or-later
# The same bytes from every build of one commit, in any folder.
#
# SOURCE_DATE_EPOCH, the one date every build output may carry: as given in the environment, else
# the time of the last commit, else (an unpacked source archive, whose files all bear that time)
# the time of CMakeLists.txt. rcc stamps the resources with it, the packages their members and
# the source archive its files.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUILLMARK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  set(QUILLMARK_SOURCE_DATE_EPOCH "")
  if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE QUILLMARK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit configures again, for its own date.
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse --symbolic-full-name HEAD
                    OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(ref HEAD ${branch})
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse --path-format=absolute --git-path ${ref}
                      OUTPUT_VARIABLE ref_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(ref_file AND EXISTS "${ref_file}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ref_file}")
      endif()
    endforeach()
  endif()
  if(NOT QUILLMARK_SOURCE_DATE_EPOCH)
    file(TIMESTAMP "${PROJECT_SOURCE_DIR}/CMakeLists.txt" QUILLMARK_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()
# Every custom command of the build (rcc among them) runs with it.
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
             "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUILLMARK_SOURCE_DATE_EPOCH}")

# No folder of the build machine in what the compiler writes (file names of assertions, debug
# information, and so the build ID): the build folder (the more particular, checked first by the
# compiler, which takes the last option first) becomes "build", the sources ".".
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
endif()
# The linker stamps a Windows program with the time it was linked, unless told not to.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(LINKER:--no-insert-timestamp)
endif()
