# Cross build for 64-bit Windows with Debian's MinGW-w64 (GCC, posix threads),
# as scripts/build-windows runs it:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#         -DTESSARINE_WINDOWS_DEPS="<prefix>;<prefix>..."
# TESSARINE_WINDOWS_DEPS names the prefixes of the libraries built for Windows
# (each with include/, lib/ and lib/pkgconfig/); zlib comes from the
# compiler's own folder (libz-mingw-w64-dev).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSARINE_MINGW_TARGET x86_64-w64-mingw32)
set(TESSARINE_MINGW_ROOT /usr/${TESSARINE_MINGW_TARGET})
# The posix thread model: std::thread and std::mutex as on Linux.
set(CMAKE_C_COMPILER ${TESSARINE_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARINE_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARINE_MINGW_TARGET}-windres)

set(TESSARINE_WINDOWS_DEPS "" CACHE STRING "Prefixes of the libraries built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARINE_WINDOWS_DEPS)

# Headers, libraries and packages only from the Windows folders; programs
# from the build machine.
set(CMAKE_FIND_ROOT_PATH ${TESSARINE_MINGW_ROOT} ${TESSARINE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the Windows libraries alone, never the build machine's,
# and answers with what linking them statically needs.
set(tessarine_pc_dirs "")
foreach(prefix IN LISTS TESSARINE_WINDOWS_DEPS)
  list(APPEND tessarine_pc_dirs "${prefix}/lib/pkgconfig")
endforeach()
list(APPEND tessarine_pc_dirs "${TESSARINE_MINGW_ROOT}/lib/pkgconfig")
string(REPLACE ";" ":" tessarine_pc_dirs "${tessarine_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${tessarine_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# One .exe that needs no DLL beside it: the GCC and C++ run-times and
# winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
