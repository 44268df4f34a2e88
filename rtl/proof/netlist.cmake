# Synthesis of one module of the processor for the iCE40 (synth_ice40 -dsp, as the bitstream is
# built) into a Verilog netlist of Yosys' iCE40 cells, for simulation beside the RTL. Run as a
# script:
#   cmake -DYOSYS=yosys -DTOP=module -DSOURCES=a.v,b.v,... -DOUT=dir [-DNAME=name]
#         [-DPARAMS=NAME=VALUE,...] [-DHIERARCHY=ON] -P netlist.cmake
#   cmake -DYOSYS=yosys -DOUT=dir -P netlist.cmake     (the cell models alone)
# Writes, in OUT:
#   NAME_netlist.v   the netlist (module TOP; with HIERARCHY every module of TOP's tree kept
#                    apart, else one flat module)
#   NAME_pins.h      TOP's ports for C++: their names and widths, and a setter and a getter
#                    that work on any Verilated model of TOP (the RTL's or the netlist's); and the
#                    iCE40 cells of the netlist, kind by kind
#   NAME_synth.log   Yosys' log
#   ice40_cells_sim.v  (without TOP) Yosys' own simulation models of the iCE40 cells, less the
#                    PLL (whose model there is empty: the tests bring one that runs)
# NAME defaults to TOP. Fails with one line when Yosys fails or a port cannot be handled.

cmake_minimum_required(VERSION 3.25)

foreach(var YOSYS OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "netlist: ${var} not given")
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUT})

# Without TOP: only the cell models, from Yosys' library beside its binary (share/yosys/ice40).
if(NOT DEFINED TOP)
  get_filename_component(yosys_bin "${YOSYS}" REALPATH)
  get_filename_component(yosys_prefix "${yosys_bin}" DIRECTORY)
  set(cells_sim "${yosys_prefix}/../share/yosys/ice40/cells_sim.v")
  if(NOT EXISTS "${cells_sim}")
    message(FATAL_ERROR "netlist: no iCE40 cell models at ${cells_sim}")
  endif()
  file(READ "${cells_sim}" cells)
  string(REGEX REPLACE "\nmodule SB_PLL40_2F_PAD[ \t\n]*\\([^;]*;.*endmodule\n\n// SiliconBlue Device Configuration"
         "\n\n// SiliconBlue Device Configuration" pruned "${cells}")
  if(pruned STREQUAL cells)
    message(FATAL_ERROR "netlist: SB_PLL40_2F_PAD not found where expected in ${cells_sim}")
  endif()
  # An I/O pad whose CLOCK_ENABLE is not connected is clocked on every edge; the model tells by
  # comparing the pin with z, which Verilator cannot do. Neither the RTL nor a netlist connects
  # the pin (the netlist mode below checks), so it is taken as unconnected here.
  set(unpulled "wire clken_pulled = CLOCK_ENABLE || CLOCK_ENABLE === 1'bz;")
  string(FIND "${pruned}" "${unpulled}" at)
  if(at LESS 0)
    message(FATAL_ERROR "netlist: SB_IO's clock enable not found where expected in ${cells_sim}")
  endif()
  string(REPLACE "${unpulled}" "wire clken_pulled = 1'b1; // CLOCK_ENABLE is never connected here" pruned "${pruned}")
  file(WRITE ${OUT}/ice40_cells_sim.v "${pruned}")
  return()
endif()
foreach(var TOP SOURCES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "netlist: ${var} not given")
  endif()
endforeach()
if(NOT DEFINED NAME)
  set(NAME ${TOP})
endif()

string(REPLACE "," ";" SOURCES "${SOURCES}")
string(REPLACE "," ";" PARAMS "${PARAMS}")
list(JOIN SOURCES " " source_list)
set(script "read_verilog ${source_list}\n")
foreach(param IN LISTS PARAMS)
  string(REPLACE "=" ";" pair "${param}")
  list(GET pair 0 pname)
  list(GET pair 1 pvalue)
  string(APPEND script "chparam -set ${pname} ${pvalue} ${TOP}\n")
endforeach()
set(flatten "")
if(HIERARCHY)
  set(flatten " -noflatten")
endif()
string(APPEND script
  "synth_ice40 -dsp${flatten} -top ${TOP}\n"
  "write_verilog -noattr ${OUT}/${NAME}_netlist.v.tmp\n"
  "blackbox ${TOP}\n"
  "select ${TOP}\n"
  "write_json ${OUT}/${NAME}_ports.json\n")
