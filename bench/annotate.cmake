# folianta_annotate_bench: turning and inverting every page of the 1000-page book against tiffcp of
# it, and drawing a page with 200 annotations against drawing it without.
add_executable(folianta_annotate_bench ${CMAKE_CURRENT_SOURCE_DIR}/AnnotateBench.cpp)
target_link_libraries(folianta_annotate_bench PRIVATE folianta_benchbook folianta_app)
