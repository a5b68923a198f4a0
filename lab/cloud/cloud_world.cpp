/*
 * Holds the state of a simulated camera cloud in memory and changes it: filling it from a JSON
 * seed, looking up entries, adding and removing cameras, finishing registrations and giving a JSON
 * snapshot. Seed entries pass through small checking helpers that throw at the first faulty value.
 * Cameras made later, whether generated or registered, go through addCamera, which keeps ids
 * unique within a project, while seed cameras are stored as written. Lookups search from the front
 * and return pointers into the containers, with null for no match. Registrations finish either by
 * a direct call or after enough reads of a project's camera list.
 */
#include "cloud_world.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <algorithm>
#include <stdexcept>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_world")

[[noreturn]] void seedError(const std::string& where, const std::string& what) {
  // The text reads from the general to the particular, for example "seed: project p1: listed
  // twice".
  throw std::runtime_error("seed: " + where + ": " + what);
}

// An empty string passes; only a missing member or one of another type is an error.
std::string requiredText(const Json& object, const char* name, const std::string& where) {
  if (!object.contains(name)) {
    seedError(where, std::string("missing \"") + name + "\"");
  }
  if (!object[name].is_string()) {
    seedError(where, std::string("\"") + name + "\" must be a string");
  }
  return object[name].get<std::string>();
}

// A missing member gives an empty list, so the caller decides whether that is allowed. A null
// member is not missing and throws.
std::vector<std::string> textList(const Json& object, const char* name, const std::string& where) {
  std::vector<std::string> list;
  if (!object.contains(name)) {
    return list;
  }
  if (!object[name].is_array()) {
    seedError(where, std::string("\"") + name + "\" must be an array of strings");
  }
  for (const Json& item : object[name]) {
    if (!item.is_string()) {
      seedError(where, std::string("\"") + name + "\" must be an array of strings");
    }
    list.push_back(item.get<std::string>());
  }
  return list;
}

// The result is a reference into the given object, which must outlive it. The static empty array
// exists so that a missing member can be returned the same way, without a dangling reference.
const Json& arrayMember(const Json& object, const char* name, const std::string& where) {
  static const Json empty = Json::array();
  if (!object.contains(name)) {
    return empty;
  }
  if (!object[name].is_array()) {
    seedError(where, std::string("\"") + name + "\" must be an array");
  }
  return object[name];
}

// Pads with zeros but never cuts: 7 with width 4 gives "0007", 12345 stays "12345". The comparison
// comes first because the subtraction is unsigned and would wrap for longer texts.
std::string number(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < size_t(width) ? width - text.size() : 0, '0') + text;
}

// Shared by all projects and worlds of the process and never reset, so generated serial numbers do
// not repeat when several projects are filled.
int generatedSerial = 0;
}  // namespace

std::string randomToken(int length) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string token;
  token.reserve(length);
  for (int i = 0; i < length; ++i) {
    // sizeof counts the terminating zero of the alphabet, and the bound is exclusive: 63 - 1 = 62
    // gives indexes 0 to 61.
    token += alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)];
  }
  return token;
}

