/*
 * Leads the user through registering a camera in a project, as a new camera or in place of a
 * registered one. start() reads the project's data, an optional password step follows, and then
 * the user gives a group and a name, or picks the camera to replace. Both ways meet in
 * switchToReceivingStep(): registration() gets the connection information from the service, and
 * switchToSendingStep() hands it to the camera's agent and polls the camera list until the camera
 * appears. step_ drives everything, and switchToStep() redraws at each change. The coroutines test
 * a QPointer after waiting, since the wizard may be gone.
 */
#include "uis/device_registrator_dialog.h"

#include <qcoro/qcorotimer.h>

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include "models/delays.h"
#include "models/pause.h"
#include "uis/admin_password_inputter_dialog.h"
#include "uis/cloud_device_information_dialog.h"
#include "uis/cloud_devices_content.h"
#include "uis/icons.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/elided_label.h"
#include "uis/widgets/list_row.h"
#include "uis/widgets/theme.h"

namespace {
Q_LOGGING_CATEGORY(lc, "device_registrator_dialog")

constexpr const char* dropDownOutline = "<path d=\"M7 10l5 5 5-5z\"/>";

QLabel* heading(const QString& text, const char* objectName) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(objectName));
  label->setWordWrap(true);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

QLabel* paragraph(const QString& text, const char* objectName) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(objectName));
  // It quotes camera names as the cameras sent them: never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// A column that scrolls when the box is too small for it (long Japanese texts, a narrow window).
QWidget* scrolling(QWidget* column, const char* objectName) {
  auto* area = new QScrollArea;
  area->setObjectName(QLatin1String(objectName));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->setObjectName(QLatin1String(objectName) + QStringLiteral("Column"));
  area->setWidget(column);
  return area;
}

// One camera group of the group choice: its radio button and its name; a tap anywhere on it
// chooses it.
class GroupRow : public ListRow {
 public:
  GroupRow(const CameraGroup& group, bool selected, QWidget* parent) : ListRow(parent) {
    setObjectName(QStringLiteral("cameraGroupRow"));
    setProperty("groupId", group.id);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(12);
    radio = new QRadioButton(this);
    radio->setObjectName(QStringLiteral("cameraGroupRadio"));
    // The mark comes from `selected` alone. Qt's automatic exclusion works among buttons with the
    // same parent, and here each radio button sits in a row of its own.
    radio->setAutoExclusive(false);
    radio->setChecked(selected);
    radio->setAccessibleName(group.name);
    // The row is the one stop of the keyboard: the radio button only shows the choice.
    radio->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(radio, 0, Qt::AlignVCenter);
    auto* name = new ElidedLabel(group.name, 2, this);
    name->setObjectName(QStringLiteral("cameraGroupName"));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A long name takes its second line in the row's height.
    QSizePolicy policy = name->sizePolicy();
    policy.setHeightForWidth(true);
    name->setSizePolicy(policy);
    layout->addWidget(name, 1);
  }

  // Public for the chooser, which has to connect it as well: a click on the radio button is taken
  // by the button and does not reach the row.
  QRadioButton* radio = nullptr;
};

// The choice of the camera group: one row per group in the service's order, the selected one
// marked. A tap on a row closes it with that row's index; a click outside leaves the selection.
class CameraGroupChooserDialog : public WizardDialog {
 public:
  // Takes its own copy of the groups. The index given to onChosen counts in that copy, which has
  // the order of the wizard's cameraGroups_. A negative `selected` marks no row.
  CameraGroupChooserDialog(QList<CameraGroup> groups, int selected,
                           std::function<void(int)> onChosen)
      : WizardDialog({.title = DeviceRegistratorDialog::tr("Choose a camera group"),
                      .wideSize = maximumSize,
                      .fullScreenWhenNarrow = false,
                      .barrier = Barrier::dimmedDismissible}),
        groups_(std::move(groups)),
        selected_(selected),
        onChosen_(std::move(onChosen)) {
    setObjectName(QStringLiteral("cameraGroupChooserDialog"));
    setAccessibleName(DeviceRegistratorDialog::tr("Choose a camera group"));
  }

