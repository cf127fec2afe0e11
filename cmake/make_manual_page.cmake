# Fills in the manual page at build time: the version, the installed data
# folder and the options' section, which make_manual_options writes from the
# program's option table.
#   cmake -DIN=tessarine.6.in -DOUT=tessarine.6 -DOPTIONS=options.roff
#         -DPROJECT_VERSION=... -DTESSARINE_DATA_DIR=... -P make_manual_page.cmake
file(READ "${OPTIONS}" TESSARINE_OPTIONS)
string(REGEX REPLACE "\n$" "" TESSARINE_OPTIONS "${TESSARINE_OPTIONS}")
configure_file("${IN}" "${OUT}" @ONLY)
