# gcov's counters in every object of the build, for scripts/coverage (the coverage preset). The
# counters are updated atomically: the terminal's busy notice runs on a thread of its own.
if(VEXO_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "VEXO_COVERAGE needs g++, whose gcov gcovr reads")
  endif()
  add_compile_options(--coverage -fprofile-update=atomic)
  add_link_options(--coverage)
endif()
