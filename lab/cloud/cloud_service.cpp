/*
 * Takes a request from arrival to reply. Paths under /lab/ go straight to the control interface;
 * the others are logged, checked against the faults set up, and answered by the normal handlers or
 * by the fault, at once or after its delay. Both entry points send their replies through finish,
 * which also writes one log line for each.
 */
#include "cloud_service.h"

#include <QTimer>

#include "service_answers.h"

// Receiving a request: the log of requests, the faults set up for it, and the part that answers.
using namespace answers;

namespace {
constexpr size_t kRequestLogLimit = 2000;
}  // namespace

CloudService::CloudService(CloudWorld& world, ServiceOptions options, QObject* parent)
    : QObject(parent), world_(world), options_(std::move(options)) {}

void CloudService::handle(const HttpRequest& request, HttpResponder responder) {
  // Handled before logging and faults, so control traffic does not fill the request log and a
  // fault that matches every path cannot block the control interface.
  if (request.path.startsWith("/lab/")) {
    finish(request, responder, control(request));
    return;
  }
  logRequest(request);
  const std::optional<Fault> fault = takeFault(request);
  if (!fault) {
    finish(request, responder, serve(request));
    return;
  }
  // Captures copies because a delayed answer runs after handle has returned, when its references
  // may be gone. The fault is taken on arrival, but its reply is made only once the delay is over.
  const auto answer = [this, request, responder, fault = *fault] {
    HttpResponse response = applyFault(fault, request);
    if (!fault.retryAfter.empty()) {
      response.setHeader("Retry-After", QByteArray::fromStdString(fault.retryAfter));
    }
    finish(request, responder, response);
  };
  if (fault->delayMs > 0) {
    QTimer::singleShot(fault->delayMs, this, answer);
  } else {
    answer();
  }
}

void CloudService::handleControl(const HttpRequest& request, HttpResponder responder) {
  finish(request, responder,
         request.path.startsWith("/lab/") ? control(request) : detail(404, "Not found."));
}

void CloudService::finish(const HttpRequest& request, const HttpResponder& responder,
                          const HttpResponse& response) {
  // Paths only: queries and bodies may carry codes, tokens and passwords.
  qCInfo(lc).noquote() << request.method << QString::fromUtf8(request.path)
                       << (response.dropConnection ? QStringLiteral("(dropped)")
                                                   : QString::number(response.status));
  responder.send(response);
}

void CloudService::logRequest(const HttpRequest& request) {
  Json headers = Json::array();
  for (const auto& [name, value] : request.headers) {
    // Pairs in an array, unlike an object's members, keep repeated header names and their order.
    headers.push_back(Json::array({name.toStdString(), value.toStdString()}));
  }
  // Numbering starts at 1 and goes on when old entries are dropped: the 2001st request pushes out
  // number 1. The base64 copy keeps the exact bytes of a body that is not valid UTF-8, which a
  // JSON string cannot carry.
  requestLog_.push_back({{"seq", ++requestSequence_},
                         {"method", request.method.toStdString()},
                         {"path", request.path.toStdString()},
                         {"query", request.query.toStdString()},
                         {"headers", headers},
                         {"body", request.body.toStdString()},
                         {"body_base64", request.body.toBase64().toStdString()}});
  while (requestLog_.size() > kRequestLogLimit) {
    requestLog_.pop_front();
  }
}

HttpResponse CloudService::serve(const HttpRequest& request) {
  try {
    if (request.path == "/oauth/authorize/") {
      return authorize(request);
    }
    // Must come before the "/api/" prefix test, which would also match this path.
    if (request.path == "/api/v1/auth/oauth/token/") {
      return token(request);
    }
    if (request.path.startsWith("/api/")) {
      return api(request);
    }
    return htmlResponse(404, "<!DOCTYPE html><html><body><h1>Not Found</h1></body></html>\n");
  } catch (const std::exception& error) {
    qCWarning(lc).noquote() << "internal error:" << error.what();
    return htmlResponse(500,
                        "<!DOCTYPE html><html><body><h1>Server Error (500)</h1></body>"
                        "</html>\n");
  }
}
