# The tools' logic lives in orviktools.
target_link_libraries(${target} PRIVATE orviktools)
# Some tests run the programs themselves: signals, limits, another user.
add_dependencies(${target} orvik-develop orvik-mkraw)
target_compile_definitions(${target} PRIVATE ORVIK_DEVELOP_BINARY="$<TARGET_FILE:orvik-develop>"
                                             ORVIK_MKRAW_BINARY="$<TARGET_FILE:orvik-mkraw>")