 private:
  WizardStep buildStep() override {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int index = 0; index < groups_.size(); ++index) {
      auto* row = new GroupRow(groups_[index], index == selected_, column);
      row->setProperty("groupIndex", index);
      connect(row, &QAbstractButton::clicked, this, [this, index] { choose(index); });
      // The second connection covers clicks that land on the radio button itself.
      connect(row->radio, &QAbstractButton::clicked, this, [this, index] { choose(index); });
      layout->addWidget(row);
    }
    layout->addStretch(1);
    fitHeightToRows(column);
    // There are no buttons: choosing a row is the confirmation.
    return {scrolling(column, "cameraGroupList"), {}};
  }

  // A few groups take a short box, not one three quarters empty; many scroll in the full height.
  void fitHeightToRows(QWidget* column) {
    // The rows are measured in real pixels, while the dialog's size is given before font scaling.
    // So the width is multiplied by the scale for measuring, and the measured height is divided by
    // it again.
    const qreal scale = fontScale(this);
    // As wide as the rows are where a scroll bar would take its room: the names wrap as there.
    const int width = qRound(maximumSize.width() * scale) -
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Names that wrap make the height depend on the width; the plain size hint would not know at
    // which width they wrap.
    const int rows = column->layout()->hasHeightForWidth() ? column->layout()->heightForWidth(width)
                                                           : column->sizeHint().height();
    // At a scale of 1.5, rows 180 pixels high become 120 + 2 = 122 units. Rows of 20 units are
    // raised to the minimum of 48, and rows of 500 are cut to 300 and scroll.
    const int height = std::clamp(qCeil(rows / scale) + 2, minimumHeight, maximumSize.height());
    setWideSize(QSize(maximumSize.width(), height));
  }

  static constexpr QSize maximumSize{300, 300};
  static constexpr int minimumHeight = 48;

  // The handler runs first, so the wizard behind already shows the new group when the chooser
  // closes.
  void choose(int index) {
    if (onChosen_) {
      onChosen_(index);
    }
    closeDialog();
  }

  const QList<CameraGroup> groups_;
  const int selected_;
  const std::function<void(int)> onChosen_;
};

// The cloud device list in chooser mode, over the whole window: the camera chosen in a camera's
// information dialog is the one the new camera replaces.
class CloudDeviceChooserDialog : public WizardDialog {
 public:
  // The handler goes straight to the list, which passes it on to the information dialog of a
  // tapped camera. This dialog does not close itself after a choice; the wizard does that in
  // closeDeviceChooser().
  CloudDeviceChooserDialog(CloudCamApiCaller& caller, CloudDevicesContent::ChosenHandler onChosen)
      : WizardDialog({.title = DeviceRegistratorDialog::tr("Choose a device to replace"),
                      .wideSize = QSize(500, 400),
                      .transition = Transition::slideUp,
                      .fullScreenAlways = true}) {
    setObjectName(QStringLiteral("cloudDeviceChooserDialog"));
    // `true` turns on the progress view, so the user sees a wait and not an empty list while the
    // cameras are read.
    content_ = new CloudDevicesContent(caller, std::move(onChosen), true, this);
    keepAcrossRenders(content_);
  }

 private:
  WizardStep buildStep() override {
    // The one list lives as long as the chooser: it refreshes once, not at every drawing.
    return {keptColumn(content_), {}};
  }
  bool closeIconEnabled() const override { return true; }
  QString closeIconToolTip() const override { return DeviceRegistratorDialog::tr("Close"); }

  QPointer<CloudDevicesContent> content_;
};

}  // namespace

// Stores its arguments, creates the name field and puts off the start. tesmoApiCaller_ is built
// from the member device_, because the parameter has been moved from by then; device_ therefore
// has to be declared before it in the class.
DeviceRegistratorDialog::DeviceRegistratorDialog(CloudCamApiCaller& caller, Device device,
                                                 QString projectId, bool adminPasswordNeeded,
                                                 std::function<void()> onFinished, bool replacing,
                                                 QWidget* parent)
    : WizardDialog({.title = tr("Register the device"),
                    .wideSize = QSize(500, 300),
                    .barrier = Barrier::transparent},
                   parent),
      caller_(caller),
      device_(std::move(device)),
      projectId_(std::move(projectId)),
      adminPasswordNeeded_(adminPasswordNeeded),
      onFinished_(std::move(onFinished)),
      replacing_(replacing),
      tesmoApiCaller_(device_.ipAddress) {
  setObjectName(QStringLiteral("deviceRegistratorDialog"));

  // Created once and kept, because each render builds a new column: a field made there would lose
  // the typed text and the cursor. It stays hidden until introducingStep() places it.
  auto* field = new QLineEdit(this);
  field->setObjectName(QStringLiteral("cameraNameField"));
  field->setAccessibleName(tr("Camera name"));
  field->setMinimumHeight(scaledUnits(field, 36));
  accessibility::setSubmitsOnEnter(field);
  field->hide();
  connect(field, &QLineEdit::textChanged, this, [this] { checkCameraName(); });
  // Enter does the same as Next and, like it, nothing while the name is empty.
  connect(field, &QLineEdit::returnPressed, this, [this] {
    if (nameValid_) {
      switchToReceivingStep();
    }
  });
  cameraName_ = field;
  keepAcrossRenders(field);

  // The start runs once the wizard has been created (and its opener has shown it).
  QTimer::singleShot(0, this, [this] {
    // showOffline() may have set the flag before this runs; the wizard then stays at the step
    // given there and sends no request.
    if (!started_) {
      started_ = true;
      switchToStep(Step::prepering);
      startWork(start());
    }
  });
}

