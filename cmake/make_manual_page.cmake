# Fills in the manual page at build time: the version, the installed data
# folder, the options' section and the viewer's keys, which make_manual_options
# writes from the program's option table and key table.
#   cmake -DIN=tessarine.6.in -DOUT=tessarine.6 -DOPTIONS=options.roff -DKEYS=keys.roff
#         -DPROJECT_VERSION=... -DTESSARINE_DATA_DIR=... -P make_manual_page.cmake
file(READ "${OPTIONS}" TESSARINE_OPTIONS)
string(REGEX REPLACE "\n$" "" TESSARINE_OPTIONS "${TESSARINE_OPTIONS}")
file(READ "${KEYS}" TESSARINE_VIEWER_KEYS)
string(REGEX REPLACE "\n$" "" TESSARINE_VIEWER_KEYS "${TESSARINE_VIEWER_KEYS}")
configure_file("${IN}" "${OUT}" @ONLY)
