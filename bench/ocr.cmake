# ocr_bench: the recognition engine against Tesseract's own command-line program on the same
# region of German text.
add_executable(ocr_bench ${CMAKE_CURRENT_LIST_DIR}/OcrBench.cpp)
target_link_libraries(ocr_bench PRIVATE tocr tocr_sample Qt6::Gui)
