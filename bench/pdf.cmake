# pdf_bench: the 1000-page group 4 book exported into a PDF (pictures only) against tiff2pdf of it,
# by the clock and by the size of the two files.
add_executable(pdf_bench ${CMAKE_CURRENT_LIST_DIR}/PdfBench.cpp)
target_link_libraries(pdf_bench PRIVATE folianta_benchbook folianta_pdf)
