cmake_policy(VERSION 3.25)
# Fails when a folder of the applet includes a header of another folder in its layer or above.
# Run as: cmake -DSOURCE_DIR=src -P CheckAppletLayers.cmake
#
# The layers, from the bottom. A folder includes its own headers and those of the layers below;
# folders that share a layer are independent of each other.
set(layers
    "host"          # the firmware's services and the host words
    "render"        # font, text drawing, boxes
    "text storage"  # the book text, and the files: record store, containers, saved state
    "screens"       # library, reading, bookmark prompt, the active screen
    "app")          # appEntry, start-up, the application object, routing

set(rank 0)
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_of_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "no applet sources under ${SOURCE_DIR}")
endif()
set(offenders "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+/" folder "${source}")
  string(REGEX REPLACE "/$" "" folder "${folder}")
  if(NOT DEFINED rank_of_${folder})
    list(APPEND offenders "${source}: not in a folder of a layer")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" header "${include}")
    string(REGEX MATCH "^[^/]+/" target "${header}")
    string(REGEX REPLACE "/$" "" target "${target}")
    if(target STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED rank_of_${target})
      list(APPEND offenders "${source}: \"${header}\" is in no folder of a layer")
    elseif(NOT rank_of_${target} LESS rank_of_${folder})
      list(APPEND offenders "${source}: \"${header}\" is not in a lower layer")
    endif()
  endforeach()
endforeach()

list(JOIN layers " < " order)
string(REGEX REPLACE "([a-z]) ([a-z])" "\\1, \\2" order "${order}")
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR
          "an applet folder includes only its own headers and those of lower layers "
          "(${order}):\n  ${text}")
endif()
message(STATUS "the applet's folders keep their layers (${order})")
