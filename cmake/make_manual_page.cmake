# Fills in the manual page at build time: the version, the installed data
# folder, the options' section and the list of the show's parts, which
# make_manual_options writes from the program's option table and the show's.
#   cmake -DIN=tessarine.6.in -DOUT=tessarine.6 -DOPTIONS=options.roff -DPARTS=parts.roff
#         -DPROJECT_VERSION=... -DTESSARINE_DATA_DIR=... -P make_manual_page.cmake
file(READ "${OPTIONS}" TESSARINE_OPTIONS)
string(REGEX REPLACE "\n$" "" TESSARINE_OPTIONS "${TESSARINE_OPTIONS}")
file(READ "${PARTS}" TESSARINE_PARTS)
string(REGEX REPLACE "\n$" "" TESSARINE_PARTS "${TESSARINE_PARTS}")
configure_file("${IN}" "${OUT}" @ONLY)
