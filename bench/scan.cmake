# scan_bench: ten 300 dpi black-and-white pages of 200 x 200 mm from the feeder of SANE's test
# backend into a new book through the scanning control, against scanimage writing the same ten
# pages as TIFF; and the program's peak memory.
add_executable(scan_bench ${CMAKE_CURRENT_SOURCE_DIR}/ScanBench.cpp)
target_link_libraries(scan_bench PRIVATE folianta_scanning folianta_win Qt6::Widgets)
