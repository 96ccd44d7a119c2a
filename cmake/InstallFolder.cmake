# Run by `cmake --install` twice. Before the files are copied
# (TAVRO_INSTALL_STEP "before") it notes the folders the install is about to
# make; after them it links the launcher into the program's folder, writes
# the folder's manifest and, for a prefix in the person's home, registers the
# launcher and icons with the desktop. Set by the install code beforehand:
# TAVRO_APPLICATION_ID, TAVRO_VERSION, TAVRO_BUILD, TAVRO_PROGRAM (the
# program's name), TAVRO_LAUNCHER_FOLDER and TAVRO_INSTALL_DESTINATIONS.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallLayout.cmake)

set(_tavro_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_tavro_folder "${_tavro_root}/${TAVRO_INSTALL_FOLDER}")
set(_tavro_manifest "${_tavro_folder}/${TAVRO_INSTALL_MANIFEST}")

# A JSON array of the strings of a list.
function(_tavro_json_array out)
  set(items "")
  foreach(item IN LISTS ARGN)
    string(REPLACE "\\" "\\\\" item "${item}")
    string(REPLACE "\"" "\\\"" item "${item}")
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " items)
  set(${out} "[${items}]" PARENT_SCOPE)
endfunction()

# What an earlier install into this prefix wrote, if it was ours.
set(_tavro_earlier "{}")
if(EXISTS "${_tavro_manifest}")
  file(READ "${_tavro_manifest}" _tavro_earlier)
  string(JSON _tavro_application ERROR_VARIABLE _tavro_failed GET "${_tavro_earlier}" application)
  if(_tavro_failed OR NOT _tavro_application STREQUAL TAVRO_APPLICATION_ID)
    message(FATAL_ERROR "${_tavro_manifest} is not the manifest of this program: install refuses to overwrite it.")
  endif()
endif()

if(TAVRO_INSTALL_STEP STREQUAL "before")
  set(TAVRO_MADE_FOLDERS "")
  foreach(destination IN LISTS TAVRO_INSTALL_DESTINATIONS)
    set(folder "${destination}")
    while(NOT folder STREQUAL "")
      if(NOT IS_DIRECTORY "${_tavro_root}/${folder}")
        list(APPEND TAVRO_MADE_FOLDERS "${folder}")
      endif()
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
  # Caches the desktop tools would make for the first time.
  set(TAVRO_MADE_CACHES "")
  foreach(cache IN ITEMS share/applications/mimeinfo.cache share/icons/hicolor/icon-theme.cache)
    if(NOT EXISTS "${_tavro_root}/${cache}")
      list(APPEND TAVRO_MADE_CACHES "${cache}")
    endif()
  endforeach()
  return()
endif()

# The launcher people start is a link into the program's folder, so that it
# starts the copy the updater keeps current.
set(_tavro_launcher "${_tavro_root}/${TAVRO_LAUNCHER_FOLDER}/${TAVRO_PROGRAM}")
file(RELATIVE_PATH _tavro_target "${_tavro_root}/${TAVRO_LAUNCHER_FOLDER}" "${_tavro_folder}/${TAVRO_PROGRAM}")
file(MAKE_DIRECTORY "${_tavro_root}/${TAVRO_LAUNCHER_FOLDER}")
file(CREATE_LINK "${_tavro_target}" "${_tavro_launcher}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_tavro_launcher}")

# The files of this install, inside the program's folder and outside it.
set(_tavro_files "")
set(_tavro_prefix_files "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(RELATIVE_PATH relative "${_tavro_root}" "${file}")
  file(RELATIVE_PATH inside "${_tavro_folder}" "${file}")
  if(inside MATCHES "^\\.\\./")
    list(APPEND _tavro_prefix_files "${relative}")
  elseif(NOT inside STREQUAL TAVRO_INSTALL_MANIFEST)
    list(APPEND _tavro_files "${inside}")
  endif()
endforeach()

# A file an earlier install (or update) put in the folder and this one does
# not is removed: the folder holds only what its manifest lists.
tavro_manifest_list(_tavro_earlier_files "${_tavro_earlier}" files)
foreach(file IN LISTS _tavro_earlier_files)
  if(NOT file IN_LIST _tavro_files AND NOT file MATCHES "(^|/)\\.\\.(/|$)")
    file(REMOVE "${_tavro_folder}/${file}")
  endif()
endforeach()

# Registration, for a prefix in the person's home, where the tools exist.
set(_tavro_home "$ENV{HOME}")
string(FIND "${CMAKE_INSTALL_PREFIX}/" "${_tavro_home}/" _tavro_at)
if("$ENV{DESTDIR}" STREQUAL "" AND NOT _tavro_home STREQUAL "" AND _tavro_at EQUAL 0)
  find_program(_tavro_desktop_database update-desktop-database)
  find_program(_tavro_icon_cache NAMES gtk4-update-icon-cache gtk-update-icon-cache)
  if(_tavro_desktop_database)
    execute_process(COMMAND "${_tavro_desktop_database}" -q "${_tavro_root}/share/applications")
  endif()
  if(_tavro_icon_cache)
    execute_process(COMMAND "${_tavro_icon_cache}" -q -t -f "${_tavro_root}/share/icons/hicolor")
  endif()
  foreach(cache IN LISTS TAVRO_MADE_CACHES)
    if(EXISTS "${_tavro_root}/${cache}")
      list(APPEND _tavro_prefix_files "${cache}")
    endif()
  endforeach()
endif()

# What earlier installs made stays recorded, so that uninstall removes it.
tavro_manifest_list(_tavro_earlier_prefix_files "${_tavro_earlier}" prefixFiles)
tavro_manifest_list(_tavro_earlier_made "${_tavro_earlier}" madeFolders)
list(APPEND _tavro_prefix_files ${_tavro_earlier_prefix_files})
list(APPEND TAVRO_MADE_FOLDERS ${_tavro_earlier_made})
foreach(list_name IN ITEMS _tavro_files _tavro_prefix_files TAVRO_MADE_FOLDERS)
  list(REMOVE_DUPLICATES ${list_name})
  list(SORT ${list_name})
endforeach()

_tavro_json_array(_tavro_files_json ${_tavro_files})
_tavro_json_array(_tavro_prefix_files_json ${_tavro_prefix_files})
_tavro_json_array(_tavro_made_json ${TAVRO_MADE_FOLDERS})
file(WRITE "${_tavro_manifest}.new" "{
  \"application\": \"${TAVRO_APPLICATION_ID}\",
  \"version\": \"${TAVRO_VERSION}\",
  \"build\": \"${TAVRO_BUILD}\",
  \"files\": ${_tavro_files_json},
  \"prefixFiles\": ${_tavro_prefix_files_json},
  \"madeFolders\": ${_tavro_made_json}
}
")
file(RENAME "${_tavro_manifest}.new" "${_tavro_manifest}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_tavro_manifest}")
message(STATUS "Installed the program's folder: ${_tavro_folder}")
