# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the source archive that goes with every package: the tree of the commit the program is
# built from (git archive, which names the commit in the archive's header), and in
# windows-libraries/ the recipes of the libraries built for Windows that the program links
# statically (each recipe's folder less its built archives, *.tar.xz). Outside a git checkout
# (an unpacked source archive) the folder's files, less its build folder, which hold the recipes
# already. Every member has the date SOURCE_DATE_EPOCH, owner 0 and its name's place in order:
# the same bytes from every run.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DOUTPUT=....tar.xz -DPREFIX=quillmark-0.1.0
#         -DRECIPES=dir1;dir2 -DSOURCE_DATE_EPOCH=... -P source_archive.cmake
foreach(tool git tar xz)
  find_program(${tool}_program ${tool} REQUIRED)
endforeach()
set(work "${OUTPUT}.work")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(tar_options --format=gnu --sort=name --owner=0 --group=0 --numeric-owner "--mtime=@${SOURCE_DATE_EPOCH}"
                "--mode=u+w,go-w,a+rX")

execute_process(COMMAND ${git_program} -C "${SOURCE_DIR}" rev-parse --show-toplevel
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE not_git ERROR_QUIET)
if(NOT not_git AND EXISTS "${top}/CMakeLists.txt")
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${SOURCE_DIR}" source)
endif()
if(NOT not_git AND top STREQUAL source)
  execute_process(COMMAND ${git_program} -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changed COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${git_program} -C "${SOURCE_DIR}" rev-parse HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(changed)
    message(WARNING "The source archive holds commit ${commit}, not the changes made to it since: "
                    "commit them, so that the packages' source is the one their programs are built from.")
  endif()
  execute_process(COMMAND ${git_program} -C "${SOURCE_DIR}" archive --format=tar "--prefix=${PREFIX}/"
                          -o "${work}/archive.tar" ${commit} COMMAND_ERROR_IS_FATAL ANY)
  set(recipes_dir "${work}/recipes")
  file(MAKE_DIRECTORY "${recipes_dir}/${PREFIX}/windows-libraries")
  foreach(recipe IN LISTS RECIPES)
    get_filename_component(name "${recipe}" NAME)
    file(COPY "${recipe}/" DESTINATION "${recipes_dir}/${PREFIX}/windows-libraries/${name}"
         PATTERN "*.tar.xz" EXCLUDE)
  endforeach()
  execute_process(COMMAND ${tar_program} ${tar_options} -C "${recipes_dir}" -rf "${work}/archive.tar"
                          "${PREFIX}/windows-libraries" COMMAND_ERROR_IS_FATAL ANY)
else()
  file(RELATIVE_PATH binary "${SOURCE_DIR}" "${BINARY_DIR}")
  execute_process(COMMAND ${tar_program} ${tar_options} -C "${SOURCE_DIR}" --exclude-vcs --anchored
                          --exclude=./build "--exclude=./${binary}" "--transform=s,^\\.,${PREFIX},"
                          -cf "${work}/archive.tar" . COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${xz_program} -9 -T1 -c "${work}/archive.tar" OUTPUT_FILE "${OUTPUT}.part"
                COMMAND_ERROR_IS_FATAL ANY)
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
