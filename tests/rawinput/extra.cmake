# The decoder tests also decode the tools' built-in chart.
if(TARGET orviktools)
  target_link_libraries(${target} PRIVATE orviktools)
endif()
