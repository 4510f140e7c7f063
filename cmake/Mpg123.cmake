# MP3 sources are decoded by libmpg123 (gapless, exact length after a full scan), on every platform.
# Linux: pkg-config (Debian's libmpg123-dev). Elsewhere a plain search, with pkg-config's folders as
# hints when it knows the library (point CMAKE_PREFIX_PATH, or OSTREL_MPG123_INCLUDE_DIR and
# OSTREL_MPG123_LIBRARY, at an mpg123 build).
if(OSTREL_LINUX)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(OSTREL_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
    target_link_libraries(Ostrel PRIVATE PkgConfig::OSTREL_MPG123)
    return()
endif()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(OSTREL_MPG123_PC QUIET libmpg123)
endif()

# Hosts load a Windows plug-in without searching its bundle for DLLs: the static library comes
# first where both are installed (MinGW's libmpg123.a beside the DLL's libmpg123.dll.a).
set(OSTREL_MPG123_NAMES mpg123 libmpg123 mpg123-0)
if(MINGW)
    list(PREPEND OSTREL_MPG123_NAMES libmpg123.a)
endif()
find_path(OSTREL_MPG123_INCLUDE_DIR mpg123.h HINTS ${OSTREL_MPG123_PC_INCLUDE_DIRS})
find_library(OSTREL_MPG123_LIBRARY NAMES ${OSTREL_MPG123_NAMES} HINTS ${OSTREL_MPG123_PC_LIBRARY_DIRS})
if(NOT OSTREL_MPG123_INCLUDE_DIR OR NOT OSTREL_MPG123_LIBRARY)
    message(FATAL_ERROR "libmpg123 (MP3 decoding) was not found: install it (see the README's \"Building on "
                        "Windows\") and point CMAKE_PREFIX_PATH at it, or set OSTREL_MPG123_INCLUDE_DIR and "
                        "OSTREL_MPG123_LIBRARY")
endif()
if(MINGW AND OSTREL_MPG123_LIBRARY MATCHES "\\.dll\\.a$")
    message(WARNING "${OSTREL_MPG123_LIBRARY} is the import library of a DLL: the plug-in then needs libmpg123's "
                    "DLL where the host finds it. Install the static libmpg123.a for a bundle that needs nothing else.")
endif()
target_include_directories(Ostrel SYSTEM PRIVATE ${OSTREL_MPG123_INCLUDE_DIR})
target_link_libraries(Ostrel PRIVATE ${OSTREL_MPG123_LIBRARY})
# A static libmpg123 opens files through PathCombineW on Windows.
if(WIN32)
    target_link_libraries(Ostrel PRIVATE shlwapi)
endif()
