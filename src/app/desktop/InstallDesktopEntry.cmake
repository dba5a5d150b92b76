# Run by `cmake --install` (install(CODE) in ../CMakeLists.txt sets project1_bindir and
# project1_entry_in): writes the menu entry with the program's full installed path in Exec, so the
# entry works before the installation's bin folder is on PATH (e.g. ~/.local/bin until the next
# login). The prefix is the one of this installation (--prefix, or the package's /usr), known only
# now; DESTDIR, a staging folder, is not part of the path.
if(IS_ABSOLUTE "${project1_bindir}")
  set(program "${project1_bindir}/Project1")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${project1_bindir}/Project1")
endif()
# A path with characters the desktop entry format reserves goes in double quotes, with ", `, $
# and \ escaped by a backslash (and each backslash of that doubled by the key's own escaping).
if(program MATCHES "[^A-Za-z0-9/._+-]")
  string(REPLACE "\\" "\\\\\\\\" program "${program}")
  string(REPLACE "\"" "\\\\\"" program "${program}")
  string(REPLACE "`" "\\\\`" program "${program}")
  string(REPLACE "$" "\\\\$" program "${program}")
  string(REPLACE "%" "%%" program "${program}")
  set(program "\"${program}\"")
endif()
set(PROJECT1_EXEC "${program}")
if(IS_ABSOLUTE "${project1_datadir}")
  set(entry "$ENV{DESTDIR}${project1_datadir}/applications/project1.desktop")
else()
  set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${project1_datadir}/applications/project1.desktop")
endif()
message(STATUS "Installing: ${entry}")
configure_file("${project1_entry_in}" "${entry}" @ONLY)