// The lenient counterpart of requiredText, for records that may have odd members. A caller cannot
// tell a missing member from an empty one.
std::string textMember(const Json& object, const char* name) {
  if (!object.is_object()) {
    return {};
  }
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Entries are added as they are read, so after an exception the ones before the faulty entry
// remain. A missing section counts as an empty one.
void CloudWorld::loadSeed(const Json& seed) {
  if (!seed.is_object()) {
    seedError("top level", "must be a JSON object");
  }
  for (const Json& client : arrayMember(seed, "clients", "top level")) {
    const std::string where = "a client";
    if (!client.is_object()) {
      seedError(where, "must be an object");
    }
    LabClient labClient{requiredText(client, "client_id", where),
                        requiredText(client, "client_secret", where),
                        textList(client, "redirect_uris", where)};
    if (labClient.redirectUris.empty()) {
      seedError("client " + labClient.id, "needs at least one redirect URI");
    }
    // A client with a known id replaces the earlier one, unlike users and projects, where a
    // repeated key is an error.
    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                 [&](const LabClient& c) { return c.id == labClient.id; }),
                  clients.end());
    clients.push_back(labClient);
  }
  for (const Json& user : arrayMember(seed, "users", "top level")) {
    if (!user.is_object()) {
      seedError("a user", "must be an object");
    }
    const std::string email = requiredText(user, "email", "a user");
    // This also finds users who were in the world before this seed was loaded.
    if (findUser(email)) {
      seedError("user " + email, "listed twice");
    }
    LabUser labUser{textMember(user, "id"), email, requiredText(user, "password", "user " + email),
                    textMember(user, "name")};
    // An id that is missing, empty or not text is replaced by one counted from the list: with two
    // users present, the next becomes usr-0003.
    if (labUser.id.empty()) {
      labUser.id = "usr-" + number(int(users.size()) + 1, 4);
    }
    users.push_back(labUser);
  }
  for (const Json& project : arrayMember(seed, "projects", "top level")) {
    if (!project.is_object()) {
      seedError("a project", "must be an object");
    }
    const std::string id = requiredText(project, "id", "a project");
    const std::string where = "project " + id;
    if (findProject(id)) {
      seedError(where, "listed twice");
    }
    // The project is filled in place, inside the deque. It is therefore already part of the world
    // if one of the checks below throws.
    LabProject& labProject = projects.emplace_back();
    labProject.id = id;
    labProject.record = Json::object();
    for (const auto& [key, value] : project.items()) {
      // These four members have their own handling below. Everything else goes into the record
      // unchanged, including members this code does not know.
      if (key != "members" && key != "camera_groups" && key != "cameras" &&
          key != "generate_cameras") {
        labProject.record[key] = value;
      }
    }
    labProject.members = textList(project, "members", where);
    for (const Json& group : arrayMember(project, "camera_groups", where)) {
      if (!group.is_object()) {
        seedError(where, "every camera group must be an object");
      }
      // Only the outer shape is checked. A group without an id or with a number as its name is
      // kept as written.
      labProject.cameraGroups.push_back(group);
    }
    for (const Json& camera : arrayMember(project, "cameras", where)) {
      if (!camera.is_object()) {
        seedError(where, "every camera must be an object");
      }
      labProject.cameras.push_back(camera);
    }
    // Comes after the listed groups and cameras, because generateCameras looks up the named group
    // among them and refuses ids that are taken.
    if (project.contains("generate_cameras")) {
      const Json& generate = project["generate_cameras"];
      // The order of the tests matters: a const JSON object must not be indexed with a key it
      // lacks. A count of 0 is accepted and adds no cameras.
      if (!generate.is_object() || !generate.contains("count") ||
          !generate["count"].is_number_integer() || generate["count"].get<int>() < 0) {
        seedError(where, "\"generate_cameras\" must be {\"count\": N, \"camera_group\": id}");
      }
      generateCameras(labProject, textMember(generate, "camera_group"),
                      generate["count"].get<int>());
    }
  }
}

void CloudWorld::addUser(const std::string& email, const std::string& password) {
  if (findUser(email)) {
    throw std::runtime_error("user " + email + " exists already");
  }
  // Numbered like the seed users without an id. The display name stays empty.
  users.push_back({"usr-" + number(int(users.size()) + 1, 4), email, password, {}});
}

// The returned reference stays valid while more projects are added, because a deque does not move
// its elements when it grows at the end.
LabProject& CloudWorld::addProject(const std::string& id, const std::string& name) {
  if (findProject(id)) {
    throw std::runtime_error("project " + id + " exists already");
  }
  LabProject& project = projects.emplace_back();
  project.id = id;
  project.record = Json{{"id", id}, {"name", name}};
  return project;
}

// The returned reference holds only until the next group is added, since the vector may then move
// its elements.
Json& CloudWorld::addCameraGroup(LabProject& project, const std::string& id,
                                 const std::string& name) {
  if (findById(project.cameraGroups, id)) {
    throw std::runtime_error("camera group " + id + " exists already");
  }
  return project.cameraGroups.emplace_back(Json{{"id", id}, {"name", name}});
}

