/*
 * Copies one answer of the agent into the state and marks it as asked; streamIntegration is left
 * alone, so its value outlives each new answer.
 */
#include "models/agent_state.h"

#include "models/tesmo_api_caller.h"

void AgentState::take(const ServerInfo& info) {
  asked = true;
  apiVersion = info.apiVersion;
  listeningSeconds = info.enabled;
  switch (info.clientStatus) {
    case 0:
      registered = false;
      enabled = false;
      break;
    case 1:
      registered = true;
      enabled = false;
      break;
    case 3:
      registered = true;
      enabled = true;
      break;
    default:
      break;
  }
  adminRightsHeld = info.adminRightsHeld;
}
