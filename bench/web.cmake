# web_bench: importing 100 pictures of a web page into a joined book, against curl fetching them.
add_executable(web_bench WebBench.cpp ${CMAKE_SOURCE_DIR}/tests/support/HttpServer.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/HttpServer.h)
target_link_libraries(web_bench PRIVATE folianta_app Qt6::Network TIFF::TIFF)
