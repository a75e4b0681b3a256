# dravelon_program(<name> LIBRARY <library> FOLDERS <folder>... [MAIN <file>]): one program of the
# suite. The *.cpp files of the folders (beside this CMakeLists.txt), all but the main file
# (main.cpp of the first folder unless MAIN names another), form the static library that the
# unit tests link too; the program is the main file over that library, the common layer and the
# host layer, built at the top of the build tree and installed in bin/.
function(dravelon_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIBRARY;MAIN" "FOLDERS")
  if(NOT arg_LIBRARY OR NOT arg_FOLDERS)
    message(FATAL_ERROR "dravelon_program(${name}): LIBRARY and FOLDERS are needed")
  endif()
  list(GET arg_FOLDERS 0 first)
  if(NOT arg_MAIN)
    set(arg_MAIN ${first}/main.cpp)
  endif()
  get_filename_component(main ${arg_MAIN} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(sources)
  foreach(folder IN LISTS arg_FOLDERS)
    get_filename_component(directory ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB found CONFIGURE_DEPENDS ${directory}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(REMOVE_ITEM sources ${main})
  add_library(${arg_LIBRARY} STATIC ${sources})
  target_link_libraries(${arg_LIBRARY} PUBLIC common platform)
  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARY})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()
