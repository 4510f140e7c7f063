# Benchmarks (Google Benchmark), side by side with their reference libraries libsoxr and aubio.
if(NOT OSTREL_BUILD_BENCH)
    return()
endif()
if(NOT OSTREL_LINUX)
    message(FATAL_ERROR "The benchmarks take their reference libraries from pkg-config on Linux")
endif()

find_package(benchmark REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSTREL_BENCH_REFS REQUIRED IMPORTED_TARGET soxr aubio)
file(GLOB OSTREL_BENCH_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.h)
add_executable(ostrel_bench ${OSTREL_BENCH_SOURCES})
ostrel_warnings(${OSTREL_BENCH_SOURCES})
ostrel_use_shared_code(ostrel_bench)
target_link_libraries(ostrel_bench PRIVATE benchmark::benchmark PkgConfig::OSTREL_BENCH_REFS)
