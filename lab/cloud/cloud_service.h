#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <optional>
#include <string>

#include "cloud_world.h"
#include "http_server.h"

// A way to answer wrongly, for the failure paths of clients.
struct Fault {
  std::string path;    // exact path, or a prefix when it ends in '*'
  std::string method;  // "" matches every method
  std::string mode;    // see kFaultModes
  int status = 0;      // 0: the mode's usual status
  int delayMs = 0;     // wait before answering (any mode)
  int times = -1;      // answers left; -1: until removed
  std::string body;    // "custom" mode
  std::string contentType;
  int repeat = 1;  // "custom": the body this many times over (answers beyond any request size)
  int drop = -1;   // "truncated": bytes taken off the body's end; -1: half the body
  std::string retryAfter;    // a Retry-After header on the answer, as given ("" none)
  std::string bodyContains;  // only requests whose body holds this text ("" every request)

  Json toJson() const;
  // From the JSON of the control interface; the error text explains what is wrong.
  static std::optional<Fault> fromJson(const Json& json, std::string* error);
  // From the command line: PATH=MODE[,status=N][,delay=MS][,times=N][,method=M]
  static std::optional<Fault> fromRule(const QString& rule, std::string* error);
};

struct ServiceOptions {
  qint64 tokenLifetimeSeconds = 3600;
  qint64 codeLifetimeSeconds = 60;
  std::string autoApprove;           // e-mail address of the user who approves every login at once
  bool autoDeny = false;             // every login is denied at once (error=access_denied)
  bool invalidPageNotFound = false;  // a page past the end is 404 "Invalid page." (else empty)
  std::string defaultHost;           // for "next"/"previous" links when a request has no Host
};

class CloudService : public QObject {
  Q_OBJECT
 public:
  CloudService(CloudWorld& world, ServiceOptions options, QObject* parent = nullptr);

  // The service's HTTPS server: OAuth, REST and the lab's control interface under /lab/.
  void handle(const HttpRequest& request, HttpResponder responder);
  // A control-only server (plain HTTP on loopback for other lab programs): /lab/ only.
  void handleControl(const HttpRequest& request, HttpResponder responder);

  void addFault(const Fault& fault) { faults_.push_back(fault); }
  void setDefaultHost(std::string host) { options_.defaultHost = std::move(host); }

 private:
  HttpResponse serve(const HttpRequest& request);
  HttpResponse applyFault(const Fault& fault, const HttpRequest& request);
  void finish(const HttpRequest& request, const HttpResponder& responder,
              const HttpResponse& response);
  std::optional<Fault> takeFault(const HttpRequest& request);
  void logRequest(const HttpRequest& request);

  // One file each: service_oauth.cpp, service_rest.cpp, service_control.cpp.
  HttpResponse authorize(const HttpRequest& request);
  HttpResponse token(const HttpRequest& request);
  HttpResponse api(const HttpRequest& request);
  HttpResponse control(const HttpRequest& request);

  CloudWorld& world_;
  ServiceOptions options_;
  std::deque<Fault> faults_;
  std::deque<Json> requestLog_;
  qint64 requestSequence_ = 0;
};

extern const char* const kFaultModes[];
