# Test, benchmark and fuzz targets. They link the plug-in's shared-code library and borrow its
# include paths and definitions, so JUCE is compiled once.

function(ostrel_use_shared_code target)
    target_link_libraries(${target} PRIVATE Ostrel)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Ostrel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Ostrel,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:Ostrel,COMPILE_OPTIONS>)
endfunction()

if(OSTREL_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)

    file(GLOB_RECURSE OSTREL_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/*.cpp)
    # The tests paint the screenshot states again to compare them with the committed pictures.
    add_executable(ostrel_tests ${OSTREL_UNIT_TESTS} ${CMAKE_CURRENT_SOURCE_DIR}/tools/screenshot/ScreenshotStates.cpp)
    ostrel_use_shared_code(ostrel_tests)
    target_link_libraries(ostrel_tests PRIVATE GTest::gtest GTest::gmock)
    target_compile_definitions(ostrel_tests PRIVATE
        OSTREL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        OSTREL_SCREENSHOT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/docs/screenshots")
    gtest_discover_tests(ostrel_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)

    # An independent reader (mido) checks the groove MIDI files that the unit tests write. The
    # system's interpreter, where Debian's python3-mido lives, before any other on the path.
    find_program(OSTREL_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(NOT OSTREL_SYSTEM_PYTHON)
        find_program(OSTREL_SYSTEM_PYTHON python3)
    endif()
    if(OSTREL_SYSTEM_PYTHON)
        add_test(NAME groove_midi_reader
                 COMMAND ${OSTREL_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/editor/groove_midi_reader.py
                         $<TARGET_FILE:ostrel_tests>)
        set_tests_properties(groove_midi_reader PROPERTIES TIMEOUT 300)
    endif()

    # In-process host: loads the built VST3 bundle through JUCE's own VST3 hosting.
    file(GLOB OSTREL_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/*.cpp)
    if(OSTREL_HOST_TESTS)
        add_executable(ostrel_host_tests ${OSTREL_HOST_TESTS} ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/common/WindowManagerAtoms.cpp)
        target_link_libraries(ostrel_host_tests PRIVATE
            juce::juce_audio_processors juce::juce_audio_formats
            juce::juce_recommended_config_flags juce::pkgconfig_JUCE_IMG_LINUX_DEPS GTest::gtest)
        target_include_directories(ostrel_host_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
        target_compile_definitions(ostrel_host_tests PRIVATE
            JUCE_PLUGINHOST_VST3=1 JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0 JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0
            JUCE_STANDALONE_APPLICATION=1 JUCE_MODAL_LOOPS_PERMITTED=0
            OSTREL_VST3_BUNDLE="$<TARGET_FILE_DIR:Ostrel_VST3>/../..")
        add_dependencies(ostrel_host_tests Ostrel_VST3)
        gtest_discover_tests(ostrel_host_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600 LABELS host)
    endif()

    # Renders the window in a named state into a PNG (scripts/screenshots.sh).
    add_executable(ostrel_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/tools/screenshot/ScreenshotMain.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/tools/screenshot/ScreenshotStates.cpp)
    ostrel_use_shared_code(ostrel_screenshot)

    # A real DAW: Ardour scans the bundle, runs it on a track and rolls the transport.
    add_test(NAME ardour_host
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/ardour_host_test.sh "$<TARGET_FILE_DIR:Ostrel_VST3>/../..")
    set_tests_properties(ardour_host PROPERTIES TIMEOUT 600 LABELS host)
endif()

if(OSTREL_BUILD_BENCH)
    find_package(benchmark REQUIRED)
    pkg_check_modules(OSTREL_BENCH_REFS REQUIRED IMPORTED_TARGET soxr aubio)
    file(GLOB OSTREL_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
    add_executable(ostrel_bench ${OSTREL_BENCH_SOURCES})
    ostrel_use_shared_code(ostrel_bench)
    target_link_libraries(ostrel_bench PRIVATE benchmark::benchmark PkgConfig::OSTREL_BENCH_REFS)
endif()

if(OSTREL_BUILD_FUZZ)
    file(GLOB OSTREL_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
    foreach(src ${OSTREL_FUZZ_SOURCES})
        get_filename_component(name ${src} NAME_WE)
        add_executable(fuzz_${name} ${src})
        ostrel_use_shared_code(fuzz_${name})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()