DeviceRegistratorDialog::~DeviceRegistratorDialog() {
  // The choosers belong to this wizard: they go with it.
  closeDeviceChooser();
  if (groupChooser_) {
    groupChooser_->closeDialog();
  }
}

QString DeviceRegistratorDialog::stepName() const {
  return textForm(step_);
}

// Puts the wizard straight into a step with the given data and draws it, without asking the
// service or the agent. It bypasses switchToStep(), so no patience timer is started for a waiting
// step.
void DeviceRegistratorDialog::showOffline(Step step, QList<CameraGroup> groups,
                                          std::optional<Camera> replaced, bool patienceOver) {
  started_ = true;
  cameraGroups_ = std::move(groups);
  replacedCamera_ = std::move(replaced);
  step_ = step;
  stopPatience(patienceOver);
  render();
}

// Closing is offered where the wizard waits for the user's input, and in a waiting step once that
// step has received buttons. The other steps either have buttons of their own or are still within
// their normal wait.
bool DeviceRegistratorDialog::closeIconEnabled() const {
  return step_ == Step::introducing || step_ == Step::introducingWhenReplacing ||
         step_ == Step::choosing || waitedLong_;
}

namespace {

// The steps that wait on the service or the agent, neither of which has to answer.
bool waitsOnPeer(DeviceRegistratorDialog::Step step) {
  using Step = DeviceRegistratorDialog::Step;
  // enteringPassword is left out: there the wizard waits for the user, who may take any time.
  return step == Step::prepering || step == Step::receiving || step == Step::sending ||
         step == Step::checking;
}

}  // namespace

// Every change of step made by the running wizard goes through here. The order matters: the old
// step's patience is stopped first, then the new step's is started, and the drawing comes last,
// because workStep() asks for the buttons that depend on it.
void DeviceRegistratorDialog::switchToStep(Step step) {
  stopPatience();
  step_ = step;
  if (waitsOnPeer(step)) {
    // A peer that stays silent must not hold the user in the wizard for ever.
    startPatience();
  }
  render();
}

// waitedLong_ records whether the step has buttons, so closeIconEnabled() allows closing in the
// same situation in which the buttons are offered.
WizardStep DeviceRegistratorDialog::workStep(const QString& message) {
  const QList<WizardButton> buttons = patientButtons();
  waitedLong_ = !buttons.isEmpty();
  return {progressColumn(message), buttons};
}

// Gives an empty id when no group is selected or the index lies outside the list, as with an index
// of 0 while the list is still empty.
QString DeviceRegistratorDialog::selectedGroupId() const {
  return selectedGroup_ >= 0 && selectedGroup_ < cameraGroups_.size()
             ? cameraGroups_[selectedGroup_].id
             : QString();
}

// The failure is stored before the switch, because the switch draws the error step at once.
void DeviceRegistratorDialog::fail(const Exception& failure) {
  storeException(failure);
  switchToStep(Step::showingError);
}

