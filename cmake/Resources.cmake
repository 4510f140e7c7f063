# The artwork generator. It draws the film strips and the scale ring with the framework's
# Graphics and writes them, with the two SVG logos, into resources/, where the binary-data
# glob picks them up. Regenerate after changing the generator with scripts/artwork.sh.
# It borrows the shared-code library for the framework, so JUCE is compiled once.
file(GLOB OSTREL_ARTWORK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/generator/*.cpp)
add_executable(ostrel_artwork ${OSTREL_ARTWORK_SOURCES})
ostrel_warnings(${OSTREL_ARTWORK_SOURCES})
ostrel_use_shared_code(ostrel_artwork)

if(OSTREL_BUILD_TESTS)
    # The committed artwork is what the generator draws.
    add_test(NAME artwork_matches_generator
             COMMAND ostrel_artwork --check ${CMAKE_CURRENT_SOURCE_DIR}/resources)
    set_tests_properties(artwork_matches_generator PROPERTIES TIMEOUT 300)
endif()
