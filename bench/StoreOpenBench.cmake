add_executable(bench_store_open ${CMAKE_CURRENT_LIST_DIR}/StoreOpenBench.cpp)
target_link_libraries(bench_store_open PRIVATE store benchmark::benchmark)
