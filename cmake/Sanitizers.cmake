# AddressSanitizer + UndefinedBehaviorSanitizer for the whole build, so that the applet, the
# simulator and the tests are checked together.
if(VEXO_SANITIZE)
  set(vexo_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Applet state lives in its own section; GCC instruments such globals only when asked.
    list(APPEND vexo_sanitize_flags -fsanitize-sections=vexobook_state)
  endif()
  add_compile_options(${vexo_sanitize_flags})
  add_link_options(-fsanitize=address,undefined)
endif()