// Reads what the later steps need and then picks the first step for the user. The locals are
// copied before the first wait, so the reads do not depend on the wizard still being there.
QCoro::Task<> DeviceRegistratorDialog::start() {
  QPointer<DeviceRegistratorDialog> self(this);
  // The client outlives the wizard; the reference stays good after the wizard is gone.
  CloudCamApiCaller& caller = caller_;
  const QString projectId = projectId_;
  const bool replacing = replacing_;
  try {
    const QList<Camera> cameras = co_await caller.getCameras(projectId);
    if (!self) {
      co_return;
    }
    progressed();
    // checkConnectionInfoReceivable() later compares the device with this list.
    if (!cameras.isEmpty()) {
      cameras_ = cameras;
    }
    // A replacement takes the group of the camera it replaces: it needs no group list.
    if (!replacing) {
      const QList<CameraGroup> groups = co_await caller.getCameraGroups(projectId);
      if (!self) {
        co_return;
      }
      progressed();
      // A new camera has to go into a group, so without one the wizard ends here, before it asks
      // for a password or a name.
      if (groups.isEmpty()) {
        switchToStep(Step::showingErrorNoCameraGroup);
        co_return;
      }
      cameraGroups_ = groups;
    }
  } catch (const Exception& failure) {
    // The wizard has no button while it prepares: the error step is the way out.
    qCCritical(lc).noquote() << QStringLiteral("exception: ") + failure.toString();
    if (self) {
      fail(failure);
    }
    co_return;
  }
  // On this path the password step chooses the introduction itself, which is why start() returns
  // right after it.
  if (adminPasswordNeeded_) {
    co_await switchToEnteringPasswordStep();
    co_return;
  }
  replacing_ ? switchToStep(Step::introducingWhenReplacing) : switchToIntroducingStep();
}

// Shows a waiting step behind the password dialog and continues when that dialog has been
// answered. It ends with the same choice of introduction as start().
QCoro::Task<> DeviceRegistratorDialog::switchToEnteringPasswordStep() {
  QPointer<DeviceRegistratorDialog> self(this);
  switchToStep(Step::enteringPassword);
  const std::optional<QString> password =
      co_await AdminPasswordInputterDialog::ask(this, device_.ipAddress, device_.vendor);
  // The wizard can be closed while the question is open; adminPassword_ and the next step must not
  // be touched then.
  if (!self) {
    co_return;
  }
  // Without a password the wizard goes on: the agent then receives an empty one.
  if (password) {
    adminPassword_ = *password;
  }
  replacing_ ? switchToStep(Step::introducingWhenReplacing) : switchToIntroducingStep();
}

void DeviceRegistratorDialog::switchToIntroducingStep() {
  switchToStep(Step::introducing);
  // The focus comes after the switch: only the drawing puts the field into the step and shows it,
  // and a hidden field cannot take the keyboard.
  if (cameraName_) {
    cameraName_->setFocus(Qt::OtherFocusReason);
  }
}

void DeviceRegistratorDialog::checkCameraName() {
  // Any text counts, a lone space included: the service takes the name as typed.
  const bool valid = cameraName_ && !cameraName_->text().isEmpty();
  // Draws again only when the answer changes. Typing "a" into the empty field enables Next with
  // one render; going on to "ab" causes none.
  if (valid != nameValid_) {
    nameValid_ = valid;
    // In the other steps the Next button does not depend on the name, so the stored flag is
    // enough.
    if (step_ == Step::introducing) {
      render();
    }
  }
}

void DeviceRegistratorDialog::selectCameraGroup() {
  // A closed chooser is only waiting to be deleted.
  if (groupChooser_ && groupChooser_->isVisible()) {
    return;
  }
  // The handler is kept by the chooser, a separate dialog, so it reaches the wizard through a
  // QPointer and does nothing once the wizard is gone.
  QPointer<DeviceRegistratorDialog> self(this);
  auto* chooser = new CameraGroupChooserDialog(cameraGroups_, selectedGroup_, [self](int index) {
    if (self) {
      self->selectedGroup_ = index;
      // The group button takes its text from selectedGroup_ while the step is being built, so the
      // new name needs a render.
      self->render();
    }
  });
  groupChooser_ = chooser;
  chooser->open(this);
}

// The chooser opens over the choosing step at once, to save a click. If the user closes it without
// a choice, the step below still offers the Choose button.
void DeviceRegistratorDialog::switchToChoosingStep() {
  switchToStep(Step::choosing);
  showCloudDeviceChooserDialog();
}

void DeviceRegistratorDialog::showCloudDeviceChooserDialog() {
  // A closed chooser is only waiting to be deleted.
  if (chooser_ && chooser_->isVisible()) {
    return;
  }
  // As in the group chooser, the handler must not assume that the wizard still exists.
  QPointer<DeviceRegistratorDialog> self(this);
  auto* chooser = new CloudDeviceChooserDialog(caller_, [self](const Camera& camera) {
    if (self) {
      self->chosen(camera);
    }
  });
  chooser_ = chooser;
  chooser->open(this);
}

