# The screen gallery: every screen and dialog step as PNG files (scripts/gallery runs it). Each
# scene asserts its state and passes the layout check, so the gallery is also a test. It starts
# the simulated cloud and a simulated camera of its own.
qt_add_executable(elvaro-gallery gallery/gallery.cpp gallery/scenes.cpp gallery/lab.cpp
  gallery/cloud_scenes.cpp gallery/local_scenes.cpp gallery/agent_scenes.cpp
  gallery/device_scenes.cpp gallery/restorer_scenes.cpp gallery/maintenance_scenes.cpp
  gallery/registrator_scenes.cpp gallery/batch_registration_scenes.cpp)
target_link_libraries(elvaro-gallery PRIVATE elvaro_test_support)
elvaro_reuse_precompiled(elvaro-gallery elvaro_test_pch)
add_dependencies(elvaro-gallery elvaro-lab-cloud elvaro-lab-camera)
# One test for each language, width and font, so that the eight run side by side: the usual font
# (gallery_renders_en_wide) and one half as large again (gallery_renders_en_wide_1.5x).
foreach(language en ja)
  foreach(width wide narrow)
    foreach(font 1x 1.5x)
      if(font STREQUAL "1x")
        set(test gallery_renders_${language}_${width})
      else()
        set(test gallery_renders_${language}_${width}_${font})
      endif()
      add_test(NAME ${test}
        COMMAND elvaro-gallery ${CMAKE_CURRENT_BINARY_DIR}/gallery ${language} ${width} ${font})
      set_property(GLOBAL APPEND PROPERTY ELVARO_CLOUD_TESTS ${test})
      set_tests_properties(${test} PROPERTIES
        ENVIRONMENT "${ELVARO_TEST_ENVIRONMENT};LANG=en_US.UTF-8;LANGUAGE=en" LABELS gallery
        COST 35)
    endforeach()
  endforeach()
endforeach()
qt_add_executable(elvaro-screenshot gallery/screenshot.cpp)
target_link_libraries(elvaro-screenshot PRIVATE Qt6::Gui)
