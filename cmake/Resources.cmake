# The artwork generator. It draws the film strips and the scale ring with the framework's
# Graphics and writes them, with the two SVG logos, into resources/, where the binary-data
# glob picks them up. Regenerate after changing the generator with scripts/artwork.sh.
# It borrows the shared-code library for the framework, so JUCE is compiled once.
add_executable(ostrel_artwork
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/generator/Main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/generator/Artwork.cpp)
target_link_libraries(ostrel_artwork PRIVATE Ostrel)
target_include_directories(ostrel_artwork PRIVATE $<TARGET_PROPERTY:Ostrel,INCLUDE_DIRECTORIES>)
target_compile_definitions(ostrel_artwork PRIVATE $<TARGET_PROPERTY:Ostrel,COMPILE_DEFINITIONS>)
target_compile_options(ostrel_artwork PRIVATE $<TARGET_PROPERTY:Ostrel,COMPILE_OPTIONS>)

if(OSTREL_BUILD_TESTS)
    # The committed artwork is what the generator draws.
    add_test(NAME artwork_matches_generator
             COMMAND ostrel_artwork --check ${CMAKE_CURRENT_SOURCE_DIR}/resources)
    set_tests_properties(artwork_matches_generator PROPERTIES TIMEOUT 300)
endif()
