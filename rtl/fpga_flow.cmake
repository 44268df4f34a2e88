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

# The report: every cell kind used, and the fmax of every clock against the target.
file(READ ${OUT}/${top}.report.json report)
set(summary "")
string(JSON cells LENGTH "${report}" utilization)
math(EXPR last "${cells} - 1")
foreach(i RANGE ${last})
  string(JSON kind MEMBER "${report}" utilization ${i})
  string(JSON used GET "${report}" utilization ${kind} used)
  string(JSON available GET "${report}" utilization ${kind} available)
  if(used GREATER available)
    message(FATAL_ERROR "fpga_flow: ${kind} ${used} used of ${available}: does not fit")
  endif()
  if(used GREATER 0)
    string(APPEND summary "${kind} ${used}/${available}\n")
  endif()
endforeach()
string(JSON clocks LENGTH "${report}" fmax)
if(clocks EQUAL 0)
  message(FATAL_ERROR "fpga_flow: no clock in the timing report")
endif()
math(EXPR last "${clocks} - 1")
foreach(i RANGE ${last})
  string(JSON clock MEMBER "${report}" fmax ${i})
  string(JSON achieved GET "${report}" fmax ${clock} achieved)
  string(JSON constraint GET "${report}" fmax ${clock} constraint)
  if(achieved LESS constraint)
    message(FATAL_ERROR "fpga_flow: clock ${clock} reaches ${achieved} MHz, below ${constraint} MHz")
  endif()
  if(NOT clock MATCHES "^\\$PACKER")  # constant nets the packer ties clock pins to
    string(APPEND summary "fmax ${clock} ${achieved} MHz (target ${constraint} MHz)\n")
  endif()
endforeach()
file(WRITE ${OUT}/${top}.summary.txt "${summary}")
message(STATUS "fpga_flow: ${top} placed and routed\n${summary}")

if(PACK)
  find_program(ICEPACK icepack REQUIRED)
  run_step(icepack ${ICEPACK} ${OUT}/${top}.asc ${OUT}/${top}.bin)
  message(STATUS "fpga_flow: bitstream ${OUT}/${top}.bin")
endif()
