#pragma once

#include <QtGlobal>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

// Everything the simulated service knows: accounts, OAuth clients, projects with their camera
// groups and cameras, issued codes and tokens, and registration requests. Camera groups and
// cameras are kept as the JSON objects the service answers with, so a seed can also describe
// records that a client must cope with (a missing member, a number where text belongs).

struct LabUser {
  std::string id;
  std::string email;
  std::string password;
  std::string name;
};

struct LabClient {
  std::string id;
  std::string secret;
  std::vector<std::string> redirectUris;
};

struct LabProject {
  std::string id;
  Json record;                       // what the project list shows: {"id", "name", ...}
  std::vector<std::string> members;  // e-mail addresses; empty: every user sees the project
  std::vector<Json> cameraGroups;
  std::vector<Json> cameras;
};

struct AuthorizationCode {
  std::string clientId;
  std::string userEmail;
  std::string redirectUri;  // the one the code was sent to
  bool redirectUriGiven = false;
  std::string codeChallenge;
  std::string codeChallengeMethod;
  std::string scope;
  qint64 expiresAtMs = 0;
  bool used = false;
  std::vector<std::string> accessTokens;  // issued from this code (revoked if it is replayed)
  std::vector<std::string> refreshTokens;
};

struct AccessToken {
  std::string userEmail;
  std::string clientId;
  std::string scope;
  qint64 expiresAtMs = 0;
};

struct RefreshToken {
  std::string userEmail;
  std::string clientId;
  std::string scope;
  std::string accessToken;
};

struct AutoRegistration {
  std::string serialNumber;
  std::string modelName;
  int afterReads = 0;
};

struct Registration {
  std::string id;
  std::string projectId;
  std::string cameraGroup;
  std::string name;
  std::string replacingCamera;  // "" when none
  std::string connectionInfo;
  bool completed = false;
  std::string cameraId;
  std::optional<AutoRegistration> autoRegistration;
  int readsSeen = 0;
};

class CloudWorld {
 public:
  // Adds the users, clients and projects of a seed document. Throws std::runtime_error with a
  // message that names the faulty entry.
  void loadSeed(const Json& seed);

  void addUser(const std::string& email, const std::string& password);
  LabProject& addProject(const std::string& id, const std::string& name);
  Json& addCameraGroup(LabProject& project, const std::string& id, const std::string& name);
  // Adds `count` cameras with generated ids, names and serial numbers to a group (the project's
  // first group, or a new one when it has none).
  void generateCameras(LabProject& project, const std::string& groupId, int count);
  void generateCameraGroups(LabProject& project, int count);

  const LabUser* findUser(const std::string& email) const;
  const LabClient* findClient(const std::string& id) const;
  LabProject* findProject(const std::string& id);
  // Projects the user may see, in seed order.
  std::vector<LabProject*> projectsOf(const std::string& email);
  static const Json* findById(const std::vector<Json>& records, const std::string& id);

  // Adds a camera record; returns it. Members: id, name, model_name, serial_number, camera_group.
  Json& addCamera(LabProject& project, const std::string& groupId, const std::string& name,
                  const std::string& serialNumber, const std::string& modelName,
                  const std::string& id = {});
  bool removeCamera(const std::string& cameraId);

  // Completes a registration: the camera appears in the requested group (or takes the place of
  // the camera it replaces). Returns the camera record.
  Json completeRegistration(Registration& registration, const std::string& serialNumber,
                            const std::string& modelName);
  // One read of a project's camera list: lets registrations that complete by themselves do so.
  void noteCameraListRead(const std::string& projectId);

  Json dump() const;

  std::vector<LabUser> users;
  std::vector<LabClient> clients;
  std::deque<LabProject> projects;  // stable addresses
  std::map<std::string, AuthorizationCode> codes;
  std::map<std::string, AccessToken> accessTokens;
  std::map<std::string, RefreshToken> refreshTokens;
  std::vector<Registration> registrations;
  std::optional<AutoRegistration> autoRegistration;
  // Serial number ("*": any) -> reads of the camera list before a reported registration shows.
  std::map<std::string, int> confirmationDelays;
};

// A random text of letters and digits, from the system's secure random source.
std::string randomToken(int length);
// A JSON member as text, or "" when it is missing or not a string.
std::string textMember(const Json& object, const char* name);
