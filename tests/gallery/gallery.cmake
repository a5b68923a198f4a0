# The screen gallery: every screen and dialog step as PNG files (scripts/gallery runs it). Each
# scene asserts its state and passes the layout check, so the gallery is also a test. It starts
# the simulated cloud and a simulated camera of its own.
qt_add_executable(elvaro-gallery gallery/gallery.cpp gallery/scenes.cpp gallery/lab.cpp
  gallery/cloud_scenes.cpp gallery/local_scenes.cpp gallery/agent_scenes.cpp
  gallery/device_scenes.cpp gallery/restorer_scenes.cpp gallery/maintenance_scenes.cpp
  gallery/registrator_scenes.cpp gallery/batch_registration_scenes.cpp agent_lab.h)
target_link_libraries(elvaro-gallery PRIVATE elvaro_test_support)
elvaro_reuse_precompiled(elvaro-gallery elvaro_test_pch)
add_dependencies(elvaro-gallery elvaro-lab-cloud elvaro-lab-camera)
# One test for each language and width, so that the four run side by side.
foreach(language en ja)
  foreach(width wide narrow)
    set(test gallery_renders_${language}_${width})
    add_test(NAME ${test}
      COMMAND elvaro-gallery ${CMAKE_CURRENT_BINARY_DIR}/gallery ${language} ${width})
    set_property(GLOBAL APPEND PROPERTY ELVARO_CLOUD_TESTS ${test})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "${ELVARO_TEST_ENVIRONMENT};LANG=en_US.UTF-8;LANGUAGE=en" LABELS gallery)
  endforeach()
endforeach()
qt_add_executable(elvaro-screenshot gallery/screenshot.cpp)
target_link_libraries(elvaro-screenshot PRIVATE Qt6::Gui)
