# Run after the image is linked: checks that it is self-contained, writes the raw image and the
# symbol file, and prints the size report. Any failure removes the outputs, so a broken image is
# never left behind looking built.
#   cmake -DELF=... -DINPUTS=<objects and archives linked> -DBIN=... -DSYMS=... -DOBJCOPY=...
#         -DNM=... -DSIZE=... -DFIRMWARE_LAYOUT_HEADER=... -DREADER_APP_HEADER=...
#         -P finish_image.cmake

function(fail message)
  file(REMOVE ${ELF} ${BIN} ${SYMS})
  message(FATAL_ERROR "vexobook image: ${message}")
endfunction()

function(run output_variable)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${ARGN} failed: ${errors}")
  endif()
  set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

# Weak references link without complaint: the linker turns calls of an undefined one into no-ops
# and drops the symbol, so look for them in what went into the link.
run(undefined ${NM} --undefined-only ${ELF})
if(NOT undefined STREQUAL "")
  fail("undefined symbols:\n${undefined}")
endif()
run(symbols ${NM} ${ELF})
string(REPLACE "," ";" INPUTS "${INPUTS}")
run(input_undefined ${NM} --undefined-only ${INPUTS})
string(REGEX MATCHALL " [wv] [^\n]+" weak_references "${input_undefined}")
foreach(reference IN LISTS weak_references)
  string(REGEX REPLACE "^ [wv] " "" name "${reference}")
  string(FIND "${symbols}" " ${name}\n" position)
  if(position EQUAL -1)
    fail("weak reference to ${name}, which nothing defines")
  endif()
endforeach()

# The image carries no C or C++ runtime: no heap, no exceptions or unwinding, no stdio, no exit.
set(runtime_pattern
    "[ \n](_?malloc|_?free|calloc|realloc|_sbrk|abort|exit|_exit|atexit|__aeabi_atexit|__cxa_[a-z_]+|__gxx_personality_v0|_Unwind_[A-Za-z_]+|__aeabi_unwind_cpp_pr[0-9]|__gnu_unwind_[a-z_]+|_Znw[jm]|_Zna[jm]|_ZdlPv[a-zA-Z_]*|_ZdaPv[a-zA-Z_]*|printf|puts|putchar|fputs|fwrite|_impure_ptr|__errno)\n")
string(REGEX MATCHALL "${runtime_pattern}" runtime "${symbols}")
if(runtime)
  string(REPLACE "\n" " " runtime "${runtime}")
  fail("the C or C++ runtime was linked in:${runtime}")
endif()

function(symbol_value name output_variable)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${name}\n" found "${symbols}")
  if(NOT found)
    fail("the linker script's symbol ${name} is missing")
  endif()
  math(EXPR value "0x${CMAKE_MATCH_1}")
  set(${output_variable} ${value} PARENT_SCOPE)
endfunction()
symbol_value(__vexobook_image_start image_start)
symbol_value(__vexobook_image_end image_end)
symbol_value(__vexobook_entry entry)
symbol_value(__vexobook_code_end code_end)
symbol_value(__vexobook_ram_start ram_start)
symbol_value(__vexobook_ram_end ram_end)
symbol_value(__vexobook_state_start state_start)
symbol_value(__vexobook_state_end state_end)

run(ignored ${OBJCOPY} -O binary ${ELF} ${BIN})
file(SIZE ${BIN} image_size)
math(EXPR expected_size "${image_end} - ${image_start}")
if(NOT image_size EQUAL expected_size)
  fail("the raw image has ${image_size} bytes, the linked image ${expected_size}: some RAM is not stored in it")
endif()

run(demangled ${NM} --demangle --print-size --numeric-sort ${ELF})
file(WRITE ${SYMS} "${demangled}")

run(sections ${SIZE} -A ${ELF})
string(REGEX MATCH "\\.rodata +([0-9]+)" ignored "${sections}")
set(rodata_size ${CMAKE_MATCH_1})
if(rodata_size STREQUAL "")
  set(rodata_size 0)
endif()

# The two blocks the applet takes from the firmware's heap at launch.
file(STRINGS ${FIRMWARE_LAYOUT_HEADER} app_line REGEX "kReaderAppSize = [0-9]+")
file(STRINGS ${READER_APP_HEADER} tables_line REGEX "kHandlerBlockSize = [0-9]+")
string(REGEX REPLACE ".*= ([0-9]+).*" "\\1" app_size "${app_line}")
string(REGEX REPLACE ".*= ([0-9]+).*" "\\1" tables_size "${tables_line}")

math(EXPR code_size "${code_end} - ${entry}")
math(EXPR header_size "${entry} - ${image_start}")
math(EXPR ram_size "${ram_end} - ${ram_start}")
math(EXPR state_size "${state_end} - ${state_start}")
math(EXPR heap_size "${app_size} + ${tables_size}")

# The handheld gives an applet this much RAM beside its heap blocks.
set(ram_budget 11000)
if(ram_size GREATER ram_budget)
  fail("static RAM of ${ram_size} bytes is over the budget of ${ram_budget}")
endif()
math(EXPR load_address "${image_start}" OUTPUT_FORMAT HEXADECIMAL)
string(SUBSTRING "${load_address}" 2 -1 load_digits)
string(LENGTH "${load_digits}" digit_count)
while(digit_count LESS 8)
  string(PREPEND load_digits 0)
  math(EXPR digit_count "${digit_count} + 1")
endwhile()
string(TOUPPER "${load_digits}" load_digits)
set(load_address "0x${load_digits}")

get_filename_component(bin_name ${BIN} NAME)
message(STATUS "${bin_name}: ${image_size} bytes, loaded at ${load_address}
     loader header   ${header_size}
     code            ${code_size}
     read-only data  ${rodata_size}
     static RAM      ${ram_size} (applet state ${state_size}), stored in the image
     heap at launch  ${heap_size} (ReaderApp ${app_size} + dispatch tables ${tables_size})")