file(WRITE ${OUT}/${NAME}_synth.ys "${script}")
execute_process(COMMAND ${YOSYS} -q -l ${OUT}/${NAME}_synth.log -s ${OUT}/${NAME}_synth.ys
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(REGEX MATCH "ERROR:[^\n]*" why "${out}\n${err}")
  if(NOT why)
    set(why "exit status ${rc}")
  endif()
  message(FATAL_ERROR "netlist: synthesis of ${TOP} failed: ${why} (log ${OUT}/${NAME}_synth.log)")
endif()

# The cell models take an I/O pad's CLOCK_ENABLE as unconnected (see above); Yosys ties it to
# 1 as an unconnected one is.
file(READ ${OUT}/${NAME}_netlist.v.tmp netlist)
string(REGEX REPLACE "\\.CLOCK_ENABLE\\(1'h1\\)" "" rest "${netlist}")
string(FIND "${rest}" ".CLOCK_ENABLE(" at)
if(at GREATER_EQUAL 0)
  message(FATAL_ERROR "netlist: an SB_IO of ${TOP} has its CLOCK_ENABLE connected, which the simulation models here do not follow")
endif()

# The ports, in their order. An inout port is both an input and an output for C++: Verilator
# shows it at the top as one variable, set from outside and read back.
file(READ ${OUT}/${NAME}_ports.json json)
string(JSON ports GET "${json}" modules ${TOP} ports)
string(JSON count LENGTH "${ports}")
set(inputs "")
set(outputs "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON port MEMBER "${ports}" ${i})
  string(JSON direction GET "${ports}" ${port} direction)
  string(JSON width LENGTH "${ports}" ${port} bits)
  if(width GREATER 64)
    message(FATAL_ERROR "netlist: port ${port} of ${TOP} is ${width} bits wide; at most 64 are handled")
  endif()
  if(direction STREQUAL "input")
    list(APPEND inputs "${port}:${width}")
  elseif(direction STREQUAL "output")
    list(APPEND outputs "${port}:${width}")
  else()
    list(APPEND inputs "${port}:${width}")
    list(APPEND outputs "${port}:${width}")
  endif()
endforeach()

function(pin_table var list)
  set(text "")
  foreach(entry IN LISTS list)
    string(REPLACE ":" ";" pair "${entry}")
    list(GET pair 0 pin)
    list(GET pair 1 width)
    string(APPEND text "        Pin{\"${pin}\", ${width}},\n")
  endforeach()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
function(pin_cases var list mode)
  set(text "")
  set(index 0)
  foreach(entry IN LISTS list)
    string(REPLACE ":" ";" pair "${entry}")
    list(GET pair 0 pin)
    if(mode STREQUAL "set")
      string(APPEND text "        case ${index}: Model.${pin} = Value; return;\n")
    else()
      string(APPEND text "        case ${index}: return Model.${pin};\n")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
# The cells the netlist is made of (the statistics at the end of synthesis; the last count wins).
file(STRINGS ${OUT}/${NAME}_synth.log mapped REGEX "^ +SB_[A-Z0-9_]+ +[0-9]+$")
set(cell_names "")
foreach(line IN LISTS mapped)
  string(REGEX REPLACE "^ +(SB_[A-Z0-9_]+) +([0-9]+)$" "\\1;\\2" pair "${line}")
  list(GET pair 0 cell)
  list(GET pair 1 count_${cell})
  list(APPEND cell_names ${cell})
endforeach()
list(REMOVE_DUPLICATES cell_names)
set(cell_table "")
foreach(cell IN LISTS cell_names)
  string(APPEND cell_table "        Cell{\"${cell}\", ${count_${cell}}},\n")
endforeach()
list(LENGTH cell_names cell_count)

pin_table(input_table "${inputs}")
pin_table(output_table "${outputs}")
pin_cases(set_cases "${inputs}" set)
pin_cases(get_cases "${outputs}" get)
list(LENGTH inputs input_count)
list(LENGTH outputs output_count)

file(WRITE ${OUT}/${NAME}_pins.h.tmp "\
#pragma once
// The ports of ${TOP}, made by rtl/proof/netlist.cmake from the synthesized netlist: do not edit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zuv::gate {

struct ${NAME}_pins {
    struct Pin {
        std::string_view name;
        int width;
    };
    static constexpr std::string_view kTop = \"${TOP}\";
    static constexpr std::array<Pin, ${input_count}> kInputs{{
${input_table}    }};
    static constexpr std::array<Pin, ${output_count}> kOutputs{{
${output_table}    }};
    struct Cell {
        std::string_view kind;
        int count;
    };
    static constexpr std::array<Cell, ${cell_count}> kCells{{
${cell_table}    }};

    template <class M> static void Set(M& Model, std::size_t Input, std::uint64_t Value)
    {
        switch (Input) {
${set_cases}        default: return;
        }
    }
    template <class M> static std::uint64_t Get(const M& Model, std::size_t Output)
    {
        switch (Output) {
${get_cases}        default: return 0;
        }
    }
};

} // namespace zuv::gate
")
foreach(file ${NAME}_netlist.v ${NAME}_pins.h)
  file(RENAME ${OUT}/${file}.tmp ${OUT}/${file})
endforeach()
