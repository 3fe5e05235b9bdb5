# Writes a minimal desktop entry that starts PATH, through the installer's
# own Exec writer:  cmake -DPATH=... -DOUT=... -P write_exec_entry.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../../install/desktop_exec.cmake")
desktop_exec_argument(argument "${PATH}")
file(WRITE "${OUT}" "[Desktop Entry]\nType=Application\nName=Snake\nExec=${argument}\n")
