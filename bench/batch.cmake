# batch_bench: folianta-batch --recognise --pdf of a ten-page book of rendered German pages against
# ocrmypdf on the same pages (made into a PDF with tiff2pdf), and how well the PDF's text layer
# gives back the text kept in the book.
add_executable(batch_bench ${CMAKE_CURRENT_LIST_DIR}/BatchBench.cpp)
target_link_libraries(batch_bench PRIVATE folianta_benchbook folianta_renderedbook folianta_booktext tocr_sample Qt6::Gui)
add_dependencies(batch_bench folianta-batch)
