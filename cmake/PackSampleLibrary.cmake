cmake_policy(VERSION 3.25)
# Packs the sample books listed in a manifest into one container with the project's own
# `vexobook add`. Run as: cmake -DVEXOBOOK=... -DMANIFEST=... -DOUTPUT=... -P PackSampleLibrary.cmake
# The library is built beside the output folder and moved into place only when complete.
get_filename_component(samples "${MANIFEST}" DIRECTORY)
set(staging "${OUTPUT}.partial")
file(REMOVE_RECURSE "${staging}")
file(MAKE_DIRECTORY "${staging}")

file(STRINGS "${MANIFEST}" rows ENCODING UTF-8)
foreach(row IN LISTS rows)
  if(row MATCHES "^#" OR row STREQUAL "")
    continue()
  endif()
  # Keep empty fields: a lone tab separates two of them.
  string(REPLACE "\t" ";" fields "${row}")
  list(LENGTH fields count)
  if(NOT count EQUAL 6)
    message(FATAL_ERROR "${MANIFEST}: expected 6 tab-separated fields in: ${row}")
  endif()
  list(GET fields 0 file)
  list(GET fields 1 id)
  list(GET fields 2 line1)
  list(GET fields 3 line2)
  list(GET fields 4 line3)
  list(GET fields 5 line4)
  execute_process(
    COMMAND "${VEXOBOOK}" add -q "${staging}/1209.vbd" "${samples}/${file}" --id "${id}"
            --line1 "${line1}" --line2 "${line2}" --line3 "${line3}" --line4 "${line4}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "vexobook add failed for ${file}")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUTPUT}")
file(RENAME "${staging}" "${OUTPUT}")
