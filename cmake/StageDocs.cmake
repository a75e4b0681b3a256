# Run at build time (cmake -P): the documentation as it is installed, in STAGE. Text files larger
# than 4 KB are compressed with gzip -9n, as Debian policy 12.3 asks (no name, no time: the same
# bytes on every build); the pictures and the small pages stay as they are.
#   cmake -DSOURCE=<source dir> -DSTAGE=<folder> -DGZIP=<gzip> -P StageDocs.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(GLOB_RECURSE pages RELATIVE ${SOURCE} ${SOURCE}/docs/*)
list(SORT pages)
foreach(relative README.md ${pages})
  get_filename_component(folder ${STAGE}/${relative} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(SIZE ${SOURCE}/${relative} size)
  if(relative MATCHES "\\.(md|txt|dot)$" AND size GREATER 4096)
    execute_process(COMMAND ${GZIP} -9nc ${SOURCE}/${relative} OUTPUT_FILE ${STAGE}/${relative}.gz
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${relative} failed")
    endif()
  else()
    file(COPY ${SOURCE}/${relative} DESTINATION ${folder})
  endif()
endforeach()
