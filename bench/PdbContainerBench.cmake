# .pdb container alone, with trivial callbacks: records per second written and read.
add_executable(bench_pdb_container ${CMAKE_CURRENT_LIST_DIR}/PdbContainerBench.cpp)
target_link_libraries(bench_pdb_container PRIVATE handheld_pdb benchmark::benchmark_main)
