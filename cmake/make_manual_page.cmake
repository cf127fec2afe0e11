# Fills in the manual page at build time: the version, the installed data
# folder, the options' section, the viewer's keys and the list of the show's
# parts, which make_manual_options writes from the program's option table,
# key table and show table.
#   cmake -DIN=tessarine.6.in -DOUT=tessarine.6 -DOPTIONS=options.roff -DKEYS=keys.roff -DPARTS=parts.roff
#         -DPROJECT_VERSION=... -DTESSARINE_DATA_DIR=... -P make_manual_page.cmake
file(READ "${OPTIONS}" TESSARINE_OPTIONS)
string(REGEX REPLACE "\n$" "" TESSARINE_OPTIONS "${TESSARINE_OPTIONS}")
file(READ "${KEYS}" TESSARINE_VIEWER_KEYS)
string(REGEX REPLACE "\n$" "" TESSARINE_VIEWER_KEYS "${TESSARINE_VIEWER_KEYS}")
file(READ "${PARTS}" TESSARINE_PARTS)
string(REGEX REPLACE "\n$" "" TESSARINE_PARTS "${TESSARINE_PARTS}")
configure_file("${IN}" "${OUT}" @ONLY)
