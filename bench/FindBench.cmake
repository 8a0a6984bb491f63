# The find bar's search on stores of 65535 rows per table, in both builds: the last match of all
# eight tables, a text found nowhere, a number, and the list of a common text.
add_executable(bench_find ${CMAKE_CURRENT_LIST_DIR}/FindBench.cpp)
target_link_libraries(bench_find PRIVATE find benchmark::benchmark_main)
set_target_properties(bench_find PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
