# zuv_library(NAME [QT] SOURCES...): the static library of one folder, whose headers its users
# include from the root of the tree ("device/fpga_zuv.h"). Qt's moc runs only on a library
# marked QT (one with Q_OBJECT classes: the panel's windows, the emulator's window); the rest is
# plain C++ to the build, whatever it links.
function(zuv_library name)
  cmake_parse_arguments(ARG "QT" "" "" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()
