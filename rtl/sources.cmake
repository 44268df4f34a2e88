# The processor's Verilog, listed once: the modules of the core (zuv_core and what it
# instantiates) and the board top around it, each rtl/<module>.v. Included by
# rtl/CMakeLists.txt (the lint, rtl/sim's model, tests/gate) and by rtl/fpga_flow.cmake.
set(ZUV_RTL_CORE_MODULES
  zuv_core zuv_uart_rx zuv_wire_decoder zuv_processor zuv_codec_ctl zuv_i2s
  zuv_biquad zuv_heartbeat zuv_codec_mirror zuv_status_report zuv_uart_tx)
set(ZUV_RTL_TOP_MODULE zuv_top_up5k)

# zuv_rtl_files(OUT MODULE...): the paths of the modules' files.
function(zuv_rtl_files out)
  set(files ${ARGN})
  list(TRANSFORM files APPEND .v)
  list(TRANSFORM files PREPEND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
