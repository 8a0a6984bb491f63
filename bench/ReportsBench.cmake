# The six reports on stores of 8 x 65535 rows made by make_fixture and an import, in both builds:
# the sums alone, their CSV, and the reports window showing them (chart and table).
add_executable(bench_reports ${CMAKE_CURRENT_LIST_DIR}/ReportsBench.cpp)
target_link_libraries(bench_reports PRIVATE ui_reports reports convert benchmark::benchmark_main)
target_compile_definitions(bench_reports PRIVATE DESKSUNDUK_MAKE_FIXTURE="$<TARGET_FILE:make_fixture>")
add_dependencies(bench_reports make_fixture)
