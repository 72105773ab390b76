# Cross toolchain: 64-bit Windows programs with MinGW-w64 (win32 thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GK_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${GK_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${GK_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${GK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test binaries run under Wine (through a script that keeps Wine's lingering
# helpers away from ctest's output pipe).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
# Link zlib statically.
set(ZLIB_USE_STATIC_LIBS ON)
