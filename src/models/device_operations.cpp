/*
 * Builds the two lists from the given state alone: a condition around an append decides whether an
 * operation is listed, the flag inside the entry whether it can be used now.
 */
#include "models/device_operations.h"

OfferedOperations offeredOperations(const AgentState& agent,
                                    const DeviceSpecification& vendorSupport, bool loggedIn,
                                    bool proMode) {
  using enum DeviceOperation;
  const qint64 api = agent.apiVersion;
  // Shared by both kinds of registration; restoration below needs neither the login nor
  // agent.asked.
  const bool unregisteredOnline = !agent.registered && loggedIn && agent.asked;
  OfferedOperations offered;
  QList<OfferedOperation>& elvaro = offered.elvaro;
  elvaro.append({registration, unregisteredOnline});
  elvaro.append({registrationReplacing, unregisteredOnline});
  if (vendorSupport.deviceRestorationSupported) {
    elvaro.append({restoration, !agent.registered});
  }
  elvaro.append({clientSwitch, agent.registered && api > 0});
  elvaro.append({backup, agent.registered && api > 0});
  // With api 2 these three are listed, and even pro mode adds no agent logs or custom configs,
  // which need 3 or more.
  if (api > 1) {
    elvaro.append({streamIntegrationSwitch, true});
    elvaro.append({adminLogIn, true});
    elvaro.append({recommendedSettings, true});
  }
  if (proMode && api > 2) {
    elvaro.append({agentLogs, true});
    elvaro.append({customConfigSend, true});
    elvaro.append({customConfigReceive, true});
  }
  QList<OfferedOperation>& other = offered.other;
  if (vendorSupport.sdCardFormattingSupported) {
    other.append({sdCardFormatting, true});
  }
  if (vendorSupport.networkSettingSupported) {
    other.append({networkSetting, true});
  }
  if (proMode && vendorSupport.logReceivingSupported) {
    other.append({cameraLogs, true});
  }
  return offered;
}
