# SPDX-License-Identifier: GPL-3.0-or-later
# Hunspell and its Brazilian Portuguese dictionary. On Linux, Debian's: libhunspell-dev and
# hunspell-pt-br. On Windows, the static library for mingw-w64 that scripts/hunspell-windows.sh
# unpacks (QUILLMARK_HUNSPELL_ROOT), and the same dictionary's files, which go beside the program.
set(QUILLMARK_DICTIONARY_SOURCE /usr/share/hunspell CACHE PATH
    "The folder of pt_BR.aff and pt_BR.dic (Debian's hunspell-pt-br), carried by the Windows packages")
if(WIN32)
  set(QUILLMARK_HUNSPELL_ROOT "" CACHE PATH "Hunspell built for mingw-w64 (scripts/hunspell-windows.sh)")
  if(QUILLMARK_HUNSPELL_ROOT AND EXISTS "${QUILLMARK_HUNSPELL_ROOT}/lib/libhunspell-1.7.a")
    # An imported target: pkg-config's -L would be looked for below the toolchain's root.
    add_library(quillmark_hunspell STATIC IMPORTED)
    set_target_properties(quillmark_hunspell PROPERTIES
      IMPORTED_LOCATION "${QUILLMARK_HUNSPELL_ROOT}/lib/libhunspell-1.7.a"
      INTERFACE_INCLUDE_DIRECTORIES "${QUILLMARK_HUNSPELL_ROOT}/include/hunspell"
      INTERFACE_COMPILE_DEFINITIONS HUNSPELL_STATIC)
  endif()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QUILLMARK_HUNSPELL IMPORTED_TARGET hunspell)
  if(QUILLMARK_HUNSPELL_FOUND)
    add_library(quillmark_hunspell INTERFACE)
    target_link_libraries(quillmark_hunspell INTERFACE PkgConfig::QUILLMARK_HUNSPELL)
  endif()
endif()
if(NOT TARGET quillmark_hunspell AND NOT QUILLMARK_CORE_ONLY)
  message(FATAL_ERROR "Hunspell is missing: on Debian `bash scripts/deps.sh` installs libhunspell-dev; "
                      "for Windows set QUILLMARK_HUNSPELL_WINDOWS_ARCHIVE (scripts/hunspell-windows.sh)")
endif()

# The dictionary beside the programs that are built (the Windows program looks there first), so
# that a build runs and is tested as it will be installed.
function(quillmark_copy_dictionary folder)
  foreach(file pt_BR.aff pt_BR.dic)
    if(EXISTS "${QUILLMARK_DICTIONARY_SOURCE}/${file}")
      file(COPY "${QUILLMARK_DICTIONARY_SOURCE}/${file}" DESTINATION "${folder}")
    endif()
  endforeach()
endfunction()
