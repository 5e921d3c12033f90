# Writes the desktop entry with the installed program's full path, so the
# application menu starts it whether or not the prefix's bin folder is on
# the session's PATH. Runs at install time, when the prefix is known.
set(entry_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZEPHLOW_DATADIR}/applications")
set(program "${CMAKE_INSTALL_PREFIX}/${ZEPHLOW_BINDIR}/zephlow")
# Inside double quotes the Exec key escapes " ` $ and \ with a backslash,
# and the entry's string syntax doubles every backslash.
if(NOT program MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REGEX REPLACE "([\"`$])" "\\\\\\1" program "${program}")
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REPLACE "%" "%%" program "${program}")
  set(program "\"${program}\"")
endif()
file(READ "${ZEPHLOW_ENTRY_SOURCE}" text)
string(REPLACE "Exec=zephlow" "Exec=${program}" text "${text}")
file(MAKE_DIRECTORY "${entry_dir}")
message(STATUS "Installing: ${entry_dir}/zephlow.desktop")
file(WRITE "${entry_dir}/zephlow.desktop" "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry_dir}/zephlow.desktop")
