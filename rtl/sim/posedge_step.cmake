# Writes OUT, a header with one inline function PREFIX_Posedge(root): one rising edge of clk,
# as the model's eval() runs it when clk alone has risen, without eval()'s scheduling loops.
#
#   cmake -DMDIR=<verilator --Mdir> -DPREFIX=Vzuv_core -DOUT=<header> -P posedge_step.cmake
#
# The function calls the functions Verilator generated for the input-driven logic ("ico") and
# for the logic after the edge ("nba"), in the order eval() calls them. That is only the same
# as eval() while the model is scheduled the way it is read here: the act region triggered by
# the rising edge of clk alone, the ico region run once per eval, no act-region logic. This
# script reads the generated scheduling code and stops the build with an error when any of
# that differs (another Verilator, another clock or edge in the design): the harness must then
# be looked at again, never quietly run a model it no longer steps right.

cmake_minimum_required(VERSION 3.21)

foreach(var MDIR PREFIX OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "posedge_step.cmake: ${var} not given")
  endif()
endforeach()

set(ROOT "${PREFIX}___024root")
# Verilator splits a large model's code over several files (__0.cpp, __1.cpp, ...); the ones
# for the first evaluation (__Slow) are not read.
file(GLOB sources "${MDIR}/${ROOT}__DepSet_*.cpp")
list(FILTER sources EXCLUDE REGEX "__Slow\\.cpp$")
if(NOT sources)
  message(FATAL_ERROR "posedge_step.cmake: no ${ROOT}__DepSet_*.cpp in ${MDIR}")
endif()
set(code "")
foreach(f IN LISTS sources)
  file(READ "${f}" text)
  string(APPEND code "${text}\n")
endforeach()

function(fail why)
  message(FATAL_ERROR "The harness's clock step does not fit this Verilator model of ${PREFIX}: ${why}. "
                      "rtl/sim/posedge_step.cmake and rtl/sim/rtl_harness.cpp step the model by the "
                      "functions Verilator generates; read the generated ${ROOT}___eval and adapt them.")
endfunction()

# The statements of function NAME, without the debug-only parts and the generated boilerplate,
# each on one line with single spaces.
function(body NAME OUTVAR)
  string(FIND "${code}" "void ${ROOT}___${NAME}(${ROOT}* vlSelf) {" at)
  if(at LESS 0)
    fail("no function ${ROOT}___${NAME}")
  endif()
  string(SUBSTRING "${code}" ${at} -1 rest)
  string(FIND "${rest}" "\n}\n" end)
  string(SUBSTRING "${rest}" 0 ${end} text)
  string(APPEND text "\n")
  string(REGEX REPLACE "#ifdef VL_DEBUG[^#]*#endif" "" text "${text}")
  string(FIND "${text}" "\n" eol) # past the signature
  math(EXPR eol "${eol} + 1")
  string(SUBSTRING "${text}" ${eol} -1 text)
  string(REGEX REPLACE "[ \t]*if \\(false && vlSelf\\) {}[^\n]*\n" "" text "${text}")
  string(REGEX REPLACE "[ \t]*${PREFIX}__Syms\\* const __restrict vlSymsp VL_ATTR_UNUSED = vlSelf->vlSymsp;\n" "" text "${text}")
  string(REGEX REPLACE "[ \t]*VL_DEBUG_IF\\([^\n]*\n" "" text "${text}")
  string(REGEX REPLACE "[ \t]*// Body\n" "" text "${text}")
  string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
  string(STRIP "${text}" text)
  set(${OUTVAR} "${text}" PARENT_SCOPE)
endfunction()

body(eval_triggers__ico ico_triggers)
if(NOT ico_triggers STREQUAL "vlSelf->__VicoTriggered.at(0U) = (0U == vlSelf->__VicoIterCount);")
  fail("the ico region is triggered otherwise than once per eval: ${ico_triggers}")
