# Makes a man page from a program's --help, so that the two never differ, compressed as Debian
# keeps its man pages (see Gzip.cmake).
#   cmake -DPROGRAM=exe -DNAME=name -DSUMMARY=text -DVERSION=1.0.0 -DGZIP=gzip -DOUT=name.1.gz -P HelpToMan.cmake
if(NOT OUT MATCHES "\\.gz$")
  message(FATAL_ERROR "OUT=${OUT}: the page is written compressed, to a .gz file")
endif()
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${rc})")
endif()
# Characters roff would read or turn into typographic ones are written as themselves.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REPLACE "'" "\\(aq" help "${help}")
string(REPLACE "`" "\\(ga" help "${help}")
string(REGEX REPLACE "(^|\n)\\." "\\1\\\\&." help "${help}")
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name "${NAME}")
string(REGEX REPLACE "\\.gz$" "" page "${OUT}")
file(WRITE ${page} ".TH \"${title}\" 1 \"\" \"DeskSunduk ${VERSION}\" \"User Commands\"
.SH NAME
${name} \\- ${SUMMARY}
.SH DESCRIPTION
The text below is what
.B ${name} \\-\\-help
prints.
.PP
.nf
${help}.fi
.SH VERSION
${VERSION}
")
set(IN ${page})
include(${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake)