// Numbering goes on after the existing groups: with two groups and a count of 3, the ids end in
// 003, 004 and 005. If a seed already uses one of these ids, addCameraGroup throws and the groups
// added before it stay.
void CloudWorld::generateCameraGroups(LabProject& project, int count) {
  const int first = int(project.cameraGroups.size()) + 1;
  for (int i = 0; i < count; ++i) {
    addCameraGroup(project, project.id + "-grp-" + number(first + i, 3),
                   "Camera group " + std::to_string(first + i));
  }
}

// Settles the group before the first camera is made, so an unknown group throws without adding
// anything.
void CloudWorld::generateCameras(LabProject& project, const std::string& groupId, int count) {
  std::string group = groupId;
  if (group.empty()) {
    if (project.cameraGroups.empty()) {
      generateCameraGroups(project, 1);
    }
    // If the first group of a seed has no text id, this is "", and the cameras carry an empty
    // camera_group.
    group = textMember(project.cameraGroups.front(), "id");
  } else if (!findById(project.cameraGroups, group)) {
    throw std::runtime_error("project " + project.id + " has no camera group " + group);
  }
  for (int i = 0; i < count; ++i) {
    // One number serves all three texts. For project p1 and serial 7 they are "Camera 0007",
    // "GEN00000007" and "p1-cam-00007".
    ++generatedSerial;
    addCamera(project, group, "Camera " + number(generatedSerial, 4),
              "GEN" + number(generatedSerial, 8), "LAB-IPC-2124",
              project.id + "-cam-" + number(generatedSerial, 5));
  }
}

// The match is exact, including upper and lower case. The pointer goes into a vector, so adding a
// user can invalidate it.
const LabUser* CloudWorld::findUser(const std::string& email) const {
  for (const LabUser& user : users) {
    if (user.email == email) {
      return &user;
    }
  }
  return nullptr;
}

const LabClient* CloudWorld::findClient(const std::string& id) const {
  for (const LabClient& client : clients) {
    if (client.id == id) {
      return &client;
    }
  }
  return nullptr;
}

LabProject* CloudWorld::findProject(const std::string& id) {
  for (LabProject& project : projects) {
    if (project.id == id) {
      return &project;
    }
  }
  return nullptr;
}

// The address is not looked up among the users: an unknown one still gets the projects without a
// member list. The pointers allow changes to the projects themselves.
std::vector<LabProject*> CloudWorld::projectsOf(const std::string& email) {
  std::vector<LabProject*> visible;
  for (LabProject& project : projects) {
    if (project.members.empty() ||
        std::find(project.members.begin(), project.members.end(), email) != project.members.end()) {
      visible.push_back(&project);
    }
  }
  return visible;
}

// Records without a text id are passed over, so they cannot be found here. With duplicate ids in a
// seed, the first one wins.
const Json* CloudWorld::findById(const std::vector<Json>& records, const std::string& id) {
  for (const Json& record : records) {
    if (record.is_object() && record.contains("id") && record["id"].is_string() &&
        record["id"].get<std::string>() == id) {
      return &record;
    }
  }
  return nullptr;
}

// A given id must be free in this project, while an empty one is replaced by a random id, drawn
// again until it is free. The same id may exist in another project. The group id is stored without
// a check.
Json& CloudWorld::addCamera(LabProject& project, const std::string& groupId,
                            const std::string& name, const std::string& serialNumber,
                            const std::string& modelName, const std::string& id) {
  std::string cameraId = id;
  if (cameraId.empty()) {
    do {
      cameraId = "cam-" + randomToken(12);
    } while (findById(project.cameras, cameraId));
  } else if (findById(project.cameras, cameraId)) {
    throw std::runtime_error("camera " + cameraId + " exists already");
  }
  return project.cameras.emplace_back(Json{{"id", cameraId},
                                           {"name", name},
                                           {"model_name", modelName},
                                           {"serial_number", serialNumber},
                                           {"camera_group", groupId}});
}

