# Compresses a file as Debian's tools do: best compression, no name or time stamp in the header,
# so that the same input always gives the same bytes.
#   cmake -DGZIP=gzip -DIN=file -DOUT=file.gz -P Gzip.cmake
execute_process(COMMAND ${GZIP} -9n -c INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.part RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "${GZIP} -9n ${IN} failed (${rc})")
endif()
file(RENAME ${OUT}.part ${OUT})
