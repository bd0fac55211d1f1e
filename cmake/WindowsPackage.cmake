# The Windows package: one zip of the statically linked dravik-cli.exe (no DLL beside it) and
# the Windows README (CRLF), made by the target windows-zip (cmake --build build-win64 --target windows-zip).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(DRAVIK_ZIP_NAME dravik-cli-${PROJECT_VERSION}-win64.zip)
else()
  set(DRAVIK_ZIP_NAME dravik-cli-${PROJECT_VERSION}-win32.zip)
endif()
set(DRAVIK_ZIP_STAGE ${CMAKE_BINARY_DIR}/windows-zip/dravik-cli-${PROJECT_VERSION})
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/${DRAVIK_ZIP_NAME}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${DRAVIK_ZIP_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DRAVIK_ZIP_STAGE}
  COMMAND ${CMAKE_STRIP} -o ${DRAVIK_ZIP_STAGE}/dravik-cli.exe $<TARGET_FILE:dravik-cli>
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/packaging/README-Windows.txt
          -DOUT=${DRAVIK_ZIP_STAGE}/README-Windows.txt -P ${PROJECT_SOURCE_DIR}/cmake/CrlfText.cmake
  COMMAND ${CMAKE_COMMAND} -DEXE=${DRAVIK_ZIP_STAGE}/dravik-cli.exe -DOBJDUMP=${CMAKE_OBJDUMP}
          -P ${PROJECT_SOURCE_DIR}/cmake/CheckStaticExe.cmake
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/windows-zip
          ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${DRAVIK_ZIP_NAME} --format=zip dravik-cli-${PROJECT_VERSION}
  DEPENDS dravik-cli ${PROJECT_SOURCE_DIR}/packaging/README-Windows.txt ${PROJECT_SOURCE_DIR}/cmake/CrlfText.cmake
          ${PROJECT_SOURCE_DIR}/cmake/CheckStaticExe.cmake
  COMMENT "Packing ${DRAVIK_ZIP_NAME}")
add_custom_target(windows-zip DEPENDS ${CMAKE_BINARY_DIR}/${DRAVIK_ZIP_NAME})
