# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the program with each of its own options in an empty folder and no display: each answers
# on standard output and ends with 0, and none opens the window or makes "data" there. An option
# nobody knows, or an argument, is named on the standard error with a pointer to --help, and the
# program ends with 2, again with no display and nothing made; Qt's own options before --version
# are let through to it.
# cmake -DPROGRAM=... -DVERSION=... -DCOPYRIGHT=... -DWORK=... [-DEMULATOR=wine] -P command_line_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(version_answer "Quillmark ${VERSION}\n${COPYRIGHT}\n"
    "Licença GPLv3+: GNU GPL versão 3 ou posterior <https://gnu.org/licenses/gpl.html>.\n"
    "Este é um software livre: você é livre para alterá-lo e redistribuí-lo.\n"
    "NÃO HÁ QUALQUER GARANTIA, na máxima extensão permitida em lei.\n")
string(CONCAT version_answer ${version_answer})
set(unknown_hint "Tente 'quillmark --help' para mais informações.\n")
# Each case: the arguments, separated by "|"; "~", the status; "~", how standard error begins.
set(cases
  "--version~0~"
  "-v~0~"
  "--help~0~"
  "-h~0~"
  "-style|Fusion|--version~0~"
  "--platform=offscreen|-reverse|-v~0~"
  "--bogus~2~quillmark: opção não reconhecida '--bogus'\n${unknown_hint}"
  "-x|--version~2~quillmark: opção não reconhecida '-x'\n${unknown_hint}"
  "nota.txt~2~quillmark: argumento não esperado 'nota.txt'")
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^~]*)~([0-9])~(.*)$" matched "${case}")
  string(REPLACE "|" ";" arguments "${CMAKE_MATCH_1}")
  set(expected_status ${CMAKE_MATCH_2})
  set(expected_error "${CMAKE_MATCH_3}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                          ${EMULATOR} "${PROGRAM}" ${arguments}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE answer
                  ERROR_VARIABLE error TIMEOUT 60)
  string(REPLACE "\r\n" "\n" answer "${answer}")  # Windows writes text with CR LF
  string(REPLACE "\r\n" "\n" error "${error}")
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${arguments}: ended with ${status}, not ${expected_status} (said \"${answer}\" \"${error}\")")
  endif()
  if(expected_status EQUAL 2)
    string(FIND "${error}" "${expected_error}" at)
    if(NOT at EQUAL 0 OR NOT answer STREQUAL "")
      message(FATAL_ERROR "${arguments}: said \"${error}\" on the standard error and \"${answer}\", "
                          "not \"${expected_error}\"")
    endif()
  elseif(arguments MATCHES "(^|;)(--version|-v)$")
    if(NOT answer STREQUAL version_answer)
      message(FATAL_ERROR "${arguments}: said \"${answer}\", not \"${version_answer}\"")
    endif()
  else()
    string(FIND "${answer}" "Uso: quillmark [--help | --version]\n" usage)
    string(FIND "${answer}" "  -v, --version  mostra a versão" versionLine)
    string(FIND "${answer}" "Licença Pública Geral GNU, versão 3 ou\nposterior (GPLv3+)" licence)
    if(NOT usage EQUAL 0 OR versionLine LESS 0 OR licence LESS 0)
      message(FATAL_ERROR "${arguments}: said \"${answer}\"")
    endif()
  endif()
  file(GLOB left RELATIVE "${WORK}" "${WORK}/*")
  if(left)
    message(FATAL_ERROR "${arguments}: left ${left} in the folder")
  endif()
endforeach()
