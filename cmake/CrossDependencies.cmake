# The third-party pieces of a cross build, taken from the build machine's Debian packages:
# CLI11 and nlohmann-json are header-only, GoogleTest is compiled from its source package with
# the cross compiler. Host include folders are never added whole (they hold glibc's headers):
# only the libraries' own folders are linked into a folder of the build tree.
set(DRAVIK_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${DRAVIK_HOST_HEADERS})

function(dravik_host_header_library target folder)
  find_path(found_${target} ${folder} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT found_${target})
    message(FATAL_ERROR "${folder} headers not found in /usr/include (install the Debian package)")
  endif()
  file(CREATE_LINK ${found_${target}}/${folder} ${DRAVIK_HOST_HEADERS}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${DRAVIK_HOST_HEADERS})
endfunction()

dravik_host_header_library(CLI11::CLI11 CLI)
dravik_host_header_library(nlohmann_json::nlohmann_json nlohmann)
set(CLI11_FOUND TRUE)
set(nlohmann_json_FOUND TRUE)

if(DRAVIK_TESTS)
  set(DRAVIK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
  if(NOT EXISTS ${DRAVIK_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${DRAVIK_GTEST_SOURCE} (install googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DRAVIK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(GTest_FOUND TRUE)
endif()

# The build machine's compiler, for the generators that run during a cross build (src/CMakeLists.txt).
set(DRAVIK_HOST_CXX c++ CACHE STRING "C++ compiler of the build machine, for build-time generators")
