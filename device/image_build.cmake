# Included by the top-level CMakeLists.txt: builds the device image (device/CMakeLists.txt) as a
# project of its own, since one CMake build has one compiler per language, whenever Debian's
# arm-none-eabi GCC is installed. The image lands in <build>/device/: vexobook.elf, vexobook.bin
# and vexobook.syms. The tests and benchmarks that run the image find it through
# VEXO_DEVICE_IMAGE and skip when it was not built.
include(${CMAKE_CURRENT_LIST_DIR}/load_address.cmake)

set(VEXO_DEVICE_IMAGE ${PROJECT_BINARY_DIR}/device/vexobook.bin)
find_program(VEXO_ARM_GCC arm-none-eabi-gcc)

if(VEXO_ARM_GCC)
  include(ExternalProject)
  ExternalProject_Add(vexobook_device
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/device/build
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/arm-none-eabi.cmake
      -DVEXO_IMAGE_DIR=${PROJECT_BINARY_DIR}/device
      -DVEXO_LOAD_ADDRESS=${VEXO_LOAD_ADDRESS}
      -DVEXO_WERROR=${VEXO_WERROR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${VEXO_DEVICE_IMAGE})
  foreach(user vexobook_tests vexobook_bench)
    if(TARGET ${user})
      add_dependencies(${user} vexobook_device)
    endif()
  endforeach()
else()
  message(STATUS "arm-none-eabi-gcc not found: the device image is not built "
                 "(scripts/install-deps installs gcc-arm-none-eabi)")
endif()

foreach(user vexobook_tests vexobook_bench)
  if(TARGET ${user})
    target_compile_definitions(${user} PRIVATE VEXO_DEVICE_IMAGE="${VEXO_DEVICE_IMAGE}")
  endif()
endforeach()
