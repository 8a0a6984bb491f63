# What remembering the last exchange costs an import and an export of a full store (8 x 65535
# rows), and the import's dry run beside the import itself.
add_executable(bench_exchange ${CMAKE_CURRENT_LIST_DIR}/ExchangeBench.cpp)
target_link_libraries(bench_exchange PRIVATE convert exchange benchmark::benchmark)
target_compile_definitions(bench_exchange PRIVATE DESKSUNDUK_MAKE_FIXTURE="$<TARGET_FILE:make_fixture>")
add_dependencies(bench_exchange make_fixture)
set_target_properties(bench_exchange PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
