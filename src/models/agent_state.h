#pragma once

#include <QtGlobal>
#include <optional>

struct ServerInfo;

// What the program knows of a camera's Elvaro agent. The start values are those of an
// unregistered agent of API version 0 whose listening status is unknown.
struct AgentState {
  qint64 apiVersion = 0;
  // Seconds the agent kept listening at the last answer; absent while the agent cannot be
  // reached.
  std::optional<qint64> listeningSeconds;
  bool registered = false;
  bool enabled = false;
  bool adminRightsHeld = false;
  bool streamIntegration = false;
  // The agent has been asked and its reading has ended, answered or not. Before that nothing
  // tells whether registering needs the admin password, so registering waits for it.
  bool asked = false;

  // Takes over an answer of the agent. Its client status 0, 1 and 3 mean not registered,
  // registered and disabled, registered and enabled; other codes are passing states of the
  // agent's client and change neither flag.
  void take(const ServerInfo& info);

  // The agent needs the camera's admin credentials before it can be registered: an agent of API
  // version 0 predates them, and one that holds admin rights already has them.
  bool adminPasswordNeeded() const { return apiVersion >= 1 && !adminRightsHeld; }

  bool operator==(const AgentState&) const = default;
};
