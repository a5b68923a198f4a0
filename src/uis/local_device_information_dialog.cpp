/*
 * Shows a camera's details beside the operations it offers, and keeps both in step with what the
 * agent on the camera answers. refresh() asks the agent, stores the answers in agent_ and calls
 * render(); the build methods then make new widgets from agent_, refreshing_ and the flags of the
 * expanded groups. Between refreshes a timer rewrites just the countdown label, working from a
 * deadline. Network work runs in coroutines that hold a QPointer to the dialog and test it after
 * each wait, since the dialog may be gone by then. Offline use, set by showOffline(), keeps
 * refresh() from asking anything.
 */
#include "uis/local_device_information_dialog.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <chrono>
#include <functional>

#include "models/app_states.h"
#include "models/local_files.h"
#include "uis/admin_log_in_helper_dialog.h"
#include "uis/client_enabler_dialog.h"
#include "uis/custom_config_receiver_dialog.h"
#include "uis/custom_config_sender_dialog.h"
#include "uis/device_registrator_dialog.h"
#include "uis/device_restorer_dialog.h"
#include "uis/file_dialogs.h"
#include "uis/icons.h"
#include "uis/logs_receiver_dialog.h"
#include "uis/network_setting_dialog.h"
#include "uis/sd_card_formatter_dialog.h"
#include "uis/setting_initializer_dialog.h"
#include "uis/stream_integration_enabler_dialog.h"
#include "uis/tesmo_logs_receiver_dialog.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/copy_buttons.h"
#include "uis/widgets/message_dialog.h"
#include "uis/widgets/progress_indicators.h"
#include "uis/widgets/snack_bar.h"
#include "uis/widgets/theme.h"

namespace {
Q_LOGGING_CATEGORY(lc, "local_device_information_dialog")

// The countdown is a clock the user reads: it ticks in real seconds whatever the delay scale.
constexpr std::chrono::milliseconds countdownTick{1000};
// Both widths are in layout units and go through scaledUnits() before use.
constexpr int informationColumnWidth = 250;
constexpr int widestInformationColumn = 360;

QFrame* divider(QFrame::Shape shape) {
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("divider"));
  line->setFrameShape(shape);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(CustomColors::outline().name()));
  return line;
}

QLabel* secondLine(const QString& text, const QString& objectName, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  // A camera's name or model as the camera sent it: never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(CustomColors::onSurfaceVariant().name()));
  return label;
}

// One operation of a group: a list row whose text wraps in a narrow column instead of being cut.
class OperationItem : public QPushButton {
 public:
  // WA_Hover makes Qt repaint the row when the pointer enters or leaves, which the mark in
  // paintEvent() depends on. The layout asks for heightForWidth() because the size policy has its
  // height-for-width flag set.
  explicit OperationItem(const QString& text) : QPushButton(text) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  // Measures the wrapped text in a rectangle so tall that its height never limits the result. A
  // width of 250 leaves 250 - 20 - 8 = 222 for the text; if that wraps to 32 pixels, the row
  // becomes 32 + 2 * 9 = 50 high.
  int heightForWidth(int width) const override {
    return textRect(QRect(0, 0, width, 1 << 16)).height() + 2 * verticalPadding;
  }
  // The size of the text on one line; a narrower column gets its height from heightForWidth()
  // instead.
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(text()) + leftPadding + rightPadding,
            fontMetrics().height() + 2 * verticalPadding};
  }
  // Just 20 + 8 + 40 = 68 pixels wide whatever the text, so that a long text cannot force the
  // column wider and wraps instead.
  QSize minimumSizeHint() const override {
    return {leftPadding + rightPadding + 40, fontMetrics().height() + 2 * verticalPadding};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Focus wins over hover: a row with both gets the stronger mark (28, not 18). A disabled row
    // gets neither.
    if (isEnabled() && (underMouse() || hasFocus())) {
      painter.fillRect(rect(), QColor(0, 0, 0, hasFocus() ? 28 : 18));
    }
    QColor color = CustomColors::onSurface();
    if (!isEnabled()) {
      color.setAlphaF(0.38f);
    }
    painter.setPen(color);
    painter.drawText(rect().adjusted(leftPadding, 0, -rightPadding, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
  }

 private:
  static constexpr int leftPadding = 20;
  static constexpr int rightPadding = 8;
  static constexpr int verticalPadding = 9;

  // Must use the same side paddings and the same wrapping as the drawText() call in paintEvent();
  // otherwise the measured height would not fit the lines drawn.
  QRect textRect(const QRect& area) const {
    return fontMetrics().boundingRect(area.adjusted(leftPadding, 0, -rightPadding, 0),
                                      Qt::AlignLeft | Qt::TextWordWrap, text());
  }
};

// The header of a group of operations: a list row that opens and closes the group. Open or
// closed, it is drawn as a row (a mark under the pointer), never as a pressed, framed button.
class GroupHeader : public QPushButton {
 public:
  explicit GroupHeader(QWidget* parent) : QPushButton(parent) { setAttribute(Qt::WA_Hover); }

 protected:
  // The base class is not called, so neither a frame nor the checked look appears. The title and
  // arrow are child labels, which paint themselves on top.
  void paintEvent(QPaintEvent*) override {
    if (isEnabled() && underMouse()) {
      QPainter(this).fillRect(rect(), QColor(0, 0, 0, 18));
    }
  }
};

}  // namespace

