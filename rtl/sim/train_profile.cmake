# The training step of the model's profile-guided build: runs TRAINER with its profile files
# going to DIR (named after the instrumented objects' paths, which hold FROM, the training
# model's folder) and renames them for the objects of the model proper (TO in their paths).
#
#   cmake -DTRAINER=<zuv-rtl-train> -DDIR=<profile folder> -DFROM=<name> -DTO=<name> -P train_profile.cmake

cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND "${TRAINER}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the training run of the RTL model failed (${status})")
endif()
file(GLOB profiles "${DIR}/*.gcda")
set(renamed 0)
foreach(f IN LISTS profiles)
  get_filename_component(name "${f}" NAME)
  string(REPLACE "${FROM}" "${TO}" target_name "${name}")
  if(NOT target_name STREQUAL name)
    file(RENAME "${f}" "${DIR}/${target_name}")
    math(EXPR renamed "${renamed} + 1")
  endif()
endforeach()
if(renamed EQUAL 0)
  message(FATAL_ERROR "the training run of the RTL model left no profile for ${TO} in ${DIR}")
endif()
file(TOUCH "${DIR}/trained")
