# The language, the compiler flags every target shares, and JUCE itself.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

find_program(OSTREL_CCACHE ccache)
if(OSTREL_CCACHE)
    # ccache caches compilations with precompiled headers only when told to overlook these.
    set(OSTREL_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${OSTREL_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${OSTREL_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${OSTREL_LAUNCHER})
endif()

# A seed must make the same take on every build: no contraction, no fast-math.
if(MSVC)
    add_compile_options(/fp:precise)
else()
    add_compile_options(-ffp-contract=off -fno-fast-math)
endif()

# A MinGW build carries its compiler runtime (libgcc, libstdc++, winpthread) inside the plug-in and
# the app, so that a host loads the bundle with nothing beside it.
if(MINGW)
    add_link_options(-static-libgcc -static-libstdc++ -static)
endif()

# A fuzzing build instruments every target for libFuzzer, the framework's code included, on top of
# the address and undefined-behaviour checks; its unit tests run under the same checks.
if(OSTREL_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "OSTREL_BUILD_FUZZ needs clang (libFuzzer)")
    endif()
    if(NOT OSTREL_SANITIZE)
        set(OSTREL_SANITIZE address,undefined)
    elseif(NOT OSTREL_SANITIZE MATCHES "address")
        message(FATAL_ERROR "OSTREL_BUILD_FUZZ needs the address sanitizer, not OSTREL_SANITIZE=${OSTREL_SANITIZE}")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(OSTREL_SANITIZE)
    if(MSVC)
        message(FATAL_ERROR "OSTREL_SANITIZE needs GCC or Clang")
    endif()
    add_compile_options(-fsanitize=${OSTREL_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${OSTREL_SANITIZE})
    if(OSTREL_SANITIZE MATCHES "undefined")
        # Undefined behaviour stops the run. The framework's own code is left out where the
        # compiler can (it copies empty blocks with memcpy (nullptr, nullptr, 0)); ours is checked.
        add_compile_options(-fno-sanitize-recover=undefined)
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            add_compile_options(-fsanitize-ignorelist=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/ubsan-ignore.txt)
        endif()
    endif()
endif()

# The framework's 7.0.5 release exactly: the state stream, the plug-in's behaviour in hosts and every
# result the tests pin down were made with it.
set(OSTREL_JUCE_VERSION 7.0.5)
find_package(JUCE ${OSTREL_JUCE_VERSION} EXACT CONFIG)
if(NOT JUCE_FOUND)
    if(JUCE_CONSIDERED_VERSIONS)
        set(found "found ${JUCE_CONSIDERED_VERSIONS} (${JUCE_CONSIDERED_CONFIGS})")
    else()
        set(found "found none")
    endif()
    message(FATAL_ERROR "Ostrel needs JUCE ${OSTREL_JUCE_VERSION} exactly, ${found}. Install that release (on "
                        "Debian 12: juce-modules-source; for Windows the framework's own release, see the README's "
                        "\"Building on Windows\") and point CMAKE_PREFIX_PATH or JUCE_DIR at it.")
endif()

if(OSTREL_SYSTEM_CODECS)
    # Debian's JUCE comes without its bundled FLAC and Ogg Vorbis sources.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(OSTREL_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
endif()

# JUCE's recommended warnings, for our own sources only: the framework's module sources compiled
# into the same targets keep their own settings.
get_target_property(OSTREL_WARNING_FLAGS juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
if(NOT OSTREL_WARNING_FLAGS)
    set(OSTREL_WARNING_FLAGS "")
endif()

# JUCE 7.0.5's ListenerList keeps the address of its stack iterator in the list while it calls the
# listeners; GCC 12 reports that as a dangling pointer wherever the call is inlined into our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND OSTREL_WARNING_FLAGS -Wno-dangling-pointer)
endif()

# The framework's headers count as system headers there, so that what is reported is our code.
if(NOT MSVC)
    get_target_property(OSTREL_JUCE_MODULE_ROOTS juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS OSTREL_JUCE_MODULE_ROOTS)
        list(APPEND OSTREL_WARNING_FLAGS "-isystem${dir}")
    endforeach()
endif()

function(ostrel_warnings)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${OSTREL_WARNING_FLAGS})
endfunction()

# The framework's headers, parsed once per target instead of once per source. A precompiled header
# is made with the target's options, so our sources' flags go on the whole target (the framework's
# module sources in it report nothing, their headers being system headers); those module sources
# set their options before they include the framework's headers, so they go without.
file(GLOB OSTREL_JUCE_MODULE_SOURCES ${JUCE_MODULES_DIR}/*/*.cpp)
set_source_files_properties(${OSTREL_JUCE_MODULE_SOURCES} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
function(ostrel_precompile_headers target)
    if(OSTREL_PRECOMPILE_HEADERS)
        target_compile_options(${target} PRIVATE ${OSTREL_WARNING_FLAGS})
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            # No time stamps in it, so that ccache can tell a header it made before.
            target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
        endif()
        target_precompile_headers(${target} PRIVATE
            <juce_audio_processors/juce_audio_processors.h> <juce_audio_formats/juce_audio_formats.h> ${ARGN})
    endif()
endfunction()