// `device` is moved from at once, so the later initialisers read device_; they need it to be
// initialised before them. The deadline starts far in the past and counts for nothing until
// restartDeadline() sets it.
LocalDeviceInformationDialog::LocalDeviceInformationDialog(Device device, CloudCamApiCaller& cloud,
                                                           QWidget* parent)
    : WizardDialog({.title = tr("Device information"), .wideSize = QSize(520, 400)}, parent),
      device_(std::move(device)),
      cloud_(cloud),
      vendorSupport_(DeviceSpecification::fromVendor(device_.vendor)),
      tesmoApiCaller_(device_.ipAddress),
      listeningDeadline_(QDate(1970, 1, 1), QTime(0, 0)) {
  setObjectName(QStringLiteral("localDeviceInformationDialog"));
  // A wide window's room goes to the operations: more of them in sight, fewer lines wrapped.
  setWideGrowth(QSize(880, 600));
  timer_.setInterval(countdownTick);
  connect(&timer_, &QTimer::timeout, this, &LocalDeviceInformationDialog::updateCountdown);
  timer_.start();
  // The first refresh waits for the event loop, so the constructor has finished by then and a
  // caller can still call showOffline() first, which initAsync() respects.
  QTimer::singleShot(0, this, &LocalDeviceInformationDialog::initAsync);
}

LocalDeviceInformationDialog::~LocalDeviceInformationDialog() = default;

void LocalDeviceInformationDialog::initAsync() {
  if (!offline_) {
    startWork(refresh());
  }
}

// ---------------------------------------------------------------------------------------------
// The agent's state

QCoro::Task<> LocalDeviceInformationDialog::refresh() {
  // One refresh at a time: a call made while another is waiting for the agent returns without
  // asking again.
  if (refreshing_ || offline_) {
    co_return;
  }
  QPointer<LocalDeviceInformationDialog> self(this);
  // Set before render(), so that the picture drawn during the wait has the running strip and a
  // disabled Refresh.
  refreshing_ = true;
  render();
  try {
    co_await receiveServerInfo();
    if (!self) {
      co_return;
    }
    // receiveServerInfo() handles a TesmoApiException itself and returns normally, so this line is
    // reached after such a failure too, with apiVersion as it was before.
    if (agent_.apiVersion > 1) {
      // The answer goes into a local first: agent_ belongs to the dialog and may be written only
      // after the check that the dialog still exists.
      const bool streamIntegration = co_await tesmoApiCaller_.getStreamIntegration();
      if (!self) {
        co_return;
      }
      agent_.streamIntegration = streamIntegration;
    }
  } catch (const Exception& exception) {
    qCDebug(lc).noquote() << QStringLiteral(
                                 "Exception caught when refreshing server info. exception: ") +
                                 exception.toString() + QStringLiteral(", stackTrace: ") +
                                 exception.stackTrace().toString();
    // A failure does not leave the method while the dialog lives. It goes on to the lines below,
    // which clear refreshing_; without that, Refresh would stay disabled and later calls would
    // return at once.
    if (!self) {
      co_return;
    }
  }
  refreshing_ = false;
  // Set after a failure as well: it tells that the agent has been asked, not that it answered.
  agent_.asked = true;
  ++refreshCount_;
  render();
}

