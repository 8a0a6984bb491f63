# What the stock history adds to an import of a full store (8 x 65535 rows).
add_executable(bench_stock_history ${CMAKE_CURRENT_LIST_DIR}/StockHistoryBench.cpp)
target_link_libraries(bench_stock_history PRIVATE convert history benchmark::benchmark)
target_compile_definitions(bench_stock_history PRIVATE DESKSUNDUK_MAKE_FIXTURE="$<TARGET_FILE:make_fixture>")
add_dependencies(bench_stock_history make_fixture)
set_target_properties(bench_stock_history PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