// Called from the information dialog that lies over the chooser. The camera is copied before both
// dialogs close, and the render then names it in the step and gives Next its handler.
void DeviceRegistratorDialog::chosen(const Camera& camera) {
  replacedCamera_ = camera;
  qCDebug(lc).noquote() << QStringLiteral("Camera chosen. camera.id: ") + camera.id;
  closeDeviceChooser();
  render();
}

void DeviceRegistratorDialog::closeDeviceChooser() {
  // Nothing to do when no chooser has been opened or it has already been deleted; the destructor
  // relies on this.
  if (!chooser_) {
    return;
  }
  // Two dialogs close: the camera's information (over the chooser) and the chooser.
  if (QWidget* window = chooser_->parentWidget()) {
    // The information dialogs are looked up among the direct children of the window that holds the
    // chooser, because the chooser keeps no pointer to them.
    for (auto* information :
         window->findChildren<CloudDeviceInformationDialog*>(Qt::FindDirectChildrenOnly)) {
      // An information dialog opened from a list without a handler is not choosable and stays
      // open.
      if (information->choosable()) {
        information->closeDialog();
      }
    }
  }
  chooser_->closeDialog();
}

// Tests, for a new camera, whether the registration may be requested. When it may not, the
// matching error step is already showing on return, so the caller just stops.
bool DeviceRegistratorDialog::checkConnectionInfoReceivable() {
  if (cameraGroups_.isEmpty()) {
    switchToStep(Step::showingErrorNoCameraGroup);
    return false;
  }
  const QString groupId = selectedGroupId();
  for (const Camera& camera : std::as_const(cameras_)) {
    // Both values have to agree. A device with serial number S1 that is registered in group g1 is
    // refused for g1 but accepted for g2.
    if (camera.serialNumber == device_.serialNumber && camera.cameraGroup == groupId) {
      qCInfo(lc).noquote() << QStringLiteral("serialNumber: ") + camera.serialNumber +
                                  QStringLiteral(" == ") + device_.serialNumber;
      qCInfo(lc).noquote() << QStringLiteral("cameraGroup: ") + camera.cameraGroup +
                                  QStringLiteral(" == ") + groupId;
      switchToStep(Step::showingErrorCheck);
      return false;
    }
  }
  return true;
}

// The one entrance to the registration, for the Next button of both ways and for Enter. It needs a
// valid name in the introducing step or a chosen camera in the choosing step; in any other step it
// does nothing.
void DeviceRegistratorDialog::switchToReceivingStep() {
  // Next and Enter act once, and only where the step allows them.
  if (step_ == Step::introducing) {
    if (!nameValid_) {
      return;
    }
  } else if (step_ != Step::choosing || !replacedCamera_) {
    return;
  }
  // A replacement must skip this test: start() reads no groups for it, so the empty cameraGroups_
  // would end in the "no camera group" error.
  if (!replacedCamera_ && !checkConnectionInfoReceivable()) {
    return;
  }
  // The step changes before the work starts, so a second press finds neither introducing nor
  // choosing and returns above.
  switchToStep(Step::receiving);
  startWork(registration());
}