// Fetches the agent's main state into agent_ and restarts the countdown. A TesmoApiException is
// dealt with here, while other exceptions pass on to refresh(), which logs them.
QCoro::Task<> LocalDeviceInformationDialog::receiveServerInfo() {
  QPointer<LocalDeviceInformationDialog> self(this);
  try {
    const ServerInfo info = co_await tesmoApiCaller_.getServerInfo();
    if (!self) {
      co_return;
    }
    agent_.take(info);
    // `enabled` of the answer serves here as the number of seconds left; it is not the flag
    // agent_.enabled that statusText() reads.
    restartDeadline(info.enabled);
    // Draws already now, so that these answers are in sight while refresh() may still wait for the
    // stream integration state.
    render();
    qCInfo(lc).noquote() << QStringLiteral("_adminRightsHeld: ") + (agent_.adminRightsHeld
                                                                        ? QStringLiteral("true")
                                                                        : QStringLiteral("false"));
  } catch (const TesmoApiException&) {
    qCInfo(lc).noquote() << QStringLiteral("TesmoApiException");
    if (!self) {
      co_return;
    }
    // An empty value means unknown: listeningText() says so, the status line under it is hidden
    // and the timer leaves the label alone. The other fields of agent_ keep their last values.
    agent_.listeningSeconds.reset();
    render();
  }
}

// Turns a duration into a fixed point in time. With 90 seconds remainingMs_ becomes exactly 90000,
// shown as 1:30; a second, slightly later reading of the clock could give 89999 and thus 1:29.
void LocalDeviceInformationDialog::restartDeadline(qint64 seconds) {
  // One reading of the clock for both, so that the first picture shows the seconds as answered.
  const QDateTime now = QDateTime::currentDateTime();
  listeningDeadline_ = now.addSecs(seconds);
  remainingMs_ = now.msecsTo(listeningDeadline_);
}

void LocalDeviceInformationDialog::updateCountdown() {
  if (!agent_.listeningSeconds || !isVisible()) {
    return;
  }
  // Taken anew from the deadline at each tick instead of subtracting a second, so late or skipped
  // ticks, as while the dialog is hidden, add up to no error.
  remainingMs_ = QDateTime::currentDateTime().msecsTo(listeningDeadline_);
  // Only the countdown changes: the rest of the dialog (expanded groups, scrolling, focus) stays.
  if (listeningLabel_) {
    listeningLabel_->setText(listeningText());
  }
}

// Moves the deadline one second into the past. The text does not change here: the next tick of a
// visible dialog computes a negative remainder, and listeningText() then gives "Time expired."
void LocalDeviceInformationDialog::setServerDisabled() {
  listeningDeadline_ = QDateTime::currentDateTime().addSecs(-1);
}

QString LocalDeviceInformationDialog::listeningText() const {
  if (!agent_.listeningSeconds) {
    return tr("Listening status unknown");
  }
  // Zero still counts as time left: from 999 down to 0 ms the text reads 0:0, and it expires below
  // that.
  if (remainingMs_ < 0) {
    return tr("Time expired.");
  }
  // Whole seconds, rounded down: 65400 ms gives 65, which becomes 65 / 60 = 1 and 65 % 60 = 5,
  // shown as 1:5.
  const qint64 seconds = remainingMs_ / 1000;
  //: %1 whole minutes, %2 seconds beyond them, both without leading zeros
  return tr("%1:%2 left until Listening").arg(seconds / 60).arg(seconds % 60);
}

QString LocalDeviceInformationDialog::statusText() const {
  const QString admin =
      agent_.adminRightsHeld ? tr("Admin rights held") : tr("Admin rights not held");
  // Registration is tested first, since enabled or disabled is worth telling only for a registered
  // camera. A full text reads, for example, "Admin rights held, Elvaro enabled".
  const QString registration = !agent_.registered ? tr("Not registered for Elvaro")
                               : agent_.enabled   ? tr("Elvaro enabled")
                                                  : tr("Elvaro disabled");
  return admin + QStringLiteral(", ") + registration;
}

