/*
 * Handles the requests with which a test inspects and changes the running lab. control() first
 * turns the body into a JSON object, then compares path and method with one endpoint after
 * another; the first match acts and returns. The endpoints work directly on the state they share
 * with the rest of the service: world_, faults_, options_ and requestLog_. Exceptions thrown on
 * the way are answered with 400, like members that fail a check.
 */
#include "cloud_service.h"
#include "service_answers.h"

// The lab's control interface under /lab/: the world's state, the request log and the faults.
using namespace answers;

HttpResponse CloudService::control(const HttpRequest& request) {
  const std::string path = request.path.toStdString();
  const std::string method = request.method.toStdString();
  Json body = Json::object();
  // An empty body counts as {}, so endpoints can look up members without a check of their own. The
  // body is tested before the path, so even a GET gets 400 if it brings a body that is not an
  // object.
  if (!request.body.isEmpty()) {
    // With exceptions turned off, a syntax error yields a discarded value, which is not an object;
    // one test thus catches broken JSON as well as arrays and plain values.
    body = Json::parse(request.body.toStdString(), nullptr, false);
    if (!body.is_object()) {
      return jsonResponse(400, Json{{"error", "the body must be a JSON object"}});
    }
  }
  const auto bad = [](const std::string& text) {
    return jsonResponse(400, Json{{"error", text}});
  };
  const auto text = [&](const char* name) {
    return textMember(body, name);
  };
  // body.value() throws when a member has a type it cannot convert, such as "after_reads": "3";
  // the catch at the end turns that into a 400.
  try {
    if (path == "/lab/state" && method == "GET") {
      Json state = world_.dump();
      state["faults"] = Json::array();
      for (const Fault& fault : faults_) {
        state["faults"].push_back(fault.toJson());
      }
      state["auto_approve"] =
          options_.autoApprove.empty() ? Json(nullptr) : Json(options_.autoApprove);
      state["auto_deny"] = options_.autoDeny;
      state["token_lifetime"] = options_.tokenLifetimeSeconds;
      return jsonResponse(200, state);
    }
    if (path == "/lab/cameras" && method == "POST") {
      LabProject* project = world_.findProject(text("project"));
      if (!project) {
        return bad("unknown project");
      }
      if (!CloudWorld::findById(project->cameraGroups, text("camera_group"))) {
        return bad("unknown camera_group");
      }
      const Json camera = world_.addCamera(*project, text("camera_group"), text("name"),
                                           text("serial_number"), text("model_name"), text("id"));
      return jsonResponse(201, camera);
    }
    // 13 is the length of "/lab/cameras/", so "/lab/cameras/cam-7" removes "cam-7".
    if (path.rfind("/lab/cameras/", 0) == 0 && method == "DELETE") {
      return world_.removeCamera(path.substr(13))
                 ? jsonResponse(200, Json{{"deleted", path.substr(13)}})
                 : jsonResponse(404, Json{{"error", "no such camera"}});
    }
    if (path == "/lab/camera_groups" && method == "POST") {
      LabProject* project = world_.findProject(text("project"));
      if (!project || text("id").empty()) {
        return bad("a camera group needs a known \"project\" and an \"id\"");
      }
      return jsonResponse(201, world_.addCameraGroup(*project, text("id"), text("name")));
    }
    if (path == "/lab/registrations/complete" && method == "POST") {
      const std::string info = text("connection_info");
      const std::string id = text("registration");
      if (info.empty() && id.empty()) {
        return bad("give \"connection_info\" (or \"registration\")");
      }
      // Either key is enough for a match. If both are given and fit different registrations, the
      // one that comes first in the list is taken.
      for (Registration& registration : world_.registrations) {
        if ((!info.empty() && registration.connectionInfo == info) ||
            (!id.empty() && registration.id == id)) {
          if (registration.completed) {
            return jsonResponse(409, Json{{"error", "the registration is complete already"},
                                          {"registration", registration.id}});
          }
          // A confirmation the service is slow to show: the camera appears only after that many
          // further reads of the project's camera list.
          const auto delay = world_.confirmationDelays.find(text("serial_number"));
          // A delay set for this very serial number wins over the one under "*".
          const auto any = world_.confirmationDelays.find("*");
          const auto found = delay != world_.confirmationDelays.end() ? delay : any;
          // A registration that already carries an autoRegistration skips the delay. With a delay
          // of 3, the first report answers 202 and a second one completes the registration at
          // once, even if no reads came in between.
          if (found != world_.confirmationDelays.end() && found->second > 0 &&
              !registration.autoRegistration) {
            registration.autoRegistration =
                AutoRegistration{text("serial_number"), text("model_name"), found->second};
            // Counting starts at this report, so earlier reads do not shorten the delay.
            registration.readsSeen = 0;
            return jsonResponse(
                202, Json{{"registration", registration.id}, {"after_reads", found->second}});
          }
          const Json camera =
              world_.completeRegistration(registration, text("serial_number"), text("model_name"));
          return jsonResponse(200, Json{{"registration", registration.id}, {"camera", camera}});
        }
      }
      return jsonResponse(404, Json{{"error", "no registration request has this connection_info"}});
    }
    if (path == "/lab/registrations/auto" && method == "POST") {
      // A missing or null serial number switches automatic registration off, so an empty body does
      // too.
      if (!body.contains("serial_number") || body["serial_number"].is_null()) {
        world_.autoRegistration.reset();
        return jsonResponse(200, Json{{"auto", nullptr}});
      }
      const int after = body.value("after_reads", 0);
      if (!body["serial_number"].is_string() || after < 0) {
        return bad("\"serial_number\" must be a string and \"after_reads\" at least 0");
      }
      world_.autoRegistration = AutoRegistration{text("serial_number"), text("model_name"), after};
      return jsonResponse(200, Json{{"auto",
                                     {{"serial_number", text("serial_number")},
                                      {"model_name", text("model_name")},
                                      {"after_reads", after}}}});
    }
    if (path == "/lab/registrations/delay" && method == "POST") {
      // {"serial_number": S or "*", "after_reads": N}; N = 0 removes the delay.
      const int after = body.value("after_reads", 0);
      if (text("serial_number").empty() || after < 0) {
        return bad("\"serial_number\" (or \"*\") and \"after_reads\" of at least 0");
      }
      // A request without "after_reads" counts as 0 and also removes the entry. Entries are
      // independent: removing "*" leaves those of single serial numbers in place.
      if (after == 0) {
        world_.confirmationDelays.erase(text("serial_number"));
      } else {
        world_.confirmationDelays[text("serial_number")] = after;
      }
      return jsonResponse(200,
                          Json{{"serial_number", text("serial_number")}, {"after_reads", after}});
    }
    if (path == "/lab/requests" && method == "GET") {
      return jsonResponse(200, Json{{"requests", Json(requestLog_)}});
    }
    if (path == "/lab/requests" && method == "DELETE") {
      requestLog_.clear();
      return jsonResponse(200, Json{{"requests", Json::array()}});
    }
    if (path == "/lab/faults" && method == "GET") {
      Json list = Json::array();
      for (const Fault& fault : faults_) {
        list.push_back(fault.toJson());
      }
      return jsonResponse(200, Json{{"faults", list}});
    }
    if (path == "/lab/faults" && method == "POST") {
      std::string error;
      const std::optional<Fault> fault = Fault::fromJson(body, &error);
      if (!fault) {
        return bad(error);
      }
      // Order matters: takeFault() picks the first match, so a fault added earlier hides a later
      // one for the same requests until it is used up or cleared.
      faults_.push_back(*fault);
      return jsonResponse(201, fault->toJson());
    }
    if (path == "/lab/faults" && method == "DELETE") {
      faults_.clear();
      return jsonResponse(200, Json{{"faults", Json::array()}});
    }
    // Members are checked and applied one after another, so a 400 for a later member leaves
    // earlier ones in effect: {"auto_deny": true, "token_lifetime": 0} is refused with auto_deny
    // already set.
    if (path == "/lab/oauth" && method == "POST") {
      if (body.contains("auto_approve")) {
        if (body["auto_approve"].is_null()) {
          options_.autoApprove.clear();
        } else if (!world_.findUser(text("auto_approve"))) {
          return bad("\"auto_approve\" names no user");
        } else {
          options_.autoApprove = text("auto_approve");
        }
      }
      if (body.contains("auto_deny")) {
        if (!body["auto_deny"].is_boolean()) {
          return bad("\"auto_deny\" must be true or false");
        }
        options_.autoDeny = body["auto_deny"].get<bool>();
      }
      for (const auto& [name, target] :
           {std::pair{"token_lifetime", &options_.tokenLifetimeSeconds},
            std::pair{"code_lifetime", &options_.codeLifetimeSeconds}}) {
        if (body.contains(name)) {
          if (!body[name].is_number_integer() || body[name].get<qint64>() < 1) {
            return bad(std::string("\"") + name + "\" must be a positive integer");
          }
          *target = body[name].get<qint64>();
        }
      }
      // Reports the settings whether or not they changed, so a POST with an empty body reads them.
      return jsonResponse(
          200, Json{{"auto_approve",
                     options_.autoApprove.empty() ? Json(nullptr) : Json(options_.autoApprove)},
                    {"auto_deny", options_.autoDeny},
                    {"token_lifetime", options_.tokenLifetimeSeconds},
                    {"code_lifetime", options_.codeLifetimeSeconds}});
    }
    if (path == "/lab/tokens/expire" && method == "POST") {
      const qint64 now = nowMs();
      for (auto& [value, access] : world_.accessTokens) {
        // min() keeps a token that ran out earlier at its old time: with now = 1000, expiries 900
        // and 5000 become 900 and 1000. Both are counted in the answer. Refresh tokens stay as
        // they are.
        access.expiresAtMs = std::min(access.expiresAtMs, now);
      }
      return jsonResponse(200, Json{{"expired", world_.accessTokens.size()}});
    }
  } catch (const std::exception& error) {
    return bad(error.what());
  }
  // A known path with an unsupported method lands here too, as 404 rather than 405.
  return jsonResponse(404, Json{{"error", "no such control endpoint: " + method + " " + path}});
}
