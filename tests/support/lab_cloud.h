#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>

#include "models/cloud_settings.h"

class CloudCamApiCaller;
#include "support/lab_process.h"

// The simulated cloud service for one test: started with the given flags on a loopback address,
// and driven through its control interface.
class LabCloud {
 public:
  using Json = nlohmann::ordered_json;

  // Starts elvaro-lab-cloud with `arguments` added to its address, port and state folder (an
  // --address among them takes the place of 127.0.0.1: the last one given counts).
  static std::unique_ptr<LabCloud> start(const QStringList& arguments);
  // Starts it with the service's contents `seed` (the JSON of --seed) and `user` (password
  // "secret") approved without a browser prompt, `arguments` added.
  static std::unique_ptr<LabCloud> startSeeded(const QByteArray& seed, const QString& user,
                                               const QStringList& arguments = {});

  // Settings that point the program at this service and trust its test CA.
  CloudSettings settings() const;
  QString caFile() const;
  // The control interface over plain HTTP (`--control-port`), ending in "/lab/"; empty without.
  QString controlUrl() const;

  // Calls the control interface (/lab/...) and returns its JSON answer.
  Json control(const QByteArray& method, const QString& path, const Json& body = Json());
  // The requests the service received, oldest first, as the control interface lists them.
  Json requests();

  // Plays the user's browser on the login URL the program opened: follows the service's
  // redirects (to the program's loopback server included) and returns the last URL reached.
  static QUrl playBrowser(const QUrl& loginUrl, const QString& caFile);

  // A client of this service logged in through the played browser (the service approves the
  // user by its flags, --auto-approve); empty, with the reason printed, when the login does not
  // complete.
  QCoro::Task<std::unique_ptr<CloudCamApiCaller>> loggedInClient() const;
  // The flags of a lab camera that tells this service the connection information it receives.
  QStringList cameraReporting() const;

 private:
  std::unique_ptr<LabProcess> process_;
  Json ready_;
};
