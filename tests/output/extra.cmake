# libtiff reads the written TIFF files back; it is a test-only dependency.
find_package(TIFF REQUIRED)
target_link_libraries(${target} PRIVATE TIFF::TIFF)
