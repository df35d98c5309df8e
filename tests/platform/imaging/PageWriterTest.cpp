// Writing books.
