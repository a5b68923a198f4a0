#pragma once

#include <QString>

// Where the cloud service is and who the program is to it. Read from the program's settings
// (organisation "Elvaro", application "Elvaro Assistant", group "cloud"); an environment variable
// of the same meaning overrides each:
//   host          ELVARO_CLOUD_HOST           service host, HTTPS ("host" or "host:port")
//   clientId      ELVARO_CLOUD_CLIENT_ID      OAuth client identifier
//   clientSecret  ELVARO_CLOUD_CLIENT_SECRET  OAuth client secret
//   extraCaFile   ELVARO_CLOUD_CA_FILE        PEM file of extra CA certificates to trust
struct CloudSettings {
  QString host;
  QString clientId;
  QString clientSecret;
  QString extraCaFile;

  static CloudSettings load();
};
