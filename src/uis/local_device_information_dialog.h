#pragma once

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <optional>

#include "models/agent_state.h"
#include "models/cloud_cam_api_caller.h"
#include "models/commons.h"
#include "models/device_operations.h"
#include "models/tesmo_api_caller.h"
#include "uis/widgets/wizard_dialog.h"

class QLabel;
class QToolButton;

// One camera of the local network: what discovery told about it, the state of its Elvaro agent
// with a live countdown of the agent's listening time, and every operation on the camera, each
// offered and enabled after the agent's state, the login, the vendor and pro mode. The agent is
// asked once when the dialog opens and again on each press of Refresh (at the right of the
// title, or in the app bar of the full-window form), a strip running over the content while it
// is asked; the countdown is redrawn every second from the last answer.
//
// Opened with (new LocalDeviceInformationDialog(device, cloud))->open(anyWidget): a modal box
// 520 × 400 in a wide window, grown with the window up to 880 × 600, full screen sliding in from
// the right in a narrow one.
class LocalDeviceInformationDialog : public WizardDialog {
  Q_OBJECT

 public:
  using AgentState = ::AgentState;

  LocalDeviceInformationDialog(Device device, CloudCamApiCaller& cloud, QWidget* parent = nullptr);
  ~LocalDeviceInformationDialog() override;

  // Asks the agent for its server information and takes it over; an agent that cannot be
  // reached makes the listening status unknown and leaves the other values as they were.
  QCoro::Task<> receiveServerInfo();

  // The agent's listening time is over (the registration wizard calls this once it has
  // finished): the status reads "Time expired." from the next second on.
  void setServerDisabled();

  const Device& device() const { return device_; }
  const AgentState& agentState() const { return agent_; }
  bool refreshing() const { return refreshing_; }
  // Refreshes ended so far, successful or not.
  int refreshCount() const { return refreshCount_; }
  // The first line of the status row as shown now.
  QString listeningText() const;

  // The screen gallery: shows this state and never asks the agent.
  void showOffline(const AgentState& state, bool refreshing = false);
  // The box shown when the backup cannot be written.
  void showUnableToWrite();

 private:
  WizardStep buildStep() override;
  // The full-screen form closes from its app bar icon ("Close") at any time.
  bool closeIconEnabled() const override { return true; }
  QString closeIconToolTip() const override;
  // The wide form's Refresh button, at the right of the title.
  QWidget* buildTitleAction() override;

  void initAsync();
  QCoro::Task<> refresh();
  // Every second: recomputes the remaining listening time and redraws the status.
  void updateCountdown();
  void restartDeadline(qint64 seconds);
  QCoro::Task<> getConfig();

  QString statusText() const;
  // The step's body under the strip that runs while the agent is asked.
  QWidget* withRefreshingStrip(QWidget* body);
  QWidget* buildInformationColumn();
  QWidget* buildOperationsColumn();
  QWidget* buildGroup(const char* name, const QString& title, bool& expanded,
                      const QList<QWidget*>& items);
  QWidget* infoRow(const char* name, const QString& label, const QString& value);
  // The list row of an operation: its name, its text and what it opens.
  QWidget* operationItem(const OfferedOperation& offered);

  // Opens the registration wizard, as the replacement of a registered camera or not.
  void openDeviceRegistrator(bool replacing);

  const Device device_;
  CloudCamApiCaller& cloud_;
  const DeviceSpecification vendorSupport_;
  TesmoApiCaller tesmoApiCaller_;
  QTimer timer_;

  AgentState agent_;
  QDateTime listeningDeadline_;
  qint64 remainingMs_ = 0;
  bool refreshing_ = false;
  int refreshCount_ = 0;
  bool offline_ = false;
  bool elvaroExpanded_ = false;
  bool otherExpanded_ = false;

  QPointer<QLabel> listeningLabel_;
  QPointer<QToolButton> refreshButton_;
};
