# recognition_bench: laying out recognised text, and the round trip from the recognition command
# to laid-out text against the engine's own command-line program.
add_executable(recognition_bench ${CMAKE_CURRENT_SOURCE_DIR}/RecognitionBench.cpp)
target_link_libraries(recognition_bench PRIVATE folianta_app folianta_ocr)