endif()
body(eval_triggers__act act_triggers)
set(posedge "vlSelf->__VactTriggered.at(0U) = ((IData)(vlSelf->clk) & (~ (IData)(vlSelf->__Vtrigrprev__TOP__clk))); vlSelf->__Vtrigrprev__TOP__clk = vlSelf->clk;")
if(NOT act_triggers STREQUAL posedge)
  fail("the act region has other triggers than the rising edge of clk: ${act_triggers}")
endif()
body(eval_act act)
if(NOT act STREQUAL "")
  fail("the act region runs logic of its own: ${act}")
endif()

# REGION's functions (ico or nba), called in order under its only trigger.
function(calls REGION OUTVAR)
  body(eval_${REGION} text)
  string(TOLOWER "${REGION}" region)
  string(REGEX REPLACE "vlSelf->__Vm_traceActivity\\[[0-9]+U\\] = 1U;" "" text "${text}") # waveforms only
  string(REGEX REPLACE "[ ]+" " " text "${text}")
  set(prefix "if (vlSelf->__V${REGION}Triggered.at(0U)) { ")
  string(LENGTH "${prefix}" n)
  string(SUBSTRING "${text}" 0 ${n} head)
  if(NOT head STREQUAL prefix)
    fail("eval_${REGION} is not one block under its first trigger: ${text}")
  endif()
  string(SUBSTRING "${text}" ${n} -1 text)
  string(REGEX REPLACE " ?}$" "" text "${text}")
  string(REGEX MATCHALL "[^;]+" statements "${text}") # each without its ;
  set(names "")
  foreach(s IN LISTS statements)
    string(STRIP "${s}" s)
    if(s STREQUAL "")
      continue()
    endif()
    if(NOT s MATCHES "^(${ROOT}___[A-Za-z0-9_]+)\\(vlSelf\\)$")
      fail("eval_${REGION} does more than call functions: ${s}")
    endif()
    list(APPEND names "${CMAKE_MATCH_1}")
  endforeach()
  if(NOT names)
    fail("eval_${REGION} calls nothing")
  endif()
  set(${OUTVAR} "${names}" PARENT_SCOPE)
endfunction()

calls(ico ico_calls)
calls(nba nba_calls)
# The trigger vectors have room for one trigger each.
file(READ "${MDIR}/${ROOT}.h" root_header)

# The ico region (logic fed by the inputs) need not run at the edge when nothing it writes
# reaches the logic after the edge: each of its variables is an output port that logic never
# reads, or one that logic assigns before it reads it. That logic then makes them again from the
# state after the edge, and eval() makes the outputs again too. Otherwise it runs, as in eval().
set(nba_code "")
foreach(f IN LISTS nba_calls)
  string(REPLACE "${ROOT}___" "" name "${f}")
  body(${name} text)
  string(APPEND nba_code " ${text}")
endforeach()

# Whether the logic after the edge assigns vlSelf->VAR before anything reads it: its first
# mention there is an assignment, either in the functions' own body (outside every block) or,
# for the temporaries of an inlined function (__Vfunc_*, set on entry to each inlined call
# before its body reads them), anywhere. OUTVAR is TRUE or FALSE.
function(assigned_first VAR OUTVAR)
  set(${OUTVAR} FALSE PARENT_SCOPE)
  if(nba_code MATCHES "${ROOT}___[A-Za-z0-9_]+\\(")
    return() # it calls functions of its own, which are not read here
  endif()
  set(rest "${nba_code}")
  set(skipped 0)
  while(TRUE)
    string(FIND "${rest}" "vlSelf->${VAR}" at)
    if(at LESS 0)
      return()
    endif()
    string(LENGTH "vlSelf->${VAR}" n)
    math(EXPR after "${at} + ${n}")
    string(SUBSTRING "${rest}" ${after} 3 next)
    if(NOT next MATCHES "^[A-Za-z0-9_]")
      break()
    endif()
    string(SUBSTRING "${rest}" ${after} -1 rest)
    math(EXPR skipped "${skipped} + ${after}")
  endwhile()
  if(NOT next MATCHES "^ = " OR next MATCHES "^ ==")
    return()
  endif()
  if(NOT VAR MATCHES "^__Vfunc_")
    math(EXPR end "${skipped} + ${at}")
    string(SUBSTRING "${nba_code}" 0 ${end} before)
    string(REGEX MATCHALL "{" opens "${before}")
    string(REGEX MATCHALL "}" closes "${before}")
    list(LENGTH opens o)
    list(LENGTH closes c)
    if(NOT o EQUAL c)
      return()
    endif()
  endif()
  set(${OUTVAR} TRUE PARENT_SCOPE)