// Asks the service for the connection information, the first of the two halves of the
// registration, and goes on to the second by waiting for switchToSendingStep().
QCoro::Task<> DeviceRegistratorDialog::registration() {
  QPointer<DeviceRegistratorDialog> self(this);
  CloudCamApiCaller& caller = caller_;
  QString connectionInfo;
  try {
    if (replacedCamera_) {
      // A local copy, so the strings passed to the call stay valid during the wait even if the
      // wizard, and replacedCamera_ with it, is destroyed.
      const Camera replaced = *replacedCamera_;
      // The new camera takes over the group and the name of the old one; the old one's id marks
      // the request as a replacement.
      connectionInfo = co_await caller.startCameraRegistration(projectId_, replaced.cameraGroup,
                                                               replaced.name, replaced.id);
    } else {
      const QString name = cameraName_ ? cameraName_->text() : QString();
      connectionInfo = co_await caller.startCameraRegistration(projectId_, selectedGroupId(), name);
    }
  } catch (const Exception& failure) {
    qCCritical(lc).noquote() << QStringLiteral("exception: ") + failure.toString();
    // The failure is logged in either case, but it can be shown only while the wizard exists.
    if (self) {
      fail(failure);
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  // Kept in a member because switchToSendingStep() takes no arguments and reads it from there.
  connectionInfo_ = connectionInfo;
  // The connection information lets anyone register a camera in the project: never logged.
  qCInfo(lc).noquote() << QStringLiteral("_connectionInfo: ") + QLatin1String(connectionInfoMask);
  co_await switchToSendingStep();
}

// Does more than send: after the agent has accepted the connection information, it goes on to the
// checking step and polls the service. It ends in finished, unconfirmed or showingError, unless
// the wizard is destroyed on the way.
QCoro::Task<> DeviceRegistratorDialog::switchToSendingStep() {
  QPointer<DeviceRegistratorDialog> self(this);
  switchToStep(Step::sending);
  // Destroying the wizard destroys its agent client, which ends these waits with ClientClosed.
  TesmoApiCaller& agent = tesmoApiCaller_;
  try {
    // The log-in comes before the connection information. The user name follows from the device's
    // vendor, and the password is empty if the user gave none.
    if (adminPasswordNeeded_) {
      co_await agent.setLogInInfo(DeviceSpecification::fromVendor(device_.vendor).adminUserName,
                                  adminPassword_);
      if (!self) {
        co_return;
      }
    }
    progressed();
    co_await agent.setConnectionInfo(connectionInfo_);
    // From here on the members are used again, so the wizard must be known to exist.
    if (!self) {
      co_return;
    }
    qCCritical(lc).noquote() << QStringLiteral("Connection info sent. ") +
                                    QLatin1String(connectionInfoMask);
  } catch (const Exception& failure) {
    qCCritical(lc).noquote() << QStringLiteral("exception: ") + failure.toString();
    if (self) {
      fail(failure);
    }
    co_return;
  }

  // Copied, like the target group and the project id below, so the polling loop compares with
  // values that do not change while it waits.
  const QString serialNumber = device_.serialNumber;
  if (serialNumber.isEmpty()) {
    // Nothing to look for in the camera list: the agent took the request, which is all that is
    // known. Nor is the device dialog told that the agent stopped listening.
    qCInfo(lc).noquote() << QStringLiteral("No serial number: the registration is not checked.");
    switchToStep(Step::unconfirmed);
    co_return;
  }
  switchToStep(Step::checking);
  // The group in which the camera has to appear: that of the replaced camera, or the one selected
  // for a new camera.
  const QString target = replacedCamera_ ? replacedCamera_->cameraGroup : selectedGroupId();
  CloudCamApiCaller& caller = caller_;
  const QString projectId = projectId_;
  // The agent's acceptance does not yet prove the registration; only the service's camera list
  // does. The pause comes before each read, the first included, to give the camera time to
  // register.
  for (int attempt = 0; attempt < checkAttempts; ++attempt) {
    qCInfo(lc).noquote() << QStringLiteral("check count: ") + QString::number(attempt);
    co_await preciseSleep(delays::scaled(checkPause));
    if (!self) {
      co_return;
    }
    try {
      const QList<Camera> cameras = co_await caller.getCameras(projectId);
      if (!self) {
        co_return;
      }
      progressed();
      for (const Camera& camera : cameras) {
        // The serial number alone is not enough, since the same device may already be listed in
        // another group.
        if (camera.serialNumber == serialNumber && camera.cameraGroup == target) {
          qCInfo(lc).noquote() << QStringLiteral("serialNumber: ") + camera.serialNumber +
                                      QStringLiteral(" == ") + serialNumber;
          qCInfo(lc).noquote() << QStringLiteral("cameraGroup: ") + camera.cameraGroup +
                                      QStringLiteral(" == ") + target;
          // The first match ends the polling; the remaining attempts are not used.
          switchToFinishedStep();
          co_return;
        }
      }
    } catch (const Exception& failure) {
      // A failed read does not end the check: the next attempt may succeed.
      qCCritical(lc).noquote() << QStringLiteral("exception: ") + failure.toString();
      if (!self) {
        co_return;
      }
      progressed();
      // Stored but not shown yet: the step changes only when the attempts have run out, and a
      // later success makes the failure irrelevant.
      storeException(failure);
    }
  }
  // Reached when checkAttempts reads have passed without a match, whether they failed or simply
  // did not list the camera.
  switchToStep(Step::showingError);
}

// The handler is called only for a registration seen in the camera list, and after the switch, so
// the success is already drawn when it runs.
void DeviceRegistratorDialog::switchToFinishedStep() {
  switchToStep(Step::finished);
  if (onFinished_) {
    onFinished_();
  }
}

// Builds the step from the current state at each render. Everything in it is new except
// cameraName_, which is moved from the previous column into this one.
WizardStep DeviceRegistratorDialog::introducingStep() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 8, 0);
  layout->setSpacing(8);
  layout->addWidget(paragraph(
      tr("Starting registration for network camera %1 (%2).").arg(device_.name, device_.ipAddress),
      "introductionText"));
  layout->addSpacing(4);
  layout->addWidget(heading(tr("Choose a camera group"), "cameraGroupHeading"));

  auto* groupButton = new QPushButton(column);
  groupButton->setObjectName(QStringLiteral("cameraGroupButton"));
  groupButton->setCursor(Qt::PointingHandCursor);
  QColor tonal = CustomColors::secondary();
  // The style sheet below takes the alpha from 0 to 255, so 0.18 is written as 46.
  tonal.setAlphaF(0.18f);
  groupButton->setStyleSheet(
      QStringLiteral("QPushButton#cameraGroupButton { background: rgba(%1, %2, %3, %4);"
                     " border: none; border-radius: 8px; padding: 0 12px; }")
          .arg(tonal.red())
          .arg(tonal.green())
          .arg(tonal.blue())
          .arg(tonal.alpha()));
  setCornerRadius(groupButton, 8);
  // The button has no text of its own: the name and the arrow lie on it as labels that let clicks
  // through. It therefore needs the accessible name set below.
  auto* buttonLayout = new QHBoxLayout(groupButton);
  buttonLayout->setContentsMargins(16, 0, 8, 0);
  const QString groupName = selectedGroup_ >= 0 && selectedGroup_ < cameraGroups_.size()
                                ? cameraGroups_[selectedGroup_].name
                                : QString();
  auto* name = new ElidedLabel(groupName, 1, groupButton);
  name->setObjectName(QStringLiteral("selectedGroupName"));
  name->setAttribute(Qt::WA_TransparentForMouseEvents);
  buttonLayout->addWidget(name, 1);
  auto* arrow = new QLabel(groupButton);
  arrow->setPixmap(icons::outlinePixmap(dropDownOutline, CustomColors::onSurface(), 24,
                                        arrow->devicePixelRatioF()));
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  buttonLayout->addWidget(arrow);
  groupButton->setAccessibleName(groupName.isEmpty() ? tr("Choose a camera group") : groupName);
  // Large fonts must not be cut off. With a scaled height of 50, a label 20 high keeps the button
  // at 50, while one 40 high raises it to 56.
  groupButton->setFixedHeight(
      std::max(scaledUnits(groupButton, 50), name->sizeHint().height() + 16));
  connect(groupButton, &QPushButton::clicked, this, [this] { selectCameraGroup(); });
  layout->addWidget(groupButton);

  layout->addSpacing(4);
  layout->addWidget(heading(tr("Enter the camera name"), "cameraNameHeading"));
  if (cameraName_) {
    // A label, not a placeholder: it stays while the user types.
    auto* label = new QLabel(tr("Camera name"), column);
    label->setObjectName(QStringLiteral("cameraNameLabel"));
    accessibility::labelField(label, cameraName_);
    layout->addWidget(label);
    layout->addWidget(cameraName_);
    // The constructor hid the field explicitly, and such a widget does not appear with its parent
    // by itself.
    cameraName_->show();
  }
  layout->addSpacing(4);
  layout->addWidget(
      paragraph(tr("When the network camera is ready, press the \"Next\" button."), "readyText"));
  layout->addStretch(1);

  WizardButton next{tr("Next"), QStringLiteral("nextButton"), {}};
  // Without a valid name the button is passed on with no handler. checkCameraName() renders again
  // as soon as that changes.
  if (nameValid_) {
    next.onPressed = [this] {
      switchToReceivingStep();
    };
  }
  return {scrolling(column, "introducingScrollArea"), {cancelButton(), next}};
}

