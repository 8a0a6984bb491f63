# Record layouts on a data module: 8 databases of 32767 rows exported and imported through the
# container and the record callbacks.
add_executable(bench_record_layouts ${CMAKE_CURRENT_LIST_DIR}/RecordLayoutsBench.cpp)
target_link_libraries(bench_record_layouts PRIVATE handheld_layouts benchmark::benchmark)
