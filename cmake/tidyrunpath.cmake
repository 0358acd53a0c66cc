# Drops the empty entries of a built binary's RUNPATH (cmake -DFILE=... -P tidyrunpath.cmake).
# The dynamic loader reads an empty entry as the working directory, so a program started from a
# folder holding a library of the same name would load that one instead.
cmake_policy(SET CMP0007 NEW)
file(READ_ELF "${FILE}" RUNPATH entries) # a list: the loader's ':' become ';'
if(NOT DEFINED entries OR entries STREQUAL "")
  return()
endif()
list(JOIN entries ":" runpath)
list(REMOVE_ITEM entries "")
list(JOIN entries ":" tidy)
if(tidy STREQUAL runpath)
  return()
endif()
if(tidy STREQUAL "")
  file(RPATH_REMOVE FILE "${FILE}")
else()
  file(RPATH_CHANGE FILE "${FILE}" OLD_RPATH "${runpath}" NEW_RPATH "${tidy}")
endif()
