# The hardening of the program, its tests and tools, and of the libraries
# scripts/build-windows builds for Windows: what Debian's own packages are
# built with (dpkg-buildflags with hardening=+all).
#
#   - the stack protector on every function with an array or an address
#     taken (a smashed stack ends the program instead of running on);
#   - _FORTIFY_SOURCE=2: the C library's copies and formats checked against
#     the sizes the compiler knows, in optimised builds alone (it needs the
#     optimiser's sizes, and the sanitizers check the same more closely);
#   - format strings that are not literals refused where they could be
#     exploited;
#   - on Linux, a position-independent executable (its places chosen anew at
#     each start) and full RELRO: every relocation done at start
#     (BIND_NOW), then the tables made read-only.
#
# Windows' programs are relocatable already (the linker marks them for ASLR
# and DEP); MinGW's stack protector and fortified functions come from GCC's
# libssp, linked in as -fstack-protector-strong on the link line asks.
#
# tests/program/check_hardening.py checks the program (ctest, and
# scripts/test-package the packaged one); scripts/build-windows checks the
# Windows program and its libraries the same way.
#
# `cmake -P cmake/hardening.cmake` prints the compile flags of an optimised
# library's build, one line, for scripts/build-windows.
set(TESSARINE_HARDENING_FLAGS -fstack-protector-strong -Wformat -Werror=format-security)
set(TESSARINE_FORTIFY_FLAGS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
set(TESSARINE_RELRO_LINK_FLAGS -Wl,-z,relro -Wl,-z,now)

if(CMAKE_SCRIPT_MODE_FILE)
  list(JOIN TESSARINE_HARDENING_FLAGS " " flags)
  list(JOIN TESSARINE_FORTIFY_FLAGS " " fortify)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${flags} ${fortify}")
  return()
endif()

# The page's WebAssembly has none of these: its memory is the browser's to guard.
set(TESSARINE_HARDENED OFF)
set(TESSARINE_FORTIFIED OFF)
if(NOT EMSCRIPTEN)
  set(TESSARINE_HARDENED ON)
  add_compile_options(${TESSARINE_HARDENING_FLAGS})
  # The stack protector's run-time (libssp for MinGW) is linked as the flag asks.
  add_link_options(-fstack-protector-strong)
  # Not with the sanitizers (the sanitize and fuzz presets), which replace
  # the C library's functions with checked ones of their own.
  if(NOT TESSARINE_SANITIZE AND NOT TESSARINE_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(TESSARINE_FORTIFIED ON)
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${TESSARINE_FORTIFY_FLAGS}>")
  endif()
  if(NOT WIN32)
    # Position-independent code in everything linked into a program (a
    # loadable module is made position-independent already), and the
    # programs themselves linked as such.
    set(tessarine_shared "$<IN_LIST:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY;MODULE_LIBRARY>")
    add_compile_options("$<$<NOT:${tessarine_shared}>:-fPIE>")
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>" ${TESSARINE_RELRO_LINK_FLAGS})
  endif()
endif()
