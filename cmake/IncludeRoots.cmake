# Which folder may include which is decided by the build: there is no include root over the whole
# tree. Each folder is offered through an include root of its own, a folder in the build tree that
# holds a link to that source folder alone (`roots/viewer/viewer -> <source>/viewer`), and only the
# targets built from it and the targets that link them see that root. An include of a folder the
# target does not link (a lower layer reaching up) finds no file and fails the build. The order of
# the layers is written down in CONTRIBUTING.md.
#
# folianta_include_root(target [INTERFACE] folder...): the root of each folder on target, passed on
# to whoever links target. A single header (scanlib/tarnex.h) may stand for its folder, so that
# those above see the library's public header and nothing else of it.
function(folianta_include_root target)
  set(scope PUBLIC)
  set(items ${ARGN})
  if(items AND "${ARGV1}" STREQUAL "INTERFACE")
    set(scope INTERFACE)
    list(REMOVE_AT items 0)
  endif()
  foreach(item ${items})
    string(REPLACE "/" "_" name "${item}")
    set(root ${CMAKE_BINARY_DIR}/roots/${name})
    get_filename_component(parent ${root}/${item} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${item})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${item} ${root}/${item} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
  endforeach()
endfunction()
