# What both mingw-w64 toolchain files share; DRAVIK_MINGW_TRIPLET names the target.
# Libraries and packages come from the mingw sysroot only: the build machine's are for Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${DRAVIK_MINGW_TRIPLET})

set(CMAKE_C_COMPILER ${DRAVIK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DRAVIK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DRAVIK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DRAVIK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that runs alone: no libstdc++, libgcc or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs of the build (tests, generators run by ctest) run through Wine on this machine.
find_program(DRAVIK_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(DRAVIK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DRAVIK_WINE})
endif()
