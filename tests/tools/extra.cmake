# The tools' logic lives in orviktools.
target_link_libraries(${target} PRIVATE orviktools)
# The batch test starts the tool itself as its worker processes.
target_compile_definitions(${target} PRIVATE ORVIK_DEVELOP_EXE="$<TARGET_FILE:orvik-develop>")
add_dependencies(${target} orvik-develop)
