#pragma once

#include <QList>

#include "models/agent_state.h"
#include "models/commons.h"

// The operations the device information dialog offers on a camera.
enum class DeviceOperation {
  registration,
  registrationReplacing,
  restoration,
  clientSwitch,
  backup,
  streamIntegrationSwitch,
  adminLogIn,
  recommendedSettings,
  agentLogs,
  customConfigSend,
  customConfigReceive,
  sdCardFormatting,
  networkSetting,
  cameraLogs,
};

struct OfferedOperation {
  DeviceOperation operation;
  bool enabled;

  bool operator==(const OfferedOperation&) const = default;
};

// The operations of the two groups, in the order shown: those on the Elvaro agent and the others.
struct OfferedOperations {
  QList<OfferedOperation> elvaro;
  QList<OfferedOperation> other;
};

// Which operations a camera offers, and which of them can be used now, after its agent's state,
// what its vendor supports, the cloud login and pro mode.
OfferedOperations offeredOperations(const AgentState& agent,
                                    const DeviceSpecification& vendorSupport, bool loggedIn,
                                    bool proMode);
