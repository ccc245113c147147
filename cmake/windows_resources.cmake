# SPDX-License-Identifier: GPL-3.0-or-later
# quillmark_windows_resources(<target> <description>): the program icon, the version information
# (the project's version) and the application manifest compiled into a Windows program.
function(quillmark_windows_resources target description)
  set(QUILLMARK_RC_ICON "${PROJECT_SOURCE_DIR}/resources/icon/quillmark.ico")
  set(QUILLMARK_RC_DESCRIPTION "${description}")
  set(QUILLMARK_RC_NAME "${target}")
  set(QUILLMARK_RC_VERSION_4 "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(QUILLMARK_RC_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
  configure_file(${PROJECT_SOURCE_DIR}/resources/quillmark.manifest.in ${QUILLMARK_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/resources/quillmark.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
