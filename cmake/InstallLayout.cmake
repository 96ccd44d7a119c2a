# Where `make install` puts the program's own folder under the prefix, and the
# name of the manifest that marks it (updates/InstallFolder.h reads it). The
# updater replaces files in that folder and nowhere else; `make uninstall`
# reads the manifest to remove what install put in the prefix. Both read
# its lists with the function below.
set(TAVRO_INSTALL_FOLDER lib/tavro)
set(TAVRO_INSTALL_MANIFEST install-manifest.json)

# The strings of the JSON array under `key` in the manifest text `json`, or
# nothing when there is none.
function(tavro_manifest_list out json key)
  set(items "")
  string(JSON count ERROR_VARIABLE failed LENGTH "${json}" ${key})
  if(NOT failed AND count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON item GET "${json}" ${key} ${i})
      list(APPEND items "${item}")
    endforeach()
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()
