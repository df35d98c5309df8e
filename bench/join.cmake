# folianta_join_bench: "&Bilder verketten" on folders of 100 and of 400 A4 300 dpi grey JPEG scans,
# through the document window, against ImageMagick's convert on the same folder.
add_executable(folianta_join_bench ${CMAKE_CURRENT_SOURCE_DIR}/JoinBench.cpp)
target_link_libraries(folianta_join_bench PRIVATE folianta_benchbook folianta_app)
