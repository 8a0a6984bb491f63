# The copy an import or a clearing takes first, beside the import of a full store (8 x 65535 rows).
add_executable(bench_backup ${CMAKE_CURRENT_LIST_DIR}/BackupBench.cpp)
target_link_libraries(bench_backup PRIVATE convert benchmark::benchmark)
target_compile_definitions(bench_backup PRIVATE DESKSUNDUK_MAKE_FIXTURE="$<TARGET_FILE:make_fixture>")
add_dependencies(bench_backup make_fixture)
set_target_properties(bench_backup PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
