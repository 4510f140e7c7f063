# Cross-compiles for Windows x64 with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix; the posix
# flavour, because the framework uses std::thread and std::mutex).
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH="<where JUCE 7.0.5 is installed>;<where libmpg123 for MinGW is installed>"
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(OSTREL_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Prefix of the MinGW-w64 tools")
set(CMAKE_C_COMPILER ${OSTREL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTREL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTREL_MINGW_PREFIX}-windres)

# Windows libraries come from the MinGW prefix and from the folders named in CMAKE_PREFIX_PATH
# (e.g. a libmpg123 built for MinGW), never from the build machine's own folders.
set(CMAKE_FIND_ROOT_PATH /usr/${OSTREL_MINGW_PREFIX} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The framework's CMake package and its juceaide run on the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config must not hand the build machine's libraries (their -I and -L folders) to a Windows
# build: it searches the MinGW prefix only, and what PKG_CONFIG_PATH and CMAKE_PREFIX_PATH name.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/${OSTREL_MINGW_PREFIX}/lib/pkgconfig:/usr/${OSTREL_MINGW_PREFIX}/share/pkgconfig")
