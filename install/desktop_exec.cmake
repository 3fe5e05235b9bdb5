# One argument of a desktop entry's Exec key, written so that a desktop reads
# back exactly the path given: a literal % is doubled (it would start a field
# code); an argument with a reserved character is put in double quotes, with
# " ` $ and \ escaped inside; and since the key is a string, every backslash
# is then escaped once more.
function(desktop_exec_argument out path)
  if(path MATCHES "[\n\t\r]")
    message(FATAL_ERROR "a desktop entry cannot start a program at \"${path}\"")
  endif()
  string(REPLACE "%" "%%" argument "${path}")
  if(argument MATCHES "[ \"'\\\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" argument "${argument}")
    set(argument "\"${argument}\"")
  endif()
  string(REPLACE "\\" "\\\\" argument "${argument}")
  set(${out} "${argument}" PARENT_SCOPE)
endfunction()
