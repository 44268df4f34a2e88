# Synthesis, place and route of zuv_top_up5k for an iCE40 UP5K (SG48), and optionally the
# bitstream. Run as a script:
#   cmake -DOUT=dir -DPCF=file.pcf [-DFREQ_MHZ=12.375] [-DPACK=ON] -P fpga_flow.cmake
# FREQ_MHZ defaults to the top's system clock (CLK_HZ of zuv_top_up5k). Fails (non-zero exit,
# one line saying why) when a tool fails, the design does not fit or a clock misses FREQ_MHZ. Writes OUT/zuv_top_up5k.{json,asc,report.json,summary.txt} (and .bin
# with PACK) and the tools' logs OUT/yosys.log and OUT/nextpnr.log.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED FREQ_MHZ)
  set(FREQ_MHZ 12.375)
endif()
foreach(var OUT PCF)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "fpga_flow: ${var} not given")
  endif()
endforeach()
if(NOT EXISTS "${PCF}")
  message(FATAL_ERROR "fpga_flow: no pin file ${PCF}")
endif()

set(rtl ${CMAKE_CURRENT_LIST_DIR})
set(top zuv_top_up5k)
set(sources
  zuv_core.v zuv_uart_rx.v zuv_wire_decoder.v zuv_processor.v zuv_codec_ctl.v zuv_i2s.v
  zuv_biquad.v zuv_top_up5k.v)
list(TRANSFORM sources PREPEND ${rtl}/)
list(JOIN sources " " source_list)

find_program(YOSYS yosys REQUIRED)
find_program(NEXTPNR nextpnr-ice40 REQUIRED)
file(MAKE_DIRECTORY ${OUT})

function(run_step name)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REGEX MATCH "ERROR:[^\n]*" why "${out}\n${err}")
    if(NOT why)
      set(why "exit status ${rc}")
    endif()
    message(FATAL_ERROR "fpga_flow: ${name} failed: ${why} (log in ${OUT})")
  endif()
endfunction()

# DSP cells for the multiplier.
file(WRITE ${OUT}/synth.ys
  "read_verilog ${source_list}\nsynth_ice40 -top ${top} -dsp -json ${OUT}/${top}.json\n")
run_step(yosys ${YOSYS} -q -l ${OUT}/yosys.log -s ${OUT}/synth.ys)
run_step(nextpnr ${NEXTPNR} --up5k --package sg48 --pcf ${PCF} --json ${OUT}/${top}.json
  --asc ${OUT}/${top}.asc --freq ${FREQ_MHZ} --seed 1 --report ${OUT}/${top}.report.json
  -q -l ${OUT}/nextpnr.log)

# The summary, name=value lines: the cells Yosys mapped to (LUT4, carry, flip-flops, DSP),
# every kind of site the placer used (cells.KIND=used/available), and the fmax of the system
# clock against the target. Also checks the fit and the timing.
set(summary "")
file(STRINGS ${OUT}/yosys.log mapped REGEX "^ +SB_[A-Z0-9_]+ +[0-9]+$")
set(flipflops 0)
foreach(line IN LISTS mapped)  # the statistics at the end of synthesis; the last count wins
  string(REGEX REPLACE "^ +(SB_[A-Z0-9_]+) +([0-9]+)$" "\\1;\\2" pair "${line}")
  list(GET pair 0 cell)
  list(GET pair 1 count)
  set(mapped_${cell} ${count})
endforeach()
foreach(cell SB_LUT4 SB_CARRY SB_MAC16)
  if(NOT DEFINED mapped_${cell})
    set(mapped_${cell} 0)
  endif()
  string(APPEND summary "yosys.${cell}=${mapped_${cell}}\n")
endforeach()
foreach(line IN LISTS mapped)
  if(line MATCHES "^ +SB_DFF[A-Z]* +([0-9]+)$")
    math(EXPR flipflops "${flipflops} + ${CMAKE_MATCH_1}")
  endif()
endforeach()
string(APPEND summary "yosys.flipflops=${flipflops}\n")

file(READ ${OUT}/${top}.report.json report)
string(JSON kinds LENGTH "${report}" utilization)
math(EXPR last "${kinds} - 1")
foreach(i RANGE ${last})
  string(JSON kind MEMBER "${report}" utilization ${i})
  string(JSON used GET "${report}" utilization ${kind} used)
  string(JSON available GET "${report}" utilization ${kind} available)
  if(used GREATER available)
    message(FATAL_ERROR "fpga_flow: ${kind} ${used} used of ${available}: does not fit")
  endif()
  string(APPEND summary "cells.${kind}=${used}/${available}\n")
endforeach()
string(JSON clocks LENGTH "${report}" fmax)
set(fmax "")
if(clocks GREATER 0)
  math(EXPR last "${clocks} - 1")
  foreach(i RANGE ${last})
    string(JSON clock MEMBER "${report}" fmax ${i})
    string(JSON achieved GET "${report}" fmax ${clock} achieved)
    if(achieved LESS FREQ_MHZ)
      message(FATAL_ERROR "fpga_flow: clock ${clock} reaches ${achieved} MHz, below ${FREQ_MHZ} MHz")
    endif()
    if(NOT clock MATCHES "^\\$PACKER")  # constant nets the packer ties unused clock pins to
      set(fmax ${achieved})
    endif()
  endforeach()
endif()
if(fmax STREQUAL "")
  message(FATAL_ERROR "fpga_flow: no clock in the timing report")
endif()
string(APPEND summary "fmax=${fmax}\ntarget=${FREQ_MHZ}\n")
file(WRITE ${OUT}/${top}.summary.txt "${summary}")
message(STATUS "fpga_flow: ${top} placed and routed, ${OUT}/${top}.summary.txt:\n${summary}")

if(PACK)
  find_program(ICEPACK icepack REQUIRED)
  run_step(icepack ${ICEPACK} ${OUT}/${top}.asc ${OUT}/${top}.bin)
  message(STATUS "fpga_flow: bitstream ${OUT}/${top}.bin")
endif()
