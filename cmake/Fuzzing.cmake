# libFuzzer targets, one per fuzz/*.cpp (their sanitizer flags are set with the other flags).
if(NOT OSTREL_BUILD_FUZZ)
    return()
endif()

file(GLOB OSTREL_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
ostrel_warnings(${OSTREL_FUZZ_SOURCES})
# ostrel_fuzz builds them all.
add_custom_target(ostrel_fuzz)
foreach(src IN LISTS OSTREL_FUZZ_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    add_executable(fuzz_${name} ${src})
    ostrel_use_shared_code(fuzz_${name})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(ostrel_fuzz fuzz_${name})
endforeach()
