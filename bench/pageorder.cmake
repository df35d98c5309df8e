# folianta_page_order_bench: many kill trials of page appends and deletes (the test runs a few).
add_executable(folianta_page_order_bench ${CMAKE_CURRENT_SOURCE_DIR}/PageOrderBench.cpp)
target_link_libraries(folianta_page_order_bench PRIVATE folianta_benchbook folianta_imaging_model)
