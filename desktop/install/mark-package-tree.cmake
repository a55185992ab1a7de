# Run by CPack once the package's files are staged: marks the program's tree as the package
# manager's, so the program never updates it itself (not even when run as root). A per-user
# install from the same build folder gets no such mark.
file(GLOB_RECURSE tree_files "${CPACK_TEMPORARY_DIRECTORY}/tree.json")
list(LENGTH tree_files count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one tree.json in the staged package, found: ${tree_files}")
endif()
get_filename_component(tree "${tree_files}" DIRECTORY)
file(WRITE "${tree}/package-managed"
     "This tree belongs to the Debian package ${CPACK_PACKAGE_NAME}; apt updates it.\n")
