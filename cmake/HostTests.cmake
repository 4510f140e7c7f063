# Host tests: the built VST3 bundle loaded through JUCE's own VST3 hosting in-process, and, on
# Linux, inside a real DAW (Ardour).
if(NOT OSTREL_BUILD_TESTS)
    return()
endif()

# The hosting code goes into the shared-code library, which the host test then links: the
# framework is compiled once. The plug-in's VST3 wrapper uses the same SDK code in that case.
target_compile_definitions(Ostrel PUBLIC JUCE_PLUGINHOST_VST3=1)

file(GLOB OSTREL_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/*.cpp)
if(OSTREL_HOST_TESTS)
    # The window-manager atoms a bare X server lacks come from the unit tests' common helpers.
    add_executable(ostrel_host_tests ${OSTREL_HOST_TESTS} ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/common/WindowManagerAtoms.cpp)
    ostrel_warnings(${OSTREL_HOST_TESTS})
    ostrel_use_shared_code(ostrel_host_tests)
    target_link_libraries(ostrel_host_tests PRIVATE GTest::gtest)
    target_compile_definitions(ostrel_host_tests PRIVATE OSTREL_VST3_BUNDLE="$<TARGET_FILE_DIR:Ostrel_VST3>/../..")
    add_dependencies(ostrel_host_tests Ostrel_VST3)
    gtest_discover_tests(ostrel_host_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600 LABELS host)
endif()

# Writes the plug-in's state chunk holding a take, for the Ardour session to reopen.
file(GLOB OSTREL_HOST_TOOLS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/tools/*.cpp)
add_executable(ostrel_take_state ${OSTREL_HOST_TOOLS})
ostrel_warnings(${OSTREL_HOST_TOOLS})
ostrel_use_shared_code(ostrel_take_state)

if(OSTREL_LINUX)
    # Ardour scans the bundle, runs it on a track and rolls the transport, then reopens the session
    # with a take in the plug-in's state and exports it at two block sizes.
    add_test(NAME ardour_host
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/ardour_host_test.sh "$<TARGET_FILE_DIR:Ostrel_VST3>/../.."
                     $<TARGET_FILE:ostrel_take_state>)
    set_tests_properties(ardour_host PROPERTIES TIMEOUT 600 LABELS host)
endif()
