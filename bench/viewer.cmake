# folianta_viewer_bench: the document window on the 1000-page book: drawing a page turn, the
# window's peak memory while paging, and the first thumbnails of the thumbnail view.
add_executable(folianta_viewer_bench ${CMAKE_CURRENT_SOURCE_DIR}/ViewerBench.cpp)
target_link_libraries(folianta_viewer_bench PRIVATE folianta_benchbook folianta_app)
