# VEXO_LOAD_ADDRESS: where the firmware loads the device image, and so where it is linked to run
# (4 KiB aligned). The default is kDefaultLoadAddress in device/loader_header.h, which the runner
# also assumes when the image comes without its symbol file.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/loader_header.h vexo_default_load_line
     REGEX "kDefaultLoadAddress = 0x[0-9A-Fa-f]+")
string(REGEX MATCH "0x[0-9A-Fa-f]+" vexo_default_load_address "${vexo_default_load_line}")
set(VEXO_LOAD_ADDRESS ${vexo_default_load_address} CACHE STRING
    "Address the device image is loaded at and linked for (4 KiB aligned)")
if(NOT VEXO_LOAD_ADDRESS MATCHES "^0x[0-9A-Fa-f]+$")
  message(FATAL_ERROR "VEXO_LOAD_ADDRESS must be a hexadecimal address such as 0x00200000")
endif()
