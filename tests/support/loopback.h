#pragma once

#include <QString>

// The loopback addresses of the tests, the gallery and the benchmarks, in one table. A program
// that runs beside others binds addresses of a block 127.<block>.0.0/16 of its own, so that no
// two of them take the same address and port; a test run in English and in Japanese takes its
// block and the next one (test_support::ownHost). A new test takes a free block here.
namespace loopback {

// The second byte of each program's block.
enum Block : int {
  labCamera = 61,                     // test_lab_camera (and the fuzz seeds' 127.61.7.x)
  labFirmware = 62,                   // test_lab_firmware
  localDeviceConnector = 63,          // test_local_device_connector
  tesmoApiCaller = 73,                // test_tesmo_api_caller
  agentDialogs = 74,                  // test_agent_dialogs, 75 in Japanese
  benchAgent = 76,                    // bench_agent
  benchPeers = 77,                    // bench_firmware, bench_hostile (run one after the other)
  localDeviceInformationDialog = 78,  // test_local_device_information_dialog, 79 in Japanese
  restorerDialogs = 84,               // test_restorer_dialogs, 85 in Japanese
  deviceRegistratorDialog = 86,       // test_device_registrator_dialog, 87 in Japanese
  benchRegistration = 88,             // bench_registration
  gallery = 89,                       // the gallery, one address a process (tests/gallery/lab)
  journeys = 90,                      // the journeys, 91 in Japanese; one third byte a journey
  journeySubnets = 92,                // 92 and 93: the subnets of tests/journeys/journeys.cmake
  batchBackup = 96,                   // test_batch_backup, 97 in Japanese
  homePage = 102,                     // test_home_page, 103 in Japanese
  batchRegistration = 110,            // test_batch_registration
  batchRegistrationDialog = 112,      // test_batch_registration_dialog, 113 in Japanese
  cloudThroughProxy = 122,            // test_cloud_through_proxy
  proxyLogin = 123,                   // test_proxy_login
  maintenanceDialogs = 141,           // test_maintenance_dialogs, 142 in Japanese
  benchCameraLogs = 147,              // bench_camera_logs
};

// 127.<block>.<third>.<fourth>.
inline QString address(int block, int third, int fourth) {
  return QStringLiteral("127.%1.%2.%3").arg(block).arg(third).arg(fourth);
}

// Where the lab programs listen unless told otherwise, and what a program binds that runs alone
// or on a port the system picks.
inline const QString kHost = QStringLiteral("127.0.0.1");

}  // namespace loopback
