# Debian's build also puts libraries in the multiarch folder (dh passes CMAKE_INSTALL_LIBDIR),
# whatever prefix the build was configured for. The private PDF module then lies in
# /usr/lib/<triplet>/desksunduk in the package, which cpack does not take for a folder of public
# libraries and so writes no ldconfig calls for. Must come before any include(GNUInstallDirs).
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE AND NOT CMAKE_CROSSCOMPILING
   AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
      "Object code libraries (lib/${CMAKE_LIBRARY_ARCHITECTURE})")
endif()
