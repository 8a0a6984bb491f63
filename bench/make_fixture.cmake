# Fixture of the converter benchmark (bench/convert_bench.sh): eight .pdb files and the same rows as CSV.
add_executable(make_fixture ${CMAKE_CURRENT_LIST_DIR}/make_fixture.cpp)
target_link_libraries(make_fixture PRIVATE sheets handheld_layouts)
set_target_properties(make_fixture PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
