# cmake -DBAUD=<LinkBaudRate> -DROOT=<source tree> -DPROGRAMS=<a;b;...> -P link_rate.cmake
# Everything that states the link's rate on its own states LinkBaudRate (device/link_rate.h):
# the BAUD defaults of the RTL (the build passes the rate to Verilator and the FPGA flow, but
# the lint and a design built elsewhere take the defaults), and every "N baud" and "N bytes a
# second" (the rate over ten bits a byte) in the programs' --help, the manual pages and the
# README.
math(EXPR bytes_per_second "${BAUD} / 10")
set(wrong "")
set(found 0)

# Every match of Pattern in Text must begin with the number Expected; the ones that do not are
# added to wrong as "Where: match".
function(zuv_expect_numbers where text pattern expected)
  string(REGEX MATCHALL "${pattern}" statements "${text}")
  foreach(statement IN LISTS statements)
    string(REGEX MATCH "[0-9]+" n "${statement}")
    math(EXPR found "${found} + 1")
    if(NOT n EQUAL expected)
      string(REGEX REPLACE "[ \n]+" " " statement "${statement}")
      list(APPEND wrong "${where}: ${statement}")
    endif()
  endforeach()
  set(found ${found} PARENT_SCOPE)
  set(wrong "${wrong}" PARENT_SCOPE)
endfunction()

file(GLOB verilog ${ROOT}/rtl/*.v)
foreach(file IN LISTS verilog)
  file(READ ${file} text)
  zuv_expect_numbers(${file} "${text}" "parameter +integer +BAUD *= *[0-9]+" ${BAUD})
endforeach()

set(texts "")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${program} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} --help: exit status ${rc}")
  endif()
  zuv_expect_numbers("${program} --help" "${text}" "[0-9]+[ \n]+baud" ${BAUD})
  zuv_expect_numbers("${program} --help" "${text}" "[0-9]+[ \n]+bytes[ \n]+a[ \n]+second" ${bytes_per_second})
endforeach()
file(GLOB pages ${ROOT}/data/man/*.[0-9])
foreach(file IN LISTS pages ITEMS ${ROOT}/README.md)
  file(READ ${file} text)
  zuv_expect_numbers(${file} "${text}" "[0-9]+[ \n]+baud" ${BAUD})
  zuv_expect_numbers(${file} "${text}" "[0-9]+[ \n]+bytes[ \n]+a[ \n]+second" ${bytes_per_second})
endforeach()

if(found LESS 11)
  message(FATAL_ERROR "only ${found} statements of the link's rate found: are the texts whole?")
endif()
if(wrong)
  string(REPLACE ";" "; " wrong "${wrong}")
  message(FATAL_ERROR "not the link's ${BAUD} baud (${bytes_per_second} bytes a second): ${wrong}")
endif()
message(STATUS "${found} statements of the link's rate, all ${BAUD} baud")
