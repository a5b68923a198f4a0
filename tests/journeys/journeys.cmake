# Journeys through the whole window, as a person makes them: key presses and clicks on what the
# window shows, found by their texts, across screens, against the lab's simulated peers.
add_library(elvaro_journey_person STATIC journeys/person.cpp)
target_include_directories(elvaro_journey_person PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(elvaro_journey_person PUBLIC Qt6::Widgets Qt6::Test)

elvaro_add_test(journey_home_page SOURCES journeys/journey_home_page.cpp agent_lab.h
  LIBS elvaro_journey_person LOCALES LAB elvaro-lab-camera LABELS journey)
elvaro_add_test(journey_device_dialogs SOURCES journeys/journey_device_dialogs.cpp agent_lab.h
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
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/journeys/x11_smoke.sh $<TARGET_FILE:elvaro-assistant>
      $<TARGET_FILE:elvaro-lab-camera> ${subnet}.1 ${subnet}.2)
  # Its Log in takes the login's loopback port, one test at a time.
  set_tests_properties(journey_x11_smoke_${language} PROPERTIES
    ENVIRONMENT "${ELVARO_TEST_ENVIRONMENT};${locale}" TIMEOUT 120
    RESOURCE_LOCK loopback_port_3000 LABELS "journey;lab")
endforeach()

# The main journey on a site: discovery by broadcast inside the namespace site, then registering
# a discovered camera, with the simulated cloud on the program's LAN address.
elvaro_add_site_test(journey_site_registration SOURCES journeys/journey_site_registration.cpp
  LIBS elvaro_journey_person LOCALES KEYCHAIN LABELS journey)

# Several cameras of a site registered at once, by keyboard, with names from a CSV file.
elvaro_add_site_test(journey_site_batch SOURCES journeys/journey_site_batch.cpp
  LIBS elvaro_journey_person LOCALES KEYCHAIN LABELS journey)
