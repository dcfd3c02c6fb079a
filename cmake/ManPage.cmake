cmake_policy(VERSION 3.25)
# Writes the man page of vexobook with help2man, from the program's own --help and --version,
# with a section that holds the help of every command. Run as:
#   cmake -DVEXOBOOK=... -DHELP2MAN=... -DOUTPUT=vexobook.1 -P ManPage.cmake

# Text as roff shows it unfilled: backslashes and minus signs escaped, and no line taken for a
# request.
function(roff_of text result)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

function(help_of command result)
  execute_process(COMMAND "${VEXOBOOK}" ${command} --help OUTPUT_VARIABLE help
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "vexobook ${command} --help failed")
  endif()
  set(${result} "${help}" PARENT_SCOPE)
endfunction()

help_of("" top)
if(NOT top MATCHES "\nCommands:\n(.*)\n\nOptions:")
  message(FATAL_ERROR "vexobook --help lists no commands")
endif()
string(REPLACE "\n" ";" rows "${CMAKE_MATCH_1}")

set(include "[COMMANDS]\n.PP\nWhat each command does, and its options, as its \\-\\-help tells it:\n")
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^  ([a-z]+) " OR CMAKE_MATCH_1 STREQUAL "help")
    continue()
  endif()
  set(command "${CMAKE_MATCH_1}")
  help_of("${command}" help)
  roff_of("${help}" help)
  string(APPEND include ".SS \"vexobook ${command}\"\n.nf\n${help}.fi\n")
endforeach()
string(APPEND include
  "[FILES]\n"
  ".TP\n.I $XDG_DATA_HOME/vexobook/sample\\-library\n"
  "The user's copy of the bundled sample library (under ~/.local/share without XDG_DATA_HOME),\n"
  "where the reader keeps its place in the sample books.\n")

set(include_file "${OUTPUT}.h2m")
file(WRITE "${include_file}" "${include}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 --locale=C.UTF-8
          "--name=the VexoBook e-book reader on a simulated handheld, and its book tool"
          "--include=${include_file}" "--output=${OUTPUT}.partial" "${VEXOBOOK}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
