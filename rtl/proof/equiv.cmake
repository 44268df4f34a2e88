# Formal equivalence of one module of the processor and its iCE40 netlist: Yosys' equiv_opt
# proves, by temporal induction, that the module after synth_ice40 -dsp (mapped back through
# Yosys' own iCE40 cell models) has the same outputs as its RTL on every clock, from any state
# the two share. Run as a script:
#   cmake -DYOSYS=yosys -DMODULE=name -DSOURCES=a.v,b.v,... -DOUT=dir -P equiv.cmake
# Writes OUT/MODULE_equiv.log; fails with one line (the unproven count or Yosys' error) when
# the proof does not go through.

cmake_minimum_required(VERSION 3.25)

foreach(var YOSYS MODULE SOURCES OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "equiv: ${var} not given")
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUT})
string(REPLACE "," " " source_list "${SOURCES}")

# Memories become registers first: the proof handles none.
file(WRITE ${OUT}/${MODULE}_equiv.ys
  "read_verilog ${source_list}\n"
  "hierarchy -top ${MODULE}\n"
  "proc\n"
  "memory\n"
  "flatten\n"
  "opt_clean\n"
  "equiv_opt -assert -map +/ice40/cells_sim.v synth_ice40 -dsp\n")
string(TIMESTAMP start "%s")
execute_process(COMMAND ${YOSYS} -q -l ${OUT}/${MODULE}_equiv.log -s ${OUT}/${MODULE}_equiv.ys
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(TIMESTAMP end "%s")
math(EXPR seconds "${end} - ${start}")
if(NOT rc EQUAL 0)
  string(REGEX MATCH "ERROR:[^\n]*" why "${out}\n${err}")
  if(NOT why)
    set(why "exit status ${rc}")
  endif()
  message(FATAL_ERROR "equiv: ${MODULE} not proven equivalent to its netlist: ${why} (log ${OUT}/${MODULE}_equiv.log)")
endif()
file(STRINGS ${OUT}/${MODULE}_equiv.log proven REGEX "Of those cells [0-9]+ are proven and 0 are unproven")
message(STATUS "equiv: ${MODULE} equals its netlist (${proven}) in ${seconds} s")
