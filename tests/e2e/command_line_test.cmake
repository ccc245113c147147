# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the program with each of its own options in an empty folder and no display: each answers
# on standard output and ends with 0, and none opens the window or makes "data" there.
# cmake -DPROGRAM=... -DVERSION=... -DWORK=... [-DEMULATOR=wine] -P command_line_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(version_answer "Quillmark ${VERSION}\n")
foreach(option --version -v --help -h)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                          ${EMULATOR} "${PROGRAM}" ${option}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE answer
                  ERROR_VARIABLE ignored TIMEOUT 60)
  string(REPLACE "\r\n" "\n" answer "${answer}")  # Windows writes text with CR LF
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${option}: ended with ${status}")
  endif()
  if(option MATCHES "^(--version|-v)$")
    if(NOT answer STREQUAL version_answer)
      message(FATAL_ERROR "${option}: said \"${answer}\", not \"${version_answer}\"")
    endif()
  else()
    string(FIND "${answer}" "Uso: quillmark [--help | --version]\n" usage)
    string(FIND "${answer}" "  -v, --version  mostra a versão e termina\n" versionLine)
    if(NOT usage EQUAL 0 OR versionLine LESS 0)
      message(FATAL_ERROR "${option}: said \"${answer}\"")
    endif()
  endif()
  file(GLOB left RELATIVE "${WORK}" "${WORK}/*")
  if(left)
    message(FATAL_ERROR "${option}: left ${left} in the folder")
  endif()
endforeach()
