# Signs one Windows image in place with Authenticode (osslsigncode, SHA-256).
#   cmake -DFILE=<dll or exe> -DCERTIFICATE=<PEM certificate chain> -DKEY=<PEM private key>
#         [-DPASSWORD_FILE=<file holding the key's password>] [-DTIMESTAMP_URL=<RFC 3161 URL>]
#         [-DOSSLSIGNCODE=<program>] -P ZepraSignFile.cmake
# The build runs it on ZEPRA.dll after stripping when ZEPRA_SIGN_CERTIFICATE is set.
foreach(required IN ITEMS FILE CERTIFICATE KEY)
  if(NOT ${required})
    message(FATAL_ERROR "ZepraSignFile: ${required} is not given")
  endif()
endforeach()
if(NOT OSSLSIGNCODE)
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
endif()
set(options -certs "${CERTIFICATE}" -key "${KEY}" -h sha256
            -n "ZEPRA card-payment communication library")
if(PASSWORD_FILE)
  list(APPEND options -readpass "${PASSWORD_FILE}")
endif()
if(TIMESTAMP_URL)
  list(APPEND options -ts "${TIMESTAMP_URL}")
endif()
set(signed "${FILE}.signed")
file(REMOVE "${signed}")
execute_process(COMMAND "${OSSLSIGNCODE}" sign ${options} -in "${FILE}" -out "${signed}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE "${signed}")
  message(FATAL_ERROR "osslsigncode could not sign ${FILE}:\n${output}")
endif()
file(RENAME "${signed}" "${FILE}")
