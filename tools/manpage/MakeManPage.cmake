# Writes the manual page from the program's own usage text, so that the two never disagree.
#   cmake -DPROGRAM=path/to/chainwave-studio -DOUTPUT=chainwave-studio.1 -DVERSION=1.3 -P MakeManPage.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE usage RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR usage STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help did not print the usage (status ${status})")
endif()
# troff reads a backslash as an escape and a line starting with a dot or an apostrophe as a request.
string(REPLACE "\\" "\\e" usage "${usage}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" usage "${usage}")
file(WRITE ${OUTPUT} ".TH CHAINWAVE-STUDIO 1 \"\" \"Chainwave Studio ${VERSION}\" \"User Commands\"
.SH NAME
chainwave-studio \\- join audio files into one file with FFmpeg
.SH DESCRIPTION
Chainwave Studio joins audio files, in the order set, into one output file. Without options it opens its
window; the forms below join from a shell or a script.
.PP
.nf
${usage}.fi
.SH FILES
.TP
.I ~/.config/TARNWICK/Chainwave Studio/settings.ini
the window's saved choices, which the -input form uses too and the --output form never reads (or
settings.ini beside the program, where that folder is writable and not under /usr)
.SH SEE ALSO
.BR ffmpeg (1)
")
