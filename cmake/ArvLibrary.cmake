# Each library publishes only its own folder. Its headers are included as
# "FOLDER/name.h" through an include root that holds that folder alone, so a
# layer reaches the headers of the libraries it links and nothing else: a
# stray #include of an unlinked layer fails to compile instead of linking by
# accident.
# A layer whose libraries live in subfolders (installer/qt) names the layer's
# folder as the second argument.
function(arv_publish_headers target)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 1)
    get_filename_component(dir ${ARGV1} ABSOLUTE)
  endif()
  get_filename_component(folder ${dir} NAME)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${dir} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
