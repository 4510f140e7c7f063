# MP3 sources are decoded by libmpg123 (gapless, exact length after a full scan), on every platform.
# Linux: pkg-config (Debian's libmpg123-dev). Elsewhere pkg-config when it finds the library, else
# a plain search (point CMAKE_PREFIX_PATH, or OSTREL_MPG123_INCLUDE_DIR and OSTREL_MPG123_LIBRARY,
# at an mpg123 build).
if(OSTREL_LINUX)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(OSTREL_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
else()
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
        pkg_check_modules(OSTREL_MPG123 QUIET IMPORTED_TARGET libmpg123)
    endif()
endif()

if(TARGET PkgConfig::OSTREL_MPG123)
    target_link_libraries(Ostrel PRIVATE PkgConfig::OSTREL_MPG123)
else()
    find_path(OSTREL_MPG123_INCLUDE_DIR mpg123.h)
    find_library(OSTREL_MPG123_LIBRARY NAMES mpg123 libmpg123 mpg123-0)
    if(NOT OSTREL_MPG123_INCLUDE_DIR OR NOT OSTREL_MPG123_LIBRARY)
        message(FATAL_ERROR "libmpg123 (MP3 decoding) was not found: install it (Debian: libmpg123-dev; "
                            "vcpkg: mpg123) and point CMAKE_PREFIX_PATH at it, or set OSTREL_MPG123_INCLUDE_DIR "
                            "and OSTREL_MPG123_LIBRARY")
    endif()
    target_include_directories(Ostrel SYSTEM PRIVATE ${OSTREL_MPG123_INCLUDE_DIR})
    target_link_libraries(Ostrel PRIVATE ${OSTREL_MPG123_LIBRARY})
endif()
