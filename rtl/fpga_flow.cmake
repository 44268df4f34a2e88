# Synthesis, place and route of zuv_top_up5k for an iCE40 UP5K (SG48), and optionally the
# bitstream. Run as a script:
#   cmake -DOUT=dir -DPCF=file.pcf [-DCLK_HZ=12375000|12288000] [-DI2S_MASTER=0|1]
#         [-DFREQ_MHZ=f] [-DPACK=ON] [-DTOP=module -DSOURCES=a.v;b.v] -P fpga_flow.cmake
# CLK_HZ 12375000 (the default) is the PLL's clock from a 12 MHz oscillator (fs = 48.34 kHz);
# 12288000 takes a 12.288 MHz oscillator on clk_in without the PLL (fs = 48 kHz exactly).
# I2S_MASTER 0 (the default) takes BCLK and LRCLK from codec 0, 1 makes the design drive them.
# FREQ_MHZ, the clock the timing is checked against, defaults to CLK_HZ. TOP and SOURCES put
# another design through the same flow and checks (the flow's own test does).
#
# Fails (non-zero exit, one line saying why) when a tool fails, the design does not fit, the
# system clock misses FREQ_MHZ, or the timing report has any clock other than the system clock
# (a constant net that clocks DSP or RAM ports nobody registers, a second clock) or a path
# between two clocks: then some path would go unchecked. The only paths without a clock at one
# end are the pins' (inputs into their synchronisers, outputs from their registers); their
# delays are reported too.
#
# Writes OUT/zuv_top_up5k.{json,asc,report.json,summary.txt} (and .bin with PACK) and the
# tools' logs OUT/yosys.log and OUT/nextpnr.log. The summary has name=value lines: the cells
# Yosys mapped to, every kind of site the placer used (cells.KIND=used/available), the fmax of
# the system clock against the target, and the longest delay of each kind of path
# (path.FROM->TO=ns, FROM and TO a clock edge or async), with the clock's rate, the sample rate
# it gives (CLK_HZ / 256) and the audio clocks' direction.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED CLK_HZ)
  set(CLK_HZ 12375000)
endif()
if(CLK_HZ EQUAL 12375000)
  set(use_pll 1)
  set(clock_mhz 12.375)
elseif(CLK_HZ EQUAL 12288000)
  set(use_pll 0)
  set(clock_mhz 12.288)
else()
  message(FATAL_ERROR "fpga_flow: CLK_HZ must be 12375000 (PLL from 12 MHz) or 12288000 (a 12.288 MHz oscillator), not ${CLK_HZ}")
endif()
if(NOT DEFINED I2S_MASTER)
  set(I2S_MASTER 0)
endif()
if(NOT I2S_MASTER MATCHES "^[01]$")
  message(FATAL_ERROR "fpga_flow: I2S_MASTER must be 0 or 1, not ${I2S_MASTER}")
endif()
if(NOT DEFINED FREQ_MHZ)
  set(FREQ_MHZ ${clock_mhz})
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
include(${rtl}/../cmake/zuv_link.cmake) # ZUV_LINK_BAUD
include(${rtl}/sources.cmake)            # the modules
set(top ${ZUV_RTL_TOP_MODULE})
set(top_parameters
    "chparam -set USE_PLL ${use_pll} -set CLK_HZ ${CLK_HZ} -set BAUD ${ZUV_LINK_BAUD} -set I2S_MASTER ${I2S_MASTER} ${top}\n")
zuv_rtl_files(sources ${ZUV_RTL_CORE_MODULES} ${ZUV_RTL_TOP_MODULE})
# The flow's own test runs it on a small design of its own instead (TOP, SOURCES).
if(DEFINED TOP)
  set(top ${TOP})
  set(sources ${SOURCES})
  set(top_parameters "")
