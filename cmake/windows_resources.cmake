# SPDX-License-Identifier: GPL-3.0-or-later
# quillmark_windows_resources(<target> <description>): the program icon and the version
# information (the project's version) compiled into a Windows program.
function(quillmark_windows_resources target description)
  set(QUILLMARK_RC_ICON "${PROJECT_SOURCE_DIR}/resources/icon/quillmark.ico")
  set(QUILLMARK_RC_DESCRIPTION "${description}")
  set(QUILLMARK_RC_NAME "${target}")
  configure_file(${PROJECT_SOURCE_DIR}/resources/quillmark.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
