# Installing Folianta like a desktop program:  cmake --install <build folder> [--prefix <folder>]
#
#   <libdir>/folianta/            the program and every shared library of ours beside it, where the
#                                 image controls look for their libraries (the program's own folder)
#   <bindir>/folianta             a link to the program
#   <bindir>/folianta-batch       a link to the command line, which lives beside the program
#   <datadir>/applications/folianta.desktop          the desktop entry (TIFF and bitmap files)
#   <datadir>/icons/hicolor/scalable/apps/folianta.svg
#   <datadir>/doc/folianta/       the manual, the README and the sample book
include(GNUInstallDirs)
set(folianta_home ${CMAKE_INSTALL_LIBDIR}/folianta)
set(folianta_docs ${CMAKE_INSTALL_DATADIR}/doc/folianta)

# The programs find the shared libraries of ours beside themselves, wherever the folder is put.
set_target_properties(folianta PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS folianta RUNTIME DESTINATION ${folianta_home})
if(TARGET folianta-batch)
  set_target_properties(folianta-batch PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS folianta-batch RUNTIME DESTINATION ${folianta_home})
  file(RELATIVE_PATH folianta_batch_link /root/${CMAKE_INSTALL_BINDIR} /root/${folianta_home}/folianta-batch)
  install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bindir}\")
    file(REMOVE \"\${bindir}/folianta-batch\")
    file(CREATE_LINK \"${folianta_batch_link}\" \"\${bindir}/folianta-batch\" SYMBOLIC)
    message(STATUS \"Installing: \${bindir}/folianta-batch -> ${folianta_batch_link}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${bindir}/folianta-batch\")
  ")
endif()

# Every shared library the build makes, wherever it is made, except those of tests and benchmarks:
# a library added later is installed without a change here.
function(folianta_install_libraries dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${target} LIBRARY DESTINATION ${folianta_home})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    if(NOT sub MATCHES "/(tests|bench)(/|$)")
      folianta_install_libraries(${sub})
    endif()
  endforeach()
endfunction()
folianta_install_libraries(${CMAKE_SOURCE_DIR})

install(FILES ${CMAKE_CURRENT_LIST_DIR}/folianta.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/doc/Handbuch.md ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${folianta_docs})
install(FILES ${CMAKE_BINARY_DIR}/share/Beispielbuch.tif DESTINATION ${folianta_docs} OPTIONAL)

# The link and the desktop entry name the program by its final place, which is known only when
# installing (--prefix may differ from the configured prefix).
file(RELATIVE_PATH folianta_link /root/${CMAKE_INSTALL_BINDIR} /root/${folianta_home}/folianta)
install(CODE "
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bindir}\")
  file(REMOVE \"\${bindir}/folianta\")
  file(CREATE_LINK \"${folianta_link}\" \"\${bindir}/folianta\" SYMBOLIC)
  message(STATUS \"Installing: \${bindir}/folianta -> ${folianta_link}\")
  file(READ \"${CMAKE_CURRENT_LIST_DIR}/folianta.desktop.in\" entry)
  string(REPLACE \"@FOLIANTA_EXEC@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/folianta\" entry \"\${entry}\")
  set(applications \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
  file(MAKE_DIRECTORY \"\${applications}\")
  file(WRITE \"\${applications}/folianta.desktop\" \"\${entry}\")
  message(STATUS \"Installing: \${applications}/folianta.desktop\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${bindir}/folianta\" \"\${applications}/folianta.desktop\")
")
