# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack once the files of a package are in place, before it packs them: each file and
# folder gets the date SOURCE_DATE_EPOCH (set in package_options.cmake.in), the one the
# installer stores and the archives give, in place of the build's.
if(NOT CPACK_TEMPORARY_INSTALL_DIRECTORY OR NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
   OR NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(FATAL_ERROR "No package folder to date (CPACK_TEMPORARY_INSTALL_DIRECTORY), or no SOURCE_DATE_EPOCH")
endif()
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
if(entries)
  execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${entries} COMMAND_ERROR_IS_FATAL ANY)
endif()
