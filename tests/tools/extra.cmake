# The tools' logic lives in orviktools.
target_link_libraries(${target} PRIVATE orviktools)
