# cmake -D MANIFEST=<build>/install_manifest.txt -P packaging/uninstall.cmake
# Removes exactly what the install that wrote the manifest put in place, the command links
# included, then the folders that are the programs' own (lib/kestrow, share/doc/kestrow) when
# nothing else is left in them: one that still holds something the programs or their user wrote
# there stays, with it.
if(NOT DEFINED MANIFEST)
  message(FATAL_ERROR "Give the install manifest: -D MANIFEST=<build folder>/install_manifest.txt")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} does not exist: nothing was installed from this build.")
endif()

file(STRINGS "${MANIFEST}" installed)
set(own_folders)
foreach(path IN LISTS installed)
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed ${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  if(folder MATCHES "/(lib|share/doc)/kestrow$")
    list(APPEND own_folders "${folder}")
  endif()
endforeach()

list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
  file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
  if(left)
    message(STATUS "Kept ${folder}: it still holds files the install did not put there")
  elseif(IS_DIRECTORY "${folder}")
    file(REMOVE_RECURSE "${folder}")
    message(STATUS "Removed ${folder}")
  endif()
endforeach()
