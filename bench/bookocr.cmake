# book_ocr_bench: a book recognised in the background through the book run on the pool of warm
# workers, against Tesseract's command-line program reading its pages one after another.
add_executable(book_ocr_bench ${CMAKE_CURRENT_LIST_DIR}/BookOcrBench.cpp)
target_link_libraries(book_ocr_bench PRIVATE folianta_benchbook folianta_renderedbook folianta_booktext tocr tocr_sample Qt6::Gui)
