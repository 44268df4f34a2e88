# The clock step leaves out the logic fed by the inputs only when nothing it writes reaches the
# logic after the edge. Each case is a small model in Verilator's generated form, run through
# rtl/sim/posedge_step.cmake; the step must call the input logic exactly when the case says.
#
#   cmake -DSTEP=<rtl/sim/posedge_step.cmake> -DWORK=<folder> -P ico_cases.cmake

cmake_minimum_required(VERSION 3.21)

set(ROOT Vcase___024root)

# case NAME KEPT ICO NBA: KEPT is whether the step must run the input logic.
function(run_case NAME KEPT ICO NBA)
  set(mdir ${WORK}/${NAME})
  file(REMOVE_RECURSE ${mdir})
  file(MAKE_DIRECTORY ${mdir})
  file(WRITE ${mdir}/${ROOT}.h
    "class ${ROOT} {\n  VL_IN8(clk,0,0);\n  VL_OUT(dbg_word,31,0);\n  CData/*0:0*/ __Vtrigrprev__TOP__clk;\n"
    "  VlTriggerVec<1> __VicoTriggered;\n  VlTriggerVec<1> __VactTriggered;\n  VlTriggerVec<1> __VnbaTriggered;\n};\n")
  file(WRITE ${mdir}/${ROOT}__DepSet_h0__0.cpp
    "void ${ROOT}___ico_sequent__TOP__0(${ROOT}* vlSelf) {\n    // Body\n${ICO}\n}\n"
    "void ${ROOT}___eval_triggers__ico(${ROOT}* vlSelf) {\n    // Body\n"
    "    vlSelf->__VicoTriggered.at(0U) = (0U == vlSelf->__VicoIterCount);\n}\n"
    "void ${ROOT}___eval_ico(${ROOT}* vlSelf) {\n    // Body\n    if (vlSelf->__VicoTriggered.at(0U)) {\n"
    "        ${ROOT}___ico_sequent__TOP__0(vlSelf);\n    }\n}\n"
    "void ${ROOT}___eval_triggers__act(${ROOT}* vlSelf) {\n    // Body\n"
    "    vlSelf->__VactTriggered.at(0U) = ((IData)(vlSelf->clk) & (~ (IData)(vlSelf->__Vtrigrprev__TOP__clk)));\n"
    "    vlSelf->__Vtrigrprev__TOP__clk = vlSelf->clk;\n}\n"
    "void ${ROOT}___eval_act(${ROOT}* vlSelf) {\n    // Body\n}\n"
    "void ${ROOT}___nba_sequent__TOP__0(${ROOT}* vlSelf) {\n    // Body\n${NBA}\n}\n"
    "void ${ROOT}___eval_nba(${ROOT}* vlSelf) {\n    // Body\n    if (vlSelf->__VnbaTriggered.at(0U)) {\n"
    "        ${ROOT}___nba_sequent__TOP__0(vlSelf);\n    }\n}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMDIR=${mdir} -DPREFIX=Vcase -DOUT=${mdir}/step.h -P ${STEP}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NAME}: the step was refused: ${err}")
  endif()
  file(READ ${mdir}/step.h header)
  string(FIND "${header}" "    ${ROOT}___ico_sequent__TOP__0(vlSelf);" call)
  if(call LESS 0)
    set(ran FALSE)
  else()
    set(ran TRUE)
  endif()
  if(NOT ran STREQUAL KEPT)
    message(FATAL_ERROR "${NAME}: the step runs the input logic: ${ran}, should: ${KEPT}\n${header}")
  endif()
  message(STATUS "${NAME}: input logic run: ${ran}")
endfunction()

set(ico "    vlSelf->held = vlSelf->sel & vlSelf->state;\n    vlSelf->dbg_word = vlSelf->held;")
# Made again at the top of the logic after the edge: left out.
run_case(remade FALSE "${ico}"
  "    vlSelf->state = vlSelf->state + 1U;\n    vlSelf->held = vlSelf->sel & vlSelf->state;\n    vlSelf->dbg_word = vlSelf->held;")
# Read by that logic before it assigns it: the edge needs it.
run_case(read_first TRUE "${ico}"
  "    vlSelf->state = vlSelf->held + 1U;\n    vlSelf->held = vlSelf->sel & vlSelf->state;\n    vlSelf->dbg_word = vlSelf->held;")
# Never assigned there, only read: needed.
run_case(read_only TRUE "${ico}"
  "    vlSelf->state = vlSelf->held;\n    vlSelf->dbg_word = vlSelf->state;")
# Assigned first, but inside a block that may not run: needed.
run_case(assigned_in_block TRUE "${ico}"
  "    if (vlSelf->rst) {\n        vlSelf->held = 0U;\n    }\n    vlSelf->state = vlSelf->held;\n    vlSelf->dbg_word = vlSelf->state;")
# A name that only begins like the variable is not its assignment.
run_case(longer_name TRUE "${ico}"
  "    vlSelf->held_x = 0U;\n    vlSelf->state = vlSelf->held;\n    vlSelf->dbg_word = vlSelf->state;")
# An inlined function's temporaries, set on entry to the call inside a block: left out.
run_case(function_temporary FALSE
  "    vlSelf->__Vfunc_f__1__sel = vlSelf->sel;\n    vlSelf->dbg_word = vlSelf->__Vfunc_f__1__sel;"
  "    if (vlSelf->state) {\n        vlSelf->__Vfunc_f__1__sel = vlSelf->sel;\n        vlSelf->dbg_word = vlSelf->__Vfunc_f__1__sel;\n    }")
# A write to an array element: needed, whatever follows.
run_case(array_write TRUE "    vlSelf->mem[vlSelf->sel] = 1U;"
  "    vlSelf->mem[0U] = 0U;")
