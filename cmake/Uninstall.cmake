# `make uninstall PREFIX=…`: removes what `make install` put in the prefix, as
# the manifest in the program's folder lists it, and the folders install
# made once they are empty. Nothing else is touched: a folder that holds
# anything more stays. Usage: cmake -DPREFIX=<prefix> -P cmake/Uninstall.cmake
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallLayout.cmake)

if(NOT PREFIX)
  message(FATAL_ERROR "Usage: cmake -DPREFIX=<prefix> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
get_filename_component(_root "${PREFIX}" ABSOLUTE)
set(_folder "${_root}/${TAVRO_INSTALL_FOLDER}")
set(_manifest "${_folder}/${TAVRO_INSTALL_MANIFEST}")
if(NOT EXISTS "${_manifest}" OR IS_SYMLINK "${_manifest}" OR IS_SYMLINK "${_folder}")
  message(FATAL_ERROR "No install of Tavro in ${_root}: ${_manifest} is missing.")
endif()
file(READ "${_manifest}" _json)

# The paths listed under `key`, each a plain path below the prefix.
function(_paths out key)
  tavro_manifest_list(items "${_json}" ${key})
  foreach(item IN LISTS items)
    if(item STREQUAL "" OR IS_ABSOLUTE "${item}" OR item MATCHES "(^|/)\\.\\.?(/|$)")
      message(FATAL_ERROR "The manifest lists a path outside the prefix: ${item}")
    endif()
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# Removes `folder` when it holds nothing.
function(_remove_if_empty folder)
  file(GLOB children LIST_DIRECTORIES true "${folder}/*")
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}" AND NOT children)
    file(REMOVE_RECURSE "${folder}")
  endif()
endfunction()

_paths(_files files)
_paths(_prefix_files prefixFiles)
_paths(_made madeFolders)

foreach(file IN LISTS _prefix_files)
  file(REMOVE "${_root}/${file}")
endforeach()
# The program's folder: its files (as the last update left them), an update
# waiting there, the manifest, and the folders inside it left empty.
set(_inner "")
foreach(file IN LISTS _files)
  file(REMOVE "${_folder}/${file}")
  get_filename_component(parent "${file}" DIRECTORY)
  while(NOT parent STREQUAL "")
    list(APPEND _inner "${parent}")
    get_filename_component(parent "${parent}" DIRECTORY)
  endwhile()
endforeach()
file(REMOVE_RECURSE "${_folder}/.update")
file(REMOVE "${_manifest}")
list(REMOVE_DUPLICATES _inner)
list(SORT _inner)
list(REVERSE _inner)
foreach(folder IN LISTS _inner)
  _remove_if_empty("${_folder}/${folder}")
endforeach()

# The desktop's caches that were there before install learn the launcher and
# icons are gone; those install made are in the list above.
set(_home "$ENV{HOME}")
string(FIND "${_root}/" "${_home}/" _at)
if(NOT _home STREQUAL "" AND _at EQUAL 0)
  find_program(_desktop_database update-desktop-database)
  find_program(_icon_cache NAMES gtk4-update-icon-cache gtk-update-icon-cache)
  if(_desktop_database AND EXISTS "${_root}/share/applications/mimeinfo.cache")
    execute_process(COMMAND "${_desktop_database}" -q "${_root}/share/applications")
  endif()
  if(_icon_cache AND EXISTS "${_root}/share/icons/hicolor/icon-theme.cache")
    execute_process(COMMAND "${_icon_cache}" -q -t -f "${_root}/share/icons/hicolor")
  endif()
endif()

# Deepest first, so a folder emptied by its children's removal goes too.
list(SORT _made)
list(REVERSE _made)
foreach(folder IN LISTS _made)
  _remove_if_empty("${_root}/${folder}")
endforeach()
message(STATUS "Removed Tavro from ${_root}")
