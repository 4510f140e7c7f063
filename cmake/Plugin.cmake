# The plug-in: the VST3 and the standalone app, built on one shared-code library that holds
# every source of the program (tests, benchmarks and fuzz targets link it too).

juce_add_plugin(Ostrel
    PRODUCT_NAME "Ostrel"
    COMPANY_NAME "TREMWICK"
    VERSION 1.0.0
    PLUGIN_MANUFACTURER_CODE QMBR
    PLUGIN_CODE Qmbr
    FORMATS VST3 Standalone
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Sampler Generator
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Sources by folder, each searched recursively.
set(OSTREL_SOURCE_FOLDERS engine processor views release editor platform)
set(OSTREL_SOURCES "")
foreach(folder IN LISTS OSTREL_SOURCE_FOLDERS)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND OSTREL_SOURCES ${folder_sources})
endforeach()
target_sources(Ostrel PRIVATE ${OSTREL_SOURCES})
source_group(TREE ${CMAKE_CURRENT_SOURCE_DIR} FILES ${OSTREL_SOURCES})
ostrel_warnings(${OSTREL_SOURCES})
ostrel_precompile_headers(Ostrel)
target_include_directories(Ostrel PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The vector kernels of *Avx.cpp and *Avx2.cpp run only once the processor was checked
# (engine/audio/CpuFeatures.h). GCC and Clang build them function by function; MSVC, which cannot,
# builds these files whole for the extension (/arch:AVX brings no FMA and the AVX2 code is integer
# only, so no product is contracted).
# Windows aligns the stack to 16 bytes, and some MinGW GCC releases place 256-bit values there with
# aligned moves (GCC bug 54412; Debian's GCC 12 emits unaligned ones): the assembler (binutils 2.38
# or later) turns any aligned vector move of these files into an unaligned one.
set(OSTREL_AVX_SOURCES ${OSTREL_SOURCES})
list(FILTER OSTREL_AVX_SOURCES INCLUDE REGEX "Avx\\.cpp$")
set(OSTREL_AVX2_SOURCES ${OSTREL_SOURCES})
list(FILTER OSTREL_AVX2_SOURCES INCLUDE REGEX "Avx2\\.cpp$")
if(MSVC)
    set_property(SOURCE ${OSTREL_AVX_SOURCES} APPEND PROPERTY COMPILE_OPTIONS /arch:AVX)
    set_property(SOURCE ${OSTREL_AVX2_SOURCES} APPEND PROPERTY COMPILE_OPTIONS /arch:AVX2)
    # A precompiled header serves only sources built for the same instruction set.
    set_source_files_properties(${OSTREL_AVX_SOURCES} ${OSTREL_AVX2_SOURCES} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
elseif(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${OSTREL_AVX_SOURCES} ${OSTREL_AVX2_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -Wa,-muse-unaligned-vector-move)
endif()

file(GLOB OSTREL_RESOURCE_FILES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.png
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.svg)
if(OSTREL_RESOURCE_FILES)
    juce_add_binary_data(OstrelBinaryData SOURCES ${OSTREL_RESOURCE_FILES})
    set_target_properties(OstrelBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(Ostrel PRIVATE OstrelBinaryData)
endif()

# The stand-alone app is our own (editor/standalone/), built on the framework's window and holder.
if(TARGET Ostrel_Standalone)
    target_compile_definitions(Ostrel_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
endif()

target_compile_definitions(Ostrel
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=0)

target_link_libraries(Ostrel
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags)

if(OSTREL_SYSTEM_CODECS)
    target_compile_definitions(Ostrel PUBLIC JUCE_INCLUDE_FLAC_CODE=0 JUCE_INCLUDE_OGGVORBIS_CODE=0)
    target_link_libraries(Ostrel PRIVATE PkgConfig::OSTREL_CODECS)
else()
    target_compile_definitions(Ostrel PUBLIC JUCE_INCLUDE_FLAC_CODE=1 JUCE_INCLUDE_OGGVORBIS_CODE=1)
endif()

# Other executables built on the shared-code library borrow its include paths, definitions and
# options, so that the framework is compiled once.
function(ostrel_use_shared_code target)
    target_link_libraries(${target} PRIVATE Ostrel)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Ostrel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Ostrel,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:Ostrel,COMPILE_OPTIONS>)
endfunction()
