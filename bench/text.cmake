# text_bench: the recognised text of every page of the 1000-page book: what it adds to the
# book's size, loading it from the book, and searching it.
add_executable(text_bench ${CMAKE_CURRENT_SOURCE_DIR}/TextBench.cpp)
target_link_libraries(text_bench PRIVATE folianta_benchbook folianta_booktext)
