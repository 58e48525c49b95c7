# Each library publishes only its own folder. Its headers are included as
# "FOLDER/name.h" through an include root that holds that folder alone, so a
# layer reaches the headers of the libraries it links and nothing else: a
# stray #include of an unlinked layer fails to compile instead of linking by
# accident.
function(arv_publish_headers target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
