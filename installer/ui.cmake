# The Qt front end's widgets and secondary windows, as a static library that
# the program setup, the demo and the tests all link.
find_package(Qt6 REQUIRED COMPONENTS Widgets Gui)

add_library(installer_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BitmapFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Caption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Centring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Gauge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Label.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmoothGradient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiResources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources/installer_ui.qrc
)
set_target_properties(installer_ui PROPERTIES AUTOMOC ON AUTORCC ON)
arv_publish_headers(installer_ui)
# The core supplies the bitmap reader and what the gauge and gradient compute.
target_link_libraries(installer_ui PUBLIC Qt6::Widgets Qt6::Gui installer_core)

# Shows the two windows filled in, for looking at them and for screenshots.
add_executable(ui_demo ${CMAKE_CURRENT_LIST_DIR}/ui_demo.cpp)
set_target_properties(ui_demo PROPERTIES AUTOMOC ON)
target_link_libraries(ui_demo PRIVATE installer_ui)

# The main window and the install run, shared by the program and its tests.
add_library(installer_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBoxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QtHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelectDirectoryDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupFailure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Unit1.cpp
)
set_target_properties(installer_app PROPERTIES AUTOMOC ON)
target_link_libraries(installer_app PUBLIC installer_ui config restore)

# The installer program.
add_executable(setup ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(setup PRIVATE installer_app)

# The install run without a person, for the benchmark.
add_executable(setup_bench ${CMAKE_CURRENT_LIST_DIR}/setup_bench.cpp)
target_link_libraries(setup_bench PRIVATE installer_app)
