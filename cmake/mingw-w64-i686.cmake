# Cross-compiling Dravik's core and dravik-cli for 32-bit Windows, the programs' first target,
# with Debian's mingw-w64 (g++-mingw-w64-i686-posix).
set(DRAVIK_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
