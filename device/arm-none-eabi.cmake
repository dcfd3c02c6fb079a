# Toolchain for the handheld: Debian's arm-none-eabi GCC (package gcc-arm-none-eabi), Thumb code
# for the ARM926EJ-S (ARMv5TE) with interworking, since the firmware's entry addresses are Thumb
# addresses and its own handlers may be ARM code. Soft float; no C library.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
find_program(CMAKE_OBJCOPY arm-none-eabi-objcopy REQUIRED)
find_program(CMAKE_NM arm-none-eabi-nm REQUIRED)
find_program(VEXO_ARM_SIZE arm-none-eabi-size REQUIRED)

# The compiler cannot link a test program without the linker script, so probe with a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(vexo_arm_cpu_flags "-mcpu=arm926ej-s -mthumb -mthumb-interwork -mfloat-abi=soft")
set(CMAKE_C_FLAGS_INIT "${vexo_arm_cpu_flags}")
set(CMAKE_CXX_FLAGS_INIT "${vexo_arm_cpu_flags}")
set(CMAKE_ASM_FLAGS_INIT "${vexo_arm_cpu_flags}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
