# cmake -DOUT=<file> -DNM=<nm> -DOBJECTS=<object|object|...> -P DataSymbolList.cmake
# Writes the linker's dynamic list of a shared library: every data symbol its
# objects define, but for the type information, the type names and the
# virtual tables. References to what the list names stay open to a
# definition ahead of the library (a program's copy of a variable, the one
# instance of an inline function's static); everything else binds inside.
# Type information may do so: it is compared by its name's text, and a
# virtual table only by what it points to.
string(REPLACE "|" ";" _objects "${OBJECTS}")
execute_process(COMMAND ${NM} -g --defined-only ${_objects} OUTPUT_VARIABLE _symbols RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of the library's objects")
endif()
string(REGEX MATCHALL "[^\n]+" _lines "${_symbols}")
set(_names)
foreach(_line ${_lines})
  # The unwinder's hidden references (DW.ref.*) are never exported.
  if(_line MATCHES "^[0-9a-f]+ [BCDGRSVu] ([^ .]+)$")
    set(_name ${CMAKE_MATCH_1})
    if(NOT _name MATCHES "^_ZT[ISV]")
      list(APPEND _names ${_name})
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES _names)
list(SORT _names)
set(_list "{\n")
foreach(_name ${_names})
  string(APPEND _list "  ${_name};\n")
endforeach()
string(APPEND _list "};\n")
file(WRITE ${OUT}.new "${_list}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
