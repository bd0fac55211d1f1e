# Refuses a Windows program that needs a DLL the system does not ship (libstdc++, libgcc,
# winpthread): the zip holds the program alone. Run with -DEXE=... -DOBJDUMP=...
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read the imports of ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(dll MATCHES "^(libstdc|libgcc|libwinpthread|libssp)")
    message(FATAL_ERROR "${EXE} needs ${dll}: it must be linked statically")
  endif()
endforeach()