endfunction()

set(ico_outputs_only TRUE)
set(ico_outputs "")   # output ports the logic after the edge never reads
set(ico_remade "")    # variables that logic assigns before reading them
foreach(f IN LISTS ico_calls)
  string(REPLACE "${ROOT}___" "" name "${f}")
  body(${name} text)
  if(text MATCHES "vlSelf->[A-Za-z0-9_]+\\[[^]]*\\] = " OR text MATCHES "VL_ASSIGN" OR text MATCHES "vlSelf->[A-Za-z0-9_]+ [-+*/&|^<>]+= ")
    set(ico_outputs_only FALSE)
  endif()
  string(REGEX MATCHALL "vlSelf->[A-Za-z0-9_]+ = " writes "${text}")
  list(REMOVE_DUPLICATES writes)
  foreach(w IN LISTS writes)
    string(REGEX REPLACE "vlSelf->([A-Za-z0-9_]+) = " "\\1" var "${w}")
    string(REGEX MATCHALL "vlSelf->${var}[^A-Za-z0-9_]" uses "${nba_code}")
    string(REGEX MATCHALL "vlSelf->${var} = " sets "${nba_code}")
    list(LENGTH uses used)
    list(LENGTH sets set)
    if(root_header MATCHES "VL_OUT[0-9A-Z]*\\(${var}," AND used EQUAL set)
      list(APPEND ico_outputs ${var})
    else()
      assigned_first(${var} first)
      if(first)
        list(APPEND ico_remade ${var})
      else()
        set(ico_outputs_only FALSE)
      endif()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES ico_outputs)
foreach(region ico act nba)
  if(NOT root_header MATCHES "VlTriggerVec<1> __V${region}Triggered;")
    fail("the ${region} region has more than one trigger")
  endif()
endforeach()

set(header "// Generated by rtl/sim/posedge_step.cmake from Verilator's model ${PREFIX}: do not edit.\n#pragma once\n#include \"${ROOT}.h\"\n\n")
foreach(f IN LISTS ico_calls nba_calls)
  string(APPEND header "void ${f}(${ROOT}* vlSelf);\n")
endforeach()
set(step_calls ${ico_calls} ${nba_calls})
string(APPEND header "\n// One rising edge of clk: clk is left high and recorded as seen, so that a later eval() finds no edge.\n")
if(ico_outputs_only)
  set(step_calls ${nba_calls})
  string(JOIN ", " list ${ico_outputs})
  list(LENGTH ico_remade remade)
  string(APPEND header "// The logic fed by the inputs alone is left out: it makes outputs that the logic after the edge never\n"
                       "// reads (${list}; those the edge does not make again keep their value) and ${remade} variables that\n"
                       "// the logic after the edge assigns before reading them.\n")
endif()
string(APPEND header "inline void ${PREFIX}_Posedge(${ROOT}* vlSelf)\n{\n    vlSelf->clk = 1;\n    vlSelf->__Vtrigrprev__TOP__clk = 1;\n")
foreach(f IN LISTS step_calls)
  string(APPEND header "    ${f}(vlSelf);\n")
endforeach()
string(APPEND header "}\n")
file(WRITE "${OUT}.tmp" "${header}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
