# After cpack: each zip it made rewritten by normalise_zip.py.
foreach(file ${CPACK_PACKAGE_FILES})
    if(file MATCHES "\\.zip$")
        execute_process(COMMAND ${CPACK_PORTPRIME_PYTHON} ${CPACK_PORTPRIME_SOURCE_DIR}/packaging/normalise_zip.py
            ${file} $ENV{SOURCE_DATE_EPOCH} COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
