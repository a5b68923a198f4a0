# Journeys through the whole window, as a person makes them: key presses and clicks on what the
# window shows, found by their texts, across screens, against the lab's simulated peers.
add_library(elvaro_journey_person STATIC journeys/person.cpp)
target_include_directories(elvaro_journey_person PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(elvaro_journey_person PUBLIC Qt6::Widgets Qt6::Test)

elvaro_add_test(journey_home_page SOURCES journeys/journey_home_page.cpp
  LIBS elvaro_journey_person LOCALES LAB elvaro-lab-camera LABELS journey)
elvaro_add_test(journey_device_dialogs SOURCES journeys/journey_device_dialogs.cpp
  LIBS elvaro_journey_person LOCALES KEYCHAIN LOGIN LAB elvaro-lab-camera elvaro-lab-cloud
  LABELS journey)
elvaro_add_test(journey_cloud_login SOURCES journeys/journey_cloud_login.cpp
  LIBS elvaro_journey_person LOCALES KEYCHAIN LOGIN BROWSER LAB elvaro-lab-cloud LABELS journey)

# The real program under Xvfb with real X input events, in both languages, each on its own
# display (Xvfb picks a free one) and its own loopback addresses.
foreach(language en ja)
  if(language STREQUAL "ja")
    set(locale LANG=ja_JP.UTF-8 LANGUAGE=ja)
    set(subnet 127.93.0)
  else()
    set(locale LANG=en_US.UTF-8 LANGUAGE=en)
    set(subnet 127.92.0)
  endif()
  add_test(NAME journey_x11_smoke_${language}
    COMMAND ${ELVARO_OWN_LOOPBACK} ${CMAKE_CURRENT_SOURCE_DIR}/journeys/x11_smoke.sh
      $<TARGET_FILE:elvaro-assistant>
      $<TARGET_FILE:elvaro-lab-camera> ${subnet}.1 ${subnet}.2)
  # Its Log in takes the login's loopback port 3000: a loopback of its own, or one at a time.
  set_tests_properties(journey_x11_smoke_${language} PROPERTIES
    ENVIRONMENT "${ELVARO_TEST_ENVIRONMENT};${locale}" TIMEOUT 120 LABELS "journey;lab"
    ${ELVARO_PORT_3000_LOCK})
endforeach()

# The main journey on a site: discovery by broadcast inside the namespace site, then registering
# a discovered camera, with the simulated cloud on the program's LAN address.
elvaro_add_site_test(journey_site_registration SOURCES journeys/journey_site_registration.cpp
  LIBS elvaro_journey_person LOCALES KEYCHAIN LABELS journey COST 13)

# Through the real AT-SPI bus (pyatspi) against the real program under Xvfb, inside a namespace
# site whose cameras it discovers: found by names alone and used through AT-SPI's interfaces.
foreach(language en ja)
  if(language STREQUAL "ja")
    set(locale LANG=ja_JP.UTF-8 LANGUAGE=ja)
  else()
    set(locale LANG=en_US.UTF-8 LANGUAGE=en)
  endif()
  add_test(NAME journey_atspi_${language} COMMAND ${PROJECT_SOURCE_DIR}/lab/site/site run
    --camera-file ${PROJECT_SOURCE_DIR}/lab/site/test-cameras.json --subnets 2
    --probe-delay-max-ms 40 --camera-program $<TARGET_FILE:elvaro-lab-camera>
    -- ${CMAKE_CURRENT_SOURCE_DIR}/journeys/atspi_journey.sh $<TARGET_FILE:elvaro-assistant>
      ${language})
  set_tests_properties(journey_atspi_${language} PROPERTIES
    ENVIRONMENT "${ELVARO_TEST_ENVIRONMENT};${locale}" TIMEOUT 180 SKIP_RETURN_CODE 77
    LABELS "journey;lab;site" COST 20 ${ELVARO_SITE_LOCK})
endforeach()

# The main journey on a site with the keyboard alone: not one mouse event from start to a
# registered camera.
elvaro_add_site_test(journey_keyboard_registration
  SOURCES journeys/journey_keyboard_registration.cpp
  LIBS elvaro_journey_person LOCALES KEYCHAIN LABELS journey COST 15)

# Several cameras of a site registered at once, by keyboard, with names from a CSV file.
elvaro_add_site_test(journey_site_batch SOURCES journeys/journey_site_batch.cpp
  LIBS elvaro_journey_person LOCALES KEYCHAIN LABELS journey COST 15)