// Shows a given state instead of asking the agent. offline_ stops both the refresh planned by the
// constructor and later ones; `refreshing` just chooses whether the dialog is drawn as if a
// refresh were under way.
void LocalDeviceInformationDialog::showOffline(const AgentState& state, bool refreshing) {
  offline_ = true;
  agent_ = state;
  refreshing_ = refreshing;
  // agent_ holds seconds but no point in time, so the deadline has to be set here for the
  // countdown to run.
  if (agent_.listeningSeconds) {
    restartDeadline(*agent_.listeningSeconds);
  }
  render();
}

// ---------------------------------------------------------------------------------------------
// Backup of the registration file

QCoro::Task<> LocalDeviceInformationDialog::getConfig() {
  QPointer<LocalDeviceInformationDialog> self(this);
  QByteArray bytes;
  try {
    // The file is fetched before the user is asked for a name, so a failed download ends with a
    // snack bar and no file dialog.
    bytes = co_await tesmoApiCaller_.getConfig();
  } catch (const Exception& exception) {
    qCInfo(lc).noquote() << QStringLiteral("getConfig failed: ") + exception.toString();
    if (self) {
      showStandardSnackBar(this, tr("The registration file could not be received."));
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  const QString title = tr("Enter file name to save a file");
  const QString extension = QStringLiteral("ini");
  const QString suggestedName = QStringLiteral("tesmo_cloud_rec.ini");
  QString path = co_await FileDialogs::instance().saveFile(this, title, extension, suggestedName);
  // An empty path means that no file was chosen; the backup then ends without a message.
  if (!self || path.isEmpty()) {
    co_return;
  }
  path = withExtension(path, QStringLiteral("ini"));
  qCInfo(lc).noquote() << QStringLiteral("pathname: ") + path;
  // From here on nothing is awaited, so the check of `self` above holds to the end. An Exception
  // while writing shows the box and skips the message of success.
  try {
    writeBytes(path, bytes);
  } catch (const Exception& exception) {
    qCInfo(lc).noquote() << QStringLiteral("Error: ") + exception.toString();
    showUnableToWrite();
    co_return;
  }
  showStandardSnackBar(this, tr("Registration file backed up!"));
}

void LocalDeviceInformationDialog::showUnableToWrite() {
  // A title and "Ok" only, in every language.
  auto* box = new MessageDialog(QStringLiteral("Unable to write!"), QString(), QStringLiteral("Ok"),
                                QSize(240, 8));
  box->setObjectName(QStringLiteral("unableToWriteDialog"));
  box->open(this);
}

// ---------------------------------------------------------------------------------------------
// Registration

void LocalDeviceInformationDialog::openDeviceRegistrator(bool replacing) {
  // The wizard ends the agent's listening time once the camera is registered.
  QPointer<LocalDeviceInformationDialog> self(this);
  (new DeviceRegistratorDialog(
       cloud_, device_, AppStates::commonStateProvider().currentProjectID(),
       agent_.adminPasswordNeeded(),
       [self] {
         // The callback holds a QPointer instead of `this`, so a call that comes after the dialog
         // is gone does nothing.
         if (self) {
           self->setServerDisabled();
         }
       },
       replacing))
      ->open(this);
}

// ---------------------------------------------------------------------------------------------
// Drawing

WizardStep LocalDeviceInformationDialog::buildStep() {
  QWidget* body = nullptr;
  // The full-screen form puts information above operations in one scroll area. The other form sets
  // them side by side, where the information stays in place and the operations alone scroll.
  if (isFullScreenForm()) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(buildInformationColumn());
    layout->addWidget(divider(QFrame::HLine));
    layout->addWidget(buildOperationsColumn());
    layout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("contentScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Without a horizontal bar the content has to fit the width, which is what makes the operation
    // rows wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    body = scroll;
  } else {
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QWidget* information = buildInformationColumn();
    // 250 units, and up to two fifths of a box grown with the window.
    information->setMinimumWidth(scaledUnits(information, informationColumnWidth));
    information->setMaximumWidth(scaledUnits(information, widestInformationColumn));
    // Stretches 2 and 3 aim at two fifths for the information. Leaving out margins and scaling,
    // that is 208 of 520, raised to the minimum of 250, and 352 of 880, just under the maximum of
    // 360.
    layout->addWidget(information, 2);
    layout->addWidget(divider(QFrame::VLine));
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("operationsScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildOperationsColumn());
    layout->addWidget(scroll, 3);
    body = content;
  }
  // The full-screen form closes from its app bar icon instead; its app bar has Refresh.
  QList<WizardButton> buttons{
      {tr("Close"), QStringLiteral("closeButton"), [this] { closeDialog(); }, true}};
  if (isFullScreenForm()) {
    // Disabled while the agent is being asked.
    WizardButton refreshAction{tr("Refresh"), QStringLiteral("refreshButton"), {}};
    if (!refreshing_) {
      refreshAction.onPressed = [this] {
        startWork(refresh());
      };
    }
    refreshAction.narrowIcon = icons::get(Icon::refresh, CustomColors::onPrimary());
    buttons.append(refreshAction);
  }
  return {withRefreshingStrip(body), buttons};
}

QWidget* LocalDeviceInformationDialog::withRefreshingStrip(QWidget* body) {
  // A strip over the content runs while the agent is asked; its room stays when it does not, so
  // that nothing moves.
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* strip = new QWidget(column);
  strip->setFixedHeight(3);
  auto* stripLayout = new QVBoxLayout(strip);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  if (refreshing_) {
    auto* indicator = new LinearProgressIndicator(strip);
    indicator->setObjectName(QStringLiteral("refreshingIndicator"));
    indicator->setAccessibleName(tr("Refreshing"));
    stripLayout->addWidget(indicator);
  }
  layout->addWidget(strip);
  layout->addWidget(body, 1);
  return column;
}

// `name` is the stem of the row's object names: "ipAddress" gives ipAddressRow, ipAddressLabel,
// ipAddressValue and ipAddressCopyButton.
QWidget* LocalDeviceInformationDialog::infoRow(const char* name, const QString& label,
                                               const QString& value) {
  auto* row = new QWidget;
  row->setObjectName(QLatin1String(name) + QStringLiteral("Row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(label, row);
  title->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
  texts->addWidget(title);
  QLabel* valueText = secondLine(value, QLatin1String(name) + QStringLiteral("Value"), row);
  texts->addWidget(valueText);
  layout->addLayout(texts, 1);
  // The lambda captures a copy of `value`, because it runs at a later click, when the reference
  // parameter no longer exists.
  QToolButton* copy = makeCopyButton(
      QLatin1String(name) + QStringLiteral("CopyButton"), [value] { return value; }, label, row);
  copy->setToolTip(tr("Copy"));
  layout->addWidget(copy, 0, Qt::AlignVCenter);
  return row;
}

QWidget* LocalDeviceInformationDialog::buildInformationColumn() {
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("informationColumn"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(infoRow("ipAddress", tr("IP address"), device_.ipAddress));
  layout->addWidget(infoRow("deviceName", tr("Device name"), device_.name));
  layout->addWidget(infoRow("modelName", tr("Model name"), device_.modelName));
  layout->addWidget(infoRow("serialNumber", tr("Serial number"), device_.serialNumber));

  auto* status = new QWidget(column);
  status->setObjectName(QStringLiteral("statusRow"));
  auto* statusLayout = new QVBoxLayout(status);
  statusLayout->setContentsMargins(0, 4, 0, 4);
  statusLayout->setSpacing(2);
  auto* listening = new QLabel(listeningText(), status);
  listening->setObjectName(QStringLiteral("listeningText"));
  listening->setWordWrap(true);
  statusLayout->addWidget(listening);
  // Each build makes a new label, so the pointer has to move to it here; updateCountdown() writes
  // to whichever label was built last.
  listeningLabel_ = listening;
  QLabel* second = secondLine(statusText(), QStringLiteral("statusText"), status);
  // Without an answer about listening, the rights and registration in agent_ may be old or never
  // received, so the line is left out of sight.
  second->setVisible(agent_.listeningSeconds.has_value());
  statusLayout->addWidget(second);
  layout->addWidget(status);
  layout->addStretch(1);
  return column;
}

// Builds a header that shows and hides its items. `expanded` is both the state to start with and
// the place where the user's choice is kept, so a group stays open or closed when render() builds
// it anew.
QWidget* LocalDeviceInformationDialog::buildGroup(const char* name, const QString& title,
                                                  bool& expanded, const QList<QWidget*>& items) {
  auto* group = new QWidget;
  group->setObjectName(QLatin1String(name) + QStringLiteral("Group"));
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* header = new GroupHeader(group);
  header->setObjectName(QLatin1String(name) + QStringLiteral("Header"));
  header->setCheckable(true);
  header->setChecked(expanded);
  header->setCursor(Qt::PointingHandCursor);
  header->setMinimumHeight(scaledUnits(header, 44));
  // The header shows its title in a label of its own: the title is its name too.
  header->setAccessibleName(title);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(12, 0, 12, 0);
  auto* titleLabel = new QLabel(title, header);
  titleLabel->setObjectName(QLatin1String(name) + QStringLiteral("Title"));
  // Clicks on the title, and on the arrow below, go through to the header; otherwise the labels
  // would lie in the way of the button.
  titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  headerLayout->addWidget(titleLabel, 1);
  auto* arrow = new QLabel(header);
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  headerLayout->addWidget(arrow);
  layout->addWidget(header);

  auto* body = new QWidget(group);
  body->setObjectName(QLatin1String(name) + QStringLiteral("Items"));
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 4);
  bodyLayout->setSpacing(0);
  for (QWidget* item : items) {
    bodyLayout->addWidget(item);
  }
  layout->addWidget(body);

  const auto apply = [body, arrow](bool on) {
    body->setVisible(on);
    arrow->setText(on ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"));
  };
  // Called once by hand: setChecked() ran before the connection below was made, so no signal
  // brings the first state here.
  apply(expanded);
  // Holds a reference to the caller's flag, which must outlive the header; both callers pass
  // members of the dialog, not locals. With `body` as the context, the connection ends when the
  // body is destroyed.
  connect(header, &QPushButton::toggled, body, [&expanded, apply](bool on) {
    expanded = on;
    apply(on);
  });
  return group;
}

// Makes the button of one operation. The switch yields its object name, its text and what a click
// does, and the lines after it wire these up, so a new operation needs a case here and nothing
// else in this method.
QWidget* LocalDeviceInformationDialog::operationItem(const OfferedOperation& offered) {
  struct Item {
    const char* name;
    QString text;
    std::function<void()> open;
  };
  const auto item = [this](DeviceOperation operation) -> Item {
    switch (operation) {
      using enum DeviceOperation;
      case registration:
        // The two registration cases run the same wizard and differ in the `replacing` flag: false
        // here, true in the next.
        return {"registerButton", tr("Register for Elvaro"), [this] {
                  openDeviceRegistrator(false);
                }};
      case registrationReplacing:
        return {"registerReplacingButton", tr("Register for Elvaro to replace another"), [this] {
                  openDeviceRegistrator(true);
                }};
      case restoration:
        return {"restoreButton", tr("Restore Elvaro from registration file"), [this] {
                  (new DeviceRestorerDialog(device_, true))->open(this);
                }};
      case clientSwitch:
        // Text and action are opposites of the present state: while agent_.enabled is true the row
        // reads "Disable Elvaro" and the dialog gets false. The text is fixed at build time,
        // whereas the lambda reads agent_ at the click, so a change of agent_ must be followed by
        // render().
        return {"clientEnablerButton", agent_.enabled ? tr("Disable Elvaro") : tr("Enable Elvaro"),
                [this] {
                  (new ClientEnablerDialog(device_, !agent_.enabled))->open(this);
                }};
      case backup:
        // The one operation that runs in this dialog, as a coroutine; the others open a dialog of
        // their own.
        return {"backUpButton", tr("Back up registration file"), [this] {
                  startWork(getConfig());
                }};
      case streamIntegrationSwitch:
        // Works like the client switch, with agent_.streamIntegration as the present state.
        return {
            "streamIntegrationButton",
            agent_.streamIntegration ? tr("Disable stream integration")
                                     : tr("Enable stream integration"),
            [this] {
              (new StreamIntegrationEnablerDialog(device_, !agent_.streamIntegration))->open(this);
            }};
      case adminLogIn:
        return {"adminLogInButton", tr("Log in again as admin user"), [this] {
                  (new AdminLogInHelperDialog(device_))->open(this);
                }};
      case recommendedSettings:
        return {"settingInitializerButton", tr("Apply recommended settings"), [this] {
                  (new SettingInitializerDialog(device_))->open(this);
                }};
      case agentLogs:
        return {"tesmoLogsButton", tr("Receive Elvaro logs"), [this] {
                  (new TesmoLogsReceiverDialog(device_))->open(this);
                }};
      case customConfigSend:
        return {"customConfigSendButton", tr("Send custom config"), [this] {
                  (new CustomConfigSenderDialog(device_))->open(this);
                }};
      case customConfigReceive:
        return {"customConfigReceiveButton", tr("Receive custom config"), [this] {
                  (new CustomConfigReceiverDialog(device_))->open(this);
                }};
      case sdCardFormatting:
        return {"sdCardButton", tr("Format a SD card"), [this] {
                  (new SDCardFormatterDialog(device_.ipAddress, device_.vendor))->open(this);
                }};
      case networkSetting:
        return {"networkButton", tr("Configure network settings"), [this] {
                  (new NetworkSettingDialog(device_.ipAddress, device_.vendor))->open(this);
                }};
      case cameraLogs:
        return {"logsButton", tr("Retrieve logs"), [this] {
                  (new LogsReceiverDialog(device_.ipAddress, device_.vendor))->open(this);
                }};
    }
    // Reached for a value that matches no case: the result is a row without text whose click does
    // nothing.
    return {"", QString(), [] {
            }};
  }(offered.operation);
  auto* button = new OperationItem(item.text);
  button->setObjectName(QLatin1String(item.name));
  // An operation can be offered yet disabled; it then stays in sight, drawn faintly by
  // OperationItem.
  button->setEnabled(offered.enabled);
  connect(button, &QPushButton::clicked, button, item.open);
  return button;
}

QWidget* LocalDeviceInformationDialog::buildOperationsColumn() {
  const CommonState& state = AppStates::commonStateProvider();
  // What is offered, in which group and whether enabled is decided in offeredOperations(); this
  // method only draws the result. Login and pro mode are read at this moment, so a change of
  // either appears at the next build.
  const OfferedOperations offered =
      offeredOperations(agent_, vendorSupport_, state.loggedIn(), state.proMode());
  QList<QWidget*> elvaro;
  for (const OfferedOperation& operation : offered.elvaro) {
    elvaro.append(operationItem(operation));
  }
  QList<QWidget*> other;
  for (const OfferedOperation& operation : offered.other) {
    other.append(operationItem(operation));
  }

  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("operationsColumn"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(
      buildGroup("elvaroOperations", tr("Elvaro operations"), elvaroExpanded_, elvaro));
  layout->addWidget(buildGroup("otherOperations", tr("Other operations"), otherExpanded_, other));
  // Takes up the spare height, so that closed groups stay together at the top instead of spreading
  // out.
  layout->addStretch(1);
  return column;
}

QString LocalDeviceInformationDialog::closeIconToolTip() const {
  return tr("Close");
}

// Makes the Refresh button for the title. It shares its object name with the Refresh action that
// buildStep() adds in the full-screen form.
QWidget* LocalDeviceInformationDialog::buildTitleAction() {
  auto* refreshButton = new QToolButton;
  refreshButton->setObjectName(QStringLiteral("refreshButton"));
  refreshButton->setIcon(icons::get(Icon::refresh, CustomColors::onSurfaceVariant()));
  refreshButton->setIconSize(QSize(24, 24));
  refreshButton->setAutoRaise(true);
  refreshButton->setCursor(Qt::PointingHandCursor);
  accessibility::setIconButtonWords(refreshButton, tr("Refresh"));
  // refresh() renders both when it starts and when it ends, and a button built in between is
  // disabled. A click that still got through would be turned away by the check at the top of
  // refresh().
  refreshButton->setEnabled(!refreshing_);
  connect(refreshButton, &QToolButton::clicked, this, [this] { startWork(refresh()); });
  refreshButton_ = refreshButton;
  return refreshButton;
}