endif()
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
  "read_verilog ${source_list}\n"
  "${top_parameters}"
  "synth_ice40 -top ${top} -dsp -json ${OUT}/${top}.json\n")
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
# Every clock of the timing report must be the system clock, and every path must start or end
# at it; a path with no clock at one end is a pin's.
string(JSON clocks LENGTH "${report}" fmax)
if(NOT clocks EQUAL 1)
  set(names "")
  math(EXPR last "${clocks} - 1")
  foreach(i RANGE ${last})
    string(JSON clock MEMBER "${report}" fmax ${i})
    list(APPEND names "${clock}")
  endforeach()
  list(JOIN names ", " names)
  message(FATAL_ERROR "fpga_flow: the timing report has ${clocks} clocks (${names}), not the system clock alone: paths between them are not checked")
endif()
string(JSON clock MEMBER "${report}" fmax 0)
string(JSON fmax GET "${report}" fmax ${clock} achieved)
if(fmax LESS FREQ_MHZ)
  message(FATAL_ERROR "fpga_flow: clock ${clock} reaches ${fmax} MHz, below ${FREQ_MHZ} MHz")
endif()
# The sample rate the system clock gives the codecs (256 fs), in Hz with two decimals.
math(EXPR centi_hz "${CLK_HZ} * 100 / 256")
math(EXPR fs_whole "${centi_hz} / 100")
math(EXPR fs_part "${centi_hz} % 100 + 100")
string(SUBSTRING "${fs_part}" 1 2 fs_part)
string(APPEND summary "clock=${clock}\nclk_hz=${CLK_HZ}\nsample_rate_hz=${fs_whole}.${fs_part}\ni2s_master=${I2S_MASTER}\n"
  "fmax=${fmax}\ntarget=${FREQ_MHZ}\n")
string(JSON paths LENGTH "${report}" critical_paths)
math(EXPR last "${paths} - 1")
foreach(i RANGE ${last})
  string(JSON from GET "${report}" critical_paths ${i} from)
  string(JSON to GET "${report}" critical_paths ${i} to)
  set(ends "")
  foreach(end IN ITEMS "${from}" "${to}")
    if(end STREQUAL "<async>")
      list(APPEND ends async)
    elseif(end STREQUAL "posedge ${clock}" OR end STREQUAL "negedge ${clock}")
      string(REPLACE " ${clock}" "" edge "${end}")
      list(APPEND ends ${edge})
    else()
      message(FATAL_ERROR "fpga_flow: a path from ${from} to ${to} is not timed against the system clock")
    endif()
  endforeach()
  if(ends STREQUAL "async;async")
    message(FATAL_ERROR "fpga_flow: a path runs from a pin to a pin through logic without a register")
  endif()
  string(JSON steps LENGTH "${report}" critical_paths ${i} path)
  math(EXPR steps_last "${steps} - 1")
  set(ns 0)
  foreach(j RANGE ${steps_last})
    string(JSON d GET "${report}" critical_paths ${i} path ${j} delay)
    # CMake's math is integral: sum in picoseconds.
    string(REGEX MATCH "^([0-9]+)(\\.([0-9]*))?" num "${d}")
    set(frac "${CMAKE_MATCH_3}000")
    string(SUBSTRING "${frac}" 0 3 frac)
    math(EXPR ns "${ns} + ${CMAKE_MATCH_1} * 1000 + 1${frac} - 1000")
  endforeach()
  list(JOIN ends "->" name)
  math(EXPR whole "${ns} / 1000")
  math(EXPR part "${ns} % 1000 + 1000")
  string(SUBSTRING "${part}" 1 3 part)
  string(APPEND summary "path.${name}=${whole}.${part}\n")
endforeach()
file(WRITE ${OUT}/${top}.summary.txt "${summary}")
message(STATUS "fpga_flow: ${top} placed and routed, ${OUT}/${top}.summary.txt:\n${summary}")

if(PACK)
  find_program(ICEPACK icepack REQUIRED)
  run_step(icepack ${ICEPACK} ${OUT}/${top}.asc ${OUT}/${top}.bin)
  message(STATUS "fpga_flow: bitstream ${OUT}/${top}.bin")
endif()
