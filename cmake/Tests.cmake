# Unit tests: every tests/unit/**/*.cpp in one GoogleTest program.
if(NOT OSTREL_BUILD_TESTS)
    return()
endif()
if(NOT OSTREL_LINUX)
    message(FATAL_ERROR "The unit and host tests build on Linux only (they count allocations through glibc and "
                        "use POSIX files and processes): configure with -DOSTREL_BUILD_TESTS=OFF")
endif()

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB_RECURSE OSTREL_UNIT_TESTS CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/*.h)
# The tests paint the screenshot states again to compare them with the committed pictures.
set(OSTREL_SCREENSHOT_STATES ${CMAKE_CURRENT_SOURCE_DIR}/tools/screenshot/ScreenshotStates.cpp)
add_executable(ostrel_tests ${OSTREL_UNIT_TESTS} ${OSTREL_SCREENSHOT_STATES})
source_group(TREE ${CMAKE_CURRENT_SOURCE_DIR} FILES ${OSTREL_UNIT_TESTS})
ostrel_warnings(${OSTREL_UNIT_TESTS})
ostrel_use_shared_code(ostrel_tests)
ostrel_precompile_headers(ostrel_tests <gtest/gtest.h>)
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

# The app starter of scripts/run.sh, with and without a display.
add_test(NAME start_app_script
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/start_app_test.sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/start-app.sh)
set_tests_properties(start_app_script PROPERTIES TIMEOUT 120)

# The standalone app, ended by SIGINT, SIGTERM or its terminal closing (SIGHUP), keeps its session
# in its settings file.
if(OSTREL_SYSTEM_PYTHON AND TARGET Ostrel_Standalone)
    add_test(NAME standalone_session_on_signals
             COMMAND ${OSTREL_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/standalone_session_test.py
                     $<TARGET_FILE:Ostrel_Standalone> $<TARGET_FILE:ostrel_take_state>
                     ${CMAKE_CURRENT_SOURCE_DIR}/scripts/start-app.sh)
    set_tests_properties(standalone_session_on_signals PROPERTIES TIMEOUT 300)
endif()

# Renders the window in a named state into a PNG (scripts/screenshots.sh).
file(GLOB OSTREL_SCREENSHOT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/screenshot/*.cpp)
add_executable(ostrel_screenshot ${OSTREL_SCREENSHOT_SOURCES})
ostrel_warnings(${OSTREL_SCREENSHOT_SOURCES})
ostrel_use_shared_code(ostrel_screenshot)
