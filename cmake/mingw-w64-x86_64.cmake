# Cross-compiles the Windows program on Debian with MinGW-w64 (package
# g++-mingw-w64-x86-64-posix). The executable is linked statically, so it needs
# no DLL beyond those of Windows itself; the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SONIVAR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SONIVAR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SONIVAR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${SONIVAR_MINGW}-windres)

# Libraries and packages come from the MinGW tree (and from prefixes given in
# CMAKE_PREFIX_PATH, such as GoogleTest built for MinGW); programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SONIVAR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The C++ runtime, libgcc and winpthread go into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test executables (and GoogleTest's test discovery) run under Wine.
find_program(SONIVAR_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(SONIVAR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SONIVAR_WINE})
endif()