// Searches all projects in order and removes only the first match. It returns right after the
// erase, which invalidates the iterator.
bool CloudWorld::removeCamera(const std::string& cameraId) {
  for (LabProject& project : projects) {
    const auto it = std::find_if(project.cameras.begin(), project.cameras.end(),
                                 [&](const Json& c) { return textMember(c, "id") == cameraId; });
    if (it != project.cameras.end()) {
      project.cameras.erase(it);
      return true;
    }
  }
  return false;
}

// Works in two ways: it overwrites the record of the camera to be replaced, or adds a new one
// through addCamera. Either way registration.cameraId then names the camera, and the caller gets a
// copy of the record.
Json CloudWorld::completeRegistration(Registration& registration, const std::string& serialNumber,
                                      const std::string& modelName) {
  LabProject* project = findProject(registration.projectId);
  if (!project) {
    throw std::runtime_error("the project of the registration request is gone");
  }
  // Set only once the project is found, so a registration whose project is gone stays open. From
  // here on noteCameraListRead skips it.
  registration.completed = true;
  // If the camera to be replaced no longer exists, the loop ends without a match and the code
  // below adds a new camera with a fresh id.
  if (!registration.replacingCamera.empty()) {
    for (Json& camera : project->cameras) {
      if (textMember(camera, "id") == registration.replacingCamera) {
        // The replacement keeps the camera's identity (and its recordings) on the service.
        camera["name"] = registration.name;
        // Other members a seed gave this record stay as they are, since only four are overwritten.
        camera["model_name"] = modelName;
        camera["serial_number"] = serialNumber;
        camera["camera_group"] = registration.cameraGroup;
        registration.cameraId = registration.replacingCamera;
        qCInfo(lc).noquote() << "registration" << registration.id.c_str() << "replaced camera"
                             << registration.replacingCamera.c_str();
        return camera;
      }
    }
  }
  Json& camera =
      addCamera(*project, registration.cameraGroup, registration.name, serialNumber, modelName);
  registration.cameraId = textMember(camera, "id");
  qCInfo(lc).noquote() << "registration" << registration.id.c_str() << "added camera"
                       << registration.cameraId.c_str() << "to group"
                       << registration.cameraGroup.c_str();
  return camera;
}

// Looks only at open registrations of this project that have an automatic completion.
void CloudWorld::noteCameraListRead(const std::string& projectId) {
  for (Registration& registration : registrations) {
    if (registration.projectId != projectId || registration.completed ||
        !registration.autoRegistration) {
      continue;
    }
    // Compared before counting, so afterReads is the number of reads that pass first: with 2, the
    // third read completes the registration; with 0, the first one does.
    if (registration.readsSeen >= registration.autoRegistration->afterReads) {
      completeRegistration(registration, registration.autoRegistration->serialNumber,
                           registration.autoRegistration->modelName);
    } else {
      ++registration.readsSeen;
    }
  }
}

// Passwords are left out, and tokens appear only as counts.
Json CloudWorld::dump() const {
  Json state = Json::object();
  state["users"] = Json::array();
  for (const LabUser& user : users) {
    state["users"].push_back({{"id", user.id}, {"email", user.email}, {"name", user.name}});
  }
  state["projects"] = Json::array();
  for (const LabProject& project : projects) {
    state["projects"].push_back({{"id", project.id},
                                 {"record", project.record},
                                 {"members", project.members},
                                 {"camera_groups", project.cameraGroups},
                                 {"cameras", project.cameras}});
  }
  state["registrations"] = Json::array();
  for (const Registration& registration : registrations) {
    // A replaced or resulting camera that is not set shows as null rather than as an empty text.
    Json entry = {
        {"id", registration.id},
        {"project", registration.projectId},
        {"camera_group", registration.cameraGroup},
        {"name", registration.name},
        {"replacing_camera",
         registration.replacingCamera.empty() ? Json(nullptr) : Json(registration.replacingCamera)},
        {"connection_info", registration.connectionInfo},
        {"completed", registration.completed},
        {"camera", registration.cameraId.empty() ? Json(nullptr) : Json(registration.cameraId)}};
    state["registrations"].push_back(entry);
  }
  state["access_tokens"] = accessTokens.size();
  state["refresh_tokens"] = refreshTokens.size();
  return state;
}
