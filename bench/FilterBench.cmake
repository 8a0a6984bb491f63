# The browsing filters on stores of 32767 rows per table, in both builds: each filter with the
# first screen of rows and lookups, and the window's panels painted.
add_executable(bench_filter ${CMAKE_CURRENT_LIST_DIR}/FilterBench.cpp)
target_link_libraries(bench_filter PRIVATE ui_form benchmark::benchmark_main)