// Serves both before and after the choice: the text and the Next button depend on replacedCamera_,
// and the Choose button stays, so the user can pick another camera.
WizardStep DeviceRegistratorDialog::choosingStep() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 8, 0);
  layout->setSpacing(16);
  layout->addStretch(1);
  // The four values go in with one arg() call, which fills all places at once. With chained calls,
  // a camera named "Cam %2" would have its own "%2" replaced by the next value.
  const QString text =
      replacedCamera_
          ? tr("Network camera %1 (model name %2) has been chosen as replacement source. If you "
               "want to register %3 (%4) isntead of that, press Next button.")
                .arg(replacedCamera_->name, replacedCamera_->modelName, device_.name,
                     device_.ipAddress)
          : tr("Choose a network camera to replace.");
  QLabel* label = paragraph(text, "choosingText");
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  auto* choose = new QPushButton(tr("Choose"), column);
  choose->setObjectName(QStringLiteral("chooseReplacedButton"));
  choose->setCursor(Qt::PointingHandCursor);
  choose->setMinimumHeight(40);
  choose->setStyleSheet(
      QStringLiteral("QPushButton#chooseReplacedButton { background: %1; color: %2;"
                     " border: none; border-radius: 20px; padding: 0 24px; font-weight: 600; }")
          .arg(CustomColors::surface().darker(104).name(), CustomColors::primary().name()));
  // Half of the minimum height of 40, so the ends of the button are round.
  setCornerRadius(choose, 20);
  auto* shadow = new QGraphicsDropShadowEffect(choose);
  shadow->setBlurRadius(6);
  shadow->setOffset(0, 1);
  QColor shadowColor = CustomColors::shadow();
  shadowColor.setAlphaF(0.3f);
  shadow->setColor(shadowColor);
  choose->setGraphicsEffect(shadow);
  connect(choose, &QPushButton::clicked, this, [this] { showCloudDeviceChooserDialog(); });
  layout->addWidget(choose, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  WizardButton next{tr("Next"), QStringLiteral("nextButton"), {}};
  // As in the introducing step, the handler is missing until the condition holds; chosen() renders
  // again once it does.
  if (replacedCamera_) {
    next.onPressed = [this] {
      switchToReceivingStep();
    };
  }
  return {scrolling(column, "choosingScrollArea"), {cancelButton(), next}};
}

