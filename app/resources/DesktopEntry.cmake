# Writes the desktop entry at install time, so that its Exec key names the program where it is
# installed (the prefix `cmake --install --prefix` gives). Expects KOVRA_DESKTOP_TEMPLATE,
# KOVRA_BINDIR and KOVRA_DATADIR.
if(IS_ABSOLUTE "${KOVRA_BINDIR}")
  set(program "${KOVRA_BINDIR}/kovra")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${KOVRA_BINDIR}/kovra")
endif()
if(IS_ABSOLUTE "${KOVRA_DATADIR}")
  set(entry "$ENV{DESTDIR}${KOVRA_DATADIR}/applications/kovra.desktop")
else()
  set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KOVRA_DATADIR}/applications/kovra.desktop")
endif()
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "the install path cannot be written into a desktop entry: ${program}")
endif()
# Inside the quotes of Exec, \ " ` $ take a backslash; then the value's own escaping doubles every
# backslash, and % is doubled as the field-code escape.
set(KOVRA_DESKTOP_EXEC "${program}")
foreach(reserved "\\" "\"" "`" "$")
  string(REPLACE "${reserved}" "\\${reserved}" KOVRA_DESKTOP_EXEC "${KOVRA_DESKTOP_EXEC}")
endforeach()
string(REPLACE "\\" "\\\\" KOVRA_DESKTOP_EXEC "${KOVRA_DESKTOP_EXEC}")
string(REPLACE "%" "%%" KOVRA_DESKTOP_EXEC "${KOVRA_DESKTOP_EXEC}")
set(KOVRA_DESKTOP_EXEC "\"${KOVRA_DESKTOP_EXEC}\"")
message(STATUS "Installing: ${entry}")
configure_file("${KOVRA_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
