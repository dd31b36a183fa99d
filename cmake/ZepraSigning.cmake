# Optional Authenticode signing of ZEPRA.dll, after it is stripped: configure with
#   -DZEPRA_SIGN_CERTIFICATE=<PEM certificate chain> -DZEPRA_SIGN_KEY=<PEM private key>
#   [-DZEPRA_SIGN_PASSWORD_FILE=<file>] [-DZEPRA_SIGN_TIMESTAMP_URL=<RFC 3161 URL>]
# Nothing of the certificate or key is copied into the build tree or the packages.
set(ZEPRA_SIGN_CERTIFICATE "" CACHE FILEPATH "Code-signing certificate chain (PEM); empty: unsigned")
set(ZEPRA_SIGN_KEY "" CACHE FILEPATH "Private key of the code-signing certificate (PEM)")
set(ZEPRA_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the key's password, if it has one")
set(ZEPRA_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server, if any")

# zepra_sign_windows_image(<target>): signs the target's file after its other post-build
# steps.
function(zepra_sign_windows_image target)
  if(NOT ZEPRA_SIGN_CERTIFICATE)
    return()
  endif()
  if(NOT ZEPRA_SIGN_KEY)
    message(FATAL_ERROR "ZEPRA_SIGN_CERTIFICATE is set: ZEPRA_SIGN_KEY must name its key")
  endif()
  find_program(ZEPRA_OSSLSIGNCODE osslsigncode REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}>
            -DCERTIFICATE=${ZEPRA_SIGN_CERTIFICATE} -DKEY=${ZEPRA_SIGN_KEY}
            -DPASSWORD_FILE=${ZEPRA_SIGN_PASSWORD_FILE}
            -DTIMESTAMP_URL=${ZEPRA_SIGN_TIMESTAMP_URL} -DOSSLSIGNCODE=${ZEPRA_OSSLSIGNCODE}
            -P ${CMAKE_SOURCE_DIR}/cmake/ZepraSignFile.cmake
    COMMENT "Signing $<TARGET_FILE_NAME:${target}> (Authenticode)"
    VERBATIM)
endfunction()