// Maps step_ to its content and buttons at each render. The waiting steps go through workStep(),
// which adds buttons only when the wait has become long.
WizardStep DeviceRegistratorDialog::buildStep() {
  // Cleared first, so a long wait in an earlier step does not keep the close icon enabled;
  // workStep() sets it again where it applies.
  waitedLong_ = false;
  switch (step_) {
    case Step::prepering:
      return workStep(tr("Prepering..."));
    case Step::enteringPassword:
      // No buttons here: the password dialog lies over this step, and its answer moves the wizard
      // on.
      return {progressColumn(tr("Waiting for admin password...")), {}};
    case Step::introducing:
      return introducingStep();
    case Step::introducingWhenReplacing:
      return {explanationColumn(
                  tr("Starting registration for network camera %1 (%2) instead of an already "
                     "registered one. Choose a network camera that you want to replace with this "
                     "network camera.")
                      .arg(device_.name, device_.ipAddress)),
              {cancelButton(), {tr("Next"), QStringLiteral("nextButton"), [this] {
                                  switchToChoosingStep();
                                }}}};
    case Step::choosing:
      return choosingStep();
    case Step::receiving:
      return workStep(tr("Receiving information from Elvaro..."));
    case Step::sending:
      return workStep(tr("Sending information to network camera..."));
    case Step::checking:
      return workStep(tr("Checking network camera registration."));
    case Step::finished:
      return {finishedColumn(tr("Network camera registration is succeded!")), {finishButton()}};
    // Neither success nor error: the agent took the request, but without a serial number the
    // camera cannot be found in the list.
    case Step::unconfirmed:
      return {explanationColumn(
                  tr("The registration request was sent to the network camera, but it could not "
                     "be confirmed: the serial number of the network camera is unknown. Check in "
                     "the Cloud tab whether the camera has been registered.")),
              {finishButton()}};
    case Step::showingError:
      return {errorColumn(tr("Registration error occured. Check network connection of the "
                             "network camera.")),
              errorButtons(tr("Exit"))};
    // Set by checkConnectionInfoReceivable() before any request was made, so nothing has changed
    // in the project or on the camera.
    case Step::showingErrorCheck:
      return {errorColumn(tr("The camera is already registered in the group. If you want to "
                             "register again, please delete the registered camera.")),
              errorButtons(tr("Exit"))};
    case Step::showingErrorNoCameraGroup:
      return {errorColumn(tr("There is no camera group to register. Please create a camera group "
                             "in the web app and try again.")),
              errorButtons(tr("Exit"))};
  }
  return {};
}
