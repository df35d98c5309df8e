# Fails unless the library exports exactly the scanner functions and the window procedure.
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
set(expected IMGCloseScanner IMGDefScanOpts IMGEnaKeypanel IMGEnaPreFeed IMGGetCapability
  IMGGetScanCapability IMGGetScanDataInfo IMGGetScanImageInfo IMGGetScanInfoItem IMGGetScanOpts
  IMGGetScanVersion IMGInqPreFeed IMGOpenScanner IMGResetScanner IMGSaveScanOpts IMGScanOpts
  IMGScanOpts_Enh IMGScanProp IMGScannerBeep IMGScannerPaperEject IMGScannerPaperFeed
  IMGScannerStatus IMGSetDataOpts IMGSetScanCapability IMGTwainScanPages TwainWndProc)
string(REPLACE "\n" ";" lines "${out}")
set(found "")
foreach(line ${lines})
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
  if(name STREQUAL "" OR name MATCHES "^(_edata|_end|__bss_start)$")
    continue()
  endif()
  list(FIND expected "${name}" at)
  if(at LESS 0)
    message(SEND_ERROR "exported but not public: ${name}")
  endif()
  list(APPEND found "${name}")
endforeach()
foreach(name ${expected})
  list(FIND found "${name}" at)
  if(at LESS 0)
    message(SEND_ERROR "missing from the export table: ${name}")
  endif()
endforeach()
