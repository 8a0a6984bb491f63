# The main window on a store of 32767 rows per table: showing the products tab, scrolling its
# grid to the end, moving the current row.
add_executable(bench_window ${CMAKE_CURRENT_LIST_DIR}/WindowBench.cpp)
target_link_libraries(bench_window PRIVATE ui_form ui_test_fixture benchmark::benchmark_main)
