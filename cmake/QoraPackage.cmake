# The release package: a tar.gz of the install prefix as `cmake --install` lays it out
# (bin/qora-vantrel, share/qora-vantrel/, the desktop entry, icons and metadata), named after the
# version and the processor it was built for. `cpack --config build/CPackConfig.cmake` makes it;
# the updater installs it once its minisign signature holds (see the README).
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME qora-vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The name the updater expects: qora-vantrel-{version}-linux-{arch}.tar.gz
set(QORA_PACKAGE_FILE_NAME "qora-vantrel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_PACKAGE_FILE_NAME "${QORA_PACKAGE_FILE_NAME}")
# The archive holds the prefix's own folders at its root, not a folder named after the package.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Users download the program, not its debugging information.
set(CPACK_STRIP_FILES ON)
include(CPack)
