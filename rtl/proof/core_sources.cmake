# Prints the paths of the core's Verilog files (rtl/sources.cmake's list), separated by commas,
# for the scripts that synthesize or prove them: cmake -P core_sources.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../sources.cmake)
zuv_rtl_files(files ${ZUV_RTL_CORE_MODULES})
list(JOIN files "," text)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
