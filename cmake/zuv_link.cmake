# The serial link's baud rate for the build: ZUV_LINK_BAUD, read from its one definition,
# LinkBaudRate in device/link_rate.h. The Verilated processor and the FPGA flow are built for
# it, and the tests hold the help texts and manual pages to it. Included by the top-level
# CMakeLists.txt and by scripts run with cmake -P (rtl/fpga_flow.cmake).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../device/link_rate.h zuv_link_line
     REGEX "^inline constexpr std::int32_t LinkBaudRate = [0-9]+;$")
list(LENGTH zuv_link_line zuv_link_lines)
if(NOT zuv_link_lines EQUAL 1 OR NOT zuv_link_line MATCHES "= ([0-9]+)")
  message(FATAL_ERROR "device/link_rate.h: no line 'inline constexpr std::int32_t LinkBaudRate = <number>;'")
endif()
set(ZUV_LINK_BAUD ${CMAKE_MATCH_1})
if(NOT CMAKE_SCRIPT_MODE_FILE)
  # A new rate configures the build afresh.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../device/link_rate.h)
endif()

# The Verilated core's fast line, for long streams in the tests: its receiver at this many
# clocks per bit of the core's 12.288 MHz clock, so verilated with BAUD = ZUV_FAST_LINE_BAUD.
# The harness and the tests take both from ZUV_FAST_LINE_DEFINITIONS (the harness checks them
# against its clock).
set(ZUV_FAST_LINE_CLOCKS_PER_BIT 16)
math(EXPR ZUV_FAST_LINE_BAUD "12288000 / ${ZUV_FAST_LINE_CLOCKS_PER_BIT}")
set(ZUV_FAST_LINE_DEFINITIONS
    ZUV_FAST_LINE_CLOCKS_PER_BIT=${ZUV_FAST_LINE_CLOCKS_PER_BIT} ZUV_FAST_LINE_BAUD=${ZUV_FAST_LINE_BAUD})

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  # Run as `cmake -P cmake/zuv_link.cmake`: prints the rate (scripts/run-bench.sh asks it so).
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${ZUV_LINK_BAUD})
endif()
