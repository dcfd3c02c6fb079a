# libFuzzer: every object gets coverage instrumentation, so the fuzzers see inside the applet and
# the simulator; only the fuzz targets link libFuzzer's own main (fuzz/CMakeLists.txt).
if(VEXO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VEXO_FUZZ needs clang++ (the fuzz preset sets it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
