# Makes a man page from a program's --help, so that the two never differ.
#   cmake -DPROGRAM=exe -DNAME=name -DSUMMARY=text -DVERSION=1.0.0 -DOUT=name.1 -P HelpToMan.cmake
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
file(WRITE ${OUT} ".TH \"${title}\" 1 \"\" \"DeskSunduk ${VERSION}\" \"User Commands\"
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
