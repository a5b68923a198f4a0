#include "uis/batch_registration_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "models/local_files.h"
#include "uis/admin_password_inputter_dialog.h"
#include "uis/file_dialogs.h"
#include "uis/widgets/snack_bar.h"
#include "uis/widgets/toggle_switch.h"

namespace {
Q_LOGGING_CATEGORY(lc, "batch_registration_dialog")

using State = BatchCamera::State;
using Reason = BatchCamera::Reason;

// The run's and the report's columns.
enum RunColumn { runAddress, runSerial, runName, runState, runAction };

QTableWidget* newTable(const char* objectName, const QStringList& headers, QWidget* parent) {
  auto* table = new QTableWidget(0, int(headers.size()), parent);
  table->setObjectName(QLatin1String(objectName));
  table->setHorizontalHeaderLabels(headers);
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->horizontalHeader()->setStretchLastSection(true);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table->setWordWrap(false);
  table->setMinimumHeight(120);
  table->hide();
  return table;
}

// The group cell's editor: the project's groups to choose from, the item keeping the group's id.
class GroupDelegate : public QStyledItemDelegate {
 public:
  GroupDelegate(const QList<CameraGroup>* groups, QObject* parent)
      : QStyledItemDelegate(parent), groups_(groups) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex&) const override {
    auto* choice = new QComboBox(parent);
    choice->setObjectName(QStringLiteral("groupChoice"));
    for (const CameraGroup& group : *groups_) {
      choice->addItem(group.name, group.id);
    }
    return choice;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* choice = static_cast<QComboBox*>(editor);
    choice->setCurrentIndex(std::max(0, choice->findData(index.data(Qt::UserRole))));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    auto* choice = static_cast<QComboBox*>(editor);
    model->setData(index, choice->currentData(), Qt::UserRole);
    model->setData(index, choice->currentText(), Qt::DisplayRole);
  }

 private:
  const QList<CameraGroup>* groups_;
};

QTableWidgetItem* readOnly(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

// Labels and tooltips show names and serial numbers from cameras, files and the service: always
// as plain text, never as the rich text Qt would take "<b>" or "<img>" for.
QLabel* label(const QString& text, const char* objectName) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(objectName));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QString plainToolTip(const QString& text) {
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

}  // namespace

BatchRegistrationDialog::BatchRegistrationDialog(CloudCamApiCaller& caller, QList<Device> devices,
                                                 QString projectId, QWidget* parent)
    : WizardDialog({.title = tr("Register selected cameras"), .wideSize = QSize(760, 460)}, parent),
      caller_(caller),
      devices_(std::move(devices)),
      projectId_(std::move(projectId)) {
  setObjectName(QStringLiteral("batchRegistrationDialog"));

  planTable_ = newTable("planTable",
                        {tr("IP address"), tr("Model name"), tr("Serial number"), tr("Camera name"),
                         tr("Camera group"), tr("Check")},
                        this);
  planTable_->setAccessibleName(tr("Cameras to register"));
  planTable_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
  // Tab leaves the table (the arrow keys move between its cells), so that the keyboard reaches
  // the buttons under it.
  planTable_->setTabKeyNavigation(false);
  planTable_->setItemDelegateForColumn(groupColumn, new GroupDelegate(&groups_, planTable_));
  connect(planTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_ || item->row() >= rows_.size()) {
      return;
    }
    if (item->column() == nameColumn) {
      rows_[item->row()].name = item->text();
    } else if (item->column() == groupColumn) {
      rows_[item->row()].groupId = item->data(Qt::UserRole).toString();
    } else {
      return;
    }
    updateMarks();
  });
  keepAcrossRenders(planTable_);

  runTable_ = newTable(
      "runTable",
      {tr("IP address"), tr("Serial number"), tr("Camera name"), tr("State"), QString()}, this);
  runTable_->setAccessibleName(tr("Registration of each camera"));
  runTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  runTable_->setTabKeyNavigation(false);
  keepAcrossRenders(runTable_);

  passwordField_ = new QLineEdit(this);
  passwordField_->setObjectName(QStringLiteral("batchPasswordField"));
  passwordField_->setEchoMode(QLineEdit::Password);
  passwordField_->setPlaceholderText(tr("Password"));
  passwordField_->setAccessibleName(tr("Admin password"));
  passwordField_->hide();
  connect(passwordField_, &QLineEdit::returnPressed, this, [this] { switchToRunningStep(); });
  keepAcrossRenders(passwordField_);
  showPassword_ = showPasswordRow(passwordField_, tr("Show password"),
                                  QStringLiteral("batchShowPasswordSwitch"), this);
  showPassword_->hide();
  keepAcrossRenders(showPassword_);

  QTimer::singleShot(0, this, [this] {
    if (!started_) {
      started_ = true;
      switchToStep(Step::prepering);
      startWork(start());
    }
  });
}

BatchRegistrationDialog::~BatchRegistrationDialog() {
  // The tables' signals reach this dialog's members: they go while the members are still there.
  delete planTable_;
  delete runTable_;
}

QString BatchRegistrationDialog::stepName() const {
  return textForm(step_);
}

bool BatchRegistrationDialog::closeIconEnabled() const {
  return step_ == Step::planning || step_ == Step::enteringPassword || step_ == Step::finished ||
         step_ == Step::showingError || step_ == Step::showingErrorNoCameraGroup;
}

void BatchRegistrationDialog::switchToStep(Step step) {
  step_ = step;
  render();
}

void BatchRegistrationDialog::fail(const Exception& failure) {
  qCWarning(lc).noquote() << QStringLiteral("exception: ") + failure.toString();
  storeException(failure);
  switchToStep(Step::showingError);
}

QCoro::Task<> BatchRegistrationDialog::start() {
  QPointer<BatchRegistrationDialog> self(this);
  CloudCamApiCaller& caller = caller_;
  const QString projectId = projectId_;
  QList<CameraGroup> groups;
  QList<Camera> cameras;
  try {
    groups = co_await caller.getCameraGroups(projectId);
    if (!self) {
      co_return;
    }
    cameras = co_await caller.getCamerasChecked(projectId);
  } catch (const Exception& failure) {
    if (self) {
      fail(failure);
    }
    co_return;
  }
  if (!self) {
    co_return;
  }
  if (groups.isEmpty()) {
    switchToStep(Step::showingErrorNoCameraGroup);
    co_return;
  }
  groups_ = groups;
  cloudCameras_ = cameras;
  rows_.clear();
  for (const Device& device : devices_) {
    rows_.append(BatchCamera(device, batch_plan::defaultName(device), groups_.front().id));
  }
  fillPlan();
  switchToStep(Step::planning);
}

void BatchRegistrationDialog::showOffline(Step step, QList<CameraGroup> groups,
                                          QList<Camera> cloudCameras, QList<BatchCamera> runRows) {
  started_ = true;
  groups_ = std::move(groups);
  cloudCameras_ = std::move(cloudCameras);
  rows_.clear();
  for (const Device& device : devices_) {
    rows_.append(BatchCamera(device, batch_plan::defaultName(device),
                             groups_.isEmpty() ? QString() : groups_.front().id));
  }
  fillPlan();
  if (!runRows.isEmpty()) {
    batch_ = std::make_unique<BatchRegistration>(caller_, projectId_, std::move(runRows));
    fillRunTable();
  }
  switchToStep(step);
}

void BatchRegistrationDialog::fillPlan() {
  filling_ = true;
  planTable_->setRowCount(int(rows_.size()));
  for (int row = 0; row < rows_.size(); ++row) {
    const BatchCamera& camera = rows_[row];
    planTable_->setItem(row, addressColumn, readOnly(camera.device.ipAddress));
    planTable_->setItem(row, modelColumn, readOnly(camera.device.modelName));
    planTable_->setItem(row, serialColumn, readOnly(camera.device.serialNumber));
    planTable_->setItem(row, nameColumn, new QTableWidgetItem(camera.name));
    QString groupName = camera.groupId;
    for (const CameraGroup& each : std::as_const(groups_)) {
      if (each.id == camera.groupId) {
        groupName = each.name;
        break;
      }
    }
    auto* group = new QTableWidgetItem(groupName);
    group->setData(Qt::UserRole, camera.groupId);
    group->setToolTip(plainToolTip(tr("Camera group of %1").arg(camera.device.ipAddress)));
    planTable_->setItem(row, groupColumn, group);
    planTable_->setItem(row, markColumn, readOnly(QString()));
  }
  planTable_->resizeColumnsToContents();
  filling_ = false;
  updateMarks();
}

void BatchRegistrationDialog::updateMarks() {
  marks_ = batch_plan::marks(rows_, cloudCameras_);
  filling_ = true;
  for (int row = 0; row < rows_.size() && row < planTable_->rowCount(); ++row) {
    if (QTableWidgetItem* item = planTable_->item(row, markColumn)) {
      item->setText(markText(marks_[row]));
      item->setForeground(marks_[row] == PlanMark::none ? palette().color(QPalette::Text)
                                                        : QColor(0xB3, 0x26, 0x1E));
    }
  }
  filling_ = false;
  if (step_ == Step::planning) {
    render();
  }
}

QString BatchRegistrationDialog::markText(PlanMark mark) {
  switch (mark) {
    case PlanMark::none:
      return tr("Ready");
    case PlanMark::emptyName:
      return tr("No name");
    case PlanMark::duplicateName:
      return tr("Name used twice in the group");
    case PlanMark::alreadyInGroup:
      return tr("Already registered in this group");
    case PlanMark::noSerialNumber:
      return tr("No serial number: the registration cannot be confirmed");
  }
  return {};
}

QCoro::Task<> BatchRegistrationDialog::importNames() {
  if (importing_) {
    co_return;
  }
  QPointer<BatchRegistrationDialog> self(this);
  importing_ = true;
  const QString path = co_await FileDialogs::instance().openFile(this, tr("Import names from CSV"),
                                                                 QStringLiteral("csv"));
  if (!self) {
    co_return;
  }
  importing_ = false;
  if (path.isEmpty()) {
    co_return;
  }
  QList<batch_plan::NameProblem> problems;
  // A file too large for any site is refused before it is read into memory.
  if (QFileInfo(path).size() > batch_plan::maxNameFileBytes) {
    problems.append({batch_plan::NameProblem::Kind::tooLarge, 0, {}});
  } else {
    try {
      problems =
          batch_plan::applyNameFile(rows_, batch_plan::readNameFile(readBytes(path)), groups_);
    } catch (const Exception& failure) {
      qCWarning(lc).noquote() << QStringLiteral("Names not read: ") + failure.toString();
      importNotice_ = tr("The file could not be read.");
      render();
      co_return;
    }
  }
  QStringList lines;
  using Kind = batch_plan::NameProblem::Kind;
  for (const batch_plan::NameProblem& problem : std::as_const(problems)) {
    QString text;
    switch (problem.kind) {
      case Kind::notUtf8:
        text = tr("The file is not UTF-8 text.");
        break;
      case Kind::tooLarge:
        text = tr("The file is too large.");
        break;
      case Kind::unclosedQuote:
        text = tr("A quotation mark is not closed.");
        break;
      case Kind::missingName:
        text = tr("No serial number and name.");
        break;
      case Kind::unknownSerial:
        text = tr("Serial number %1 is not among the cameras to register.").arg(problem.value);
        break;
      case Kind::repeatedSerial:
        text = tr("Serial number %1 is listed again: the first line counts.").arg(problem.value);
        break;
      case Kind::unknownGroup:
        text = tr("The project has no camera group %1.").arg(problem.value);
        break;
      case Kind::duplicateName:
        text = tr("The name %1 is given twice in one group.").arg(problem.value);
        break;
    }
    lines.append(problem.line > 0 ? tr("Line %1: %2").arg(problem.line).arg(text) : text);
  }
  constexpr int shown = 6;
  if (lines.size() > shown) {
    const qsizetype more = lines.size() - shown;
    lines = lines.mid(0, shown);
    lines.append(tr("... and %1 more.").arg(more));
  }
  importNotice_ = lines.join(u'\n');
  fillPlan();
  if (step_ != Step::planning) {
    render();
  }
}

void BatchRegistrationDialog::switchToReadingAgentsStep() {
  if (step_ != Step::planning) {
    return;
  }
  QList<BatchCamera> startable;
  for (int row = 0; row < rows_.size(); ++row) {
    if (marks_[row] == PlanMark::none) {
      startable.append(rows_[row]);
    } else if (marks_[row] == PlanMark::alreadyInGroup) {
      // Reported, never started.
      BatchCamera camera = rows_[row];
      camera.state = State::alreadyRegistered;
      startable.append(camera);
    }
  }
  batch_ = std::make_unique<BatchRegistration>(caller_, projectId_, startable);
  connect(batch_.get(), &BatchRegistration::changed, this, [this](int row) { updateRunRow(row); });
  connect(batch_.get(), &BatchRegistration::finished, this, [this] {
    if (step_ == Step::running) {
      switchToStep(Step::finished);
    } else if (step_ == Step::finished) {
      render();
    }
  });
  connect(batch_.get(), &BatchRegistration::agentsRead, this, [this] {
    if (step_ != Step::readingAgents) {
      return;
    }
    if (batch_->passwordNeeded()) {
      switchToStep(Step::enteringPassword);
      passwordField_->setFocus(Qt::OtherFocusReason);
    } else {
      switchToRunningStep();
    }
  });
  fillRunTable();
  switchToStep(Step::readingAgents);
  batch_->readAgents();
}

void BatchRegistrationDialog::switchToRunningStep() {
  if (step_ != Step::readingAgents && step_ != Step::enteringPassword) {
    return;
  }
  switchToStep(Step::running);
  // The field is emptied; the batch alone keeps the password (in memory), for "Retry failed".
  const QString password = passwordField_->text();
  passwordField_->clear();
  batch_->start(password);
}

void BatchRegistrationDialog::fillRunTable() {
  runTable_->setRowCount(int(batch_->cameras().size()));
  for (int row = 0; row < batch_->cameras().size(); ++row) {
    const BatchCamera& camera = batch_->cameras()[row];
    runTable_->setItem(row, runAddress, readOnly(camera.device.ipAddress));
    runTable_->setItem(row, runSerial, readOnly(camera.device.serialNumber));
    runTable_->setItem(row, runName, readOnly(camera.name));
    runTable_->setItem(row, runState, readOnly(QString()));
    updateRunRow(row);
  }
  runTable_->resizeColumnsToContents();
}

void BatchRegistrationDialog::updateRunRow(int row) {
  if (!batch_ || row < 0 || row >= batch_->cameras().size() || row >= runTable_->rowCount()) {
    return;
  }
  const BatchCamera& camera = batch_->cameras()[row];
  QString text = stateText(camera);
  const QString reason = reasonText(camera);
  if (!reason.isEmpty()) {
    text += QStringLiteral(": ") + reason;
  }
  if (QTableWidgetItem* item = runTable_->item(row, runState)) {
    item->setText(text);
    item->setToolTip(plainToolTip(camera.detail.isEmpty() ? text : text + u'\n' + camera.detail));
  }
  // A camera that refused the batch's password can be given its own.
  if (camera.state == State::setAside) {
    if (!runTable_->cellWidget(row, runAction)) {
      auto* button = new QPushButton(tr("Password..."));
      button->setObjectName(QStringLiteral("ownPasswordButton"));
      button->setAccessibleName(tr("Admin password of %1").arg(camera.device.ipAddress));
      connect(button, &QPushButton::clicked, this,
              [this, row] { startWork(giveOwnPassword(row)); });
      runTable_->setCellWidget(row, runAction, button);
    }
  } else if (runTable_->cellWidget(row, runAction)) {
    runTable_->removeCellWidget(row, runAction);
  }
  if ((step_ == Step::running || step_ == Step::finished) && !renderQueued_) {
    // Many rows change in one turn: the counts are drawn once for them.
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      renderQueued_ = false;
      if (step_ == Step::running || step_ == Step::finished) {
        render();
      }
    });
  }
}

QCoro::Task<> BatchRegistrationDialog::giveOwnPassword(int row) {
  QPointer<BatchRegistrationDialog> self(this);
  const BatchCamera camera = batch_->cameras()[row];
  const std::optional<QString> password = co_await AdminPasswordInputterDialog::ask(
      this, camera.device.ipAddress, camera.device.vendor);
  if (!self || !password || !batch_) {
    co_return;
  }
  batch_->setOwnPassword(row, *password);
  render();
}

QString BatchRegistrationDialog::stateText(const BatchCamera& camera) {
  switch (camera.state) {
    case State::waiting:
      return tr("Waiting");
    case State::sending:
      return tr("Sending");
    case State::confirming:
      return tr("Confirming");
    case State::registered:
      return tr("Registered");
    case State::alreadyRegistered:
      return tr("Already registered");
    case State::setAside:
      return camera.ownPassword.isEmpty() ? tr("Needs its own password") : tr("Own password given");
    case State::failed:
      return tr("Failed");
  }
  return {};
}

QString BatchRegistrationDialog::reasonText(const BatchCamera& camera) {
  switch (camera.reason) {
    case Reason::none:
      return {};
    case Reason::agentSilent:
      return tr("The camera's Elvaro agent does not answer.");
    case Reason::passwordRefused:
      return tr("The camera refused the admin password.");
    case Reason::firmwareUnreachable:
      return tr("The admin password could not be checked on the camera.");
    case Reason::serviceRefused:
      return tr("The service refused the registration (%1).").arg(camera.detail);
    case Reason::serviceBusy:
      return tr("The service stayed busy (%1).").arg(camera.detail);
    case Reason::sendingFailed:
      return tr("The camera's agent did not take the registration.");
    case Reason::notConfirmed:
      return tr("Not confirmed by the service within 30 seconds.");
    case Reason::camerasUnreadable:
      return tr("The project's cameras could not be read (%1).").arg(camera.detail);
  }
  return {};
}

QString BatchRegistrationDialog::countsText() const {
  if (!batch_) {
    return {};
  }
  return tr("Registered: %1, already registered: %2, set aside: %3, failed: %4, of %5")
      .arg(batch_->count(State::registered))
      .arg(batch_->count(State::alreadyRegistered))
      .arg(batch_->count(State::setAside))
      .arg(batch_->count(State::failed))
      .arg(batch_->cameras().size());
}

QCoro::Task<> BatchRegistrationDialog::saveReport() {
  QPointer<BatchRegistrationDialog> self(this);
  QString path = co_await FileDialogs::instance().saveFile(
      this, tr("Save report as CSV"), QStringLiteral("csv"),
      QStringLiteral("registration-report.csv"));
  if (!self || path.isEmpty() || !batch_) {
    co_return;
  }
  path = withExtension(path, QStringLiteral("csv"));
  const QByteArray csv = batch_plan::reportCsv(
      batch_->cameras(), groups_,
      {tr("IP address"), tr("Serial number"), tr("Model name"), tr("Camera name"),
       tr("Camera group"), tr("State"), tr("Reason")},
      [](const BatchCamera& camera) { return stateText(camera); },
      [](const BatchCamera& camera) { return reasonText(camera); });
  try {
    writeBytes(path, csv);
  } catch (const Exception& failure) {
    qCWarning(lc).noquote() << QStringLiteral("Report not written: ") + failure.toString();
    showStandardSnackBar(this, tr("The report could not be written to the chosen file."));
    co_return;
  }
  showStandardSnackBar(this, tr("Report saved."));
}

WizardStep BatchRegistrationDialog::planningStep() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  const int startable = int(std::count(marks_.begin(), marks_.end(), PlanMark::none));
  layout->addWidget(label(tr("%1 cameras are ready to register; a marked row does not start. "
                             "Edit a name with a double click or by typing on its row.")
                              .arg(startable),
                          "planText"));
  layout->addWidget(planTable_, 1);
  planTable_->show();
  auto* importRow = new QHBoxLayout;
  auto* importButton = new QPushButton(tr("Import names from CSV…"));
  importButton->setObjectName(QStringLiteral("importNamesButton"));
  importButton->setToolTip(tr("Columns: serial number, name, and optionally the camera group"));
  connect(importButton, &QPushButton::clicked, this, [this] { startWork(importNames()); });
  importRow->addWidget(importButton);
  importRow->addStretch(1);
  layout->addLayout(importRow);
  if (!importNotice_.isEmpty()) {
    layout->addWidget(label(importNotice_, "importNotice"));
  }
  WizardButton next{tr("Next"), QStringLiteral("nextButton"), {}};
  if (startable > 0) {
    next.onPressed = [this] {
      switchToReadingAgentsStep();
    };
  }
  return {column, {cancelButton(), next}};
}

WizardStep BatchRegistrationDialog::passwordStep() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addStretch(1);
  layout->addWidget(label(tr("Enter the admin password of the cameras. Each camera checks it; a "
                             "camera that refuses it is set aside, and you can give it its own "
                             "password in the report."),
                          "passwordText"));
  layout->addWidget(passwordField_);
  passwordField_->show();
  layout->addWidget(showPassword_);
  showPassword_->show();
  layout->addStretch(1);
  return {column, {cancelButton(), {tr("Register"), QStringLiteral("registerButton"), [this] {
                                      switchToRunningStep();
                                    }}}};
}

WizardStep BatchRegistrationDialog::runningStep() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  QString text = countsText();
  if (batch_ && batch_->cancelled()) {
    text = tr("Cancelled: the cameras in flight are finishing.") + u'\n' + text;
  }
  layout->addWidget(label(text, "countsText"));
  layout->addWidget(runTable_, 1);
  runTable_->show();
  WizardButton cancel{tr("Cancel"), QStringLiteral("cancelRunButton"), {}};
  if (batch_ && !batch_->cancelled()) {
    cancel.onPressed = [this] {
      batch_->cancel();
      render();
    };
  }
  return {column, {cancel}};
}

WizardStep BatchRegistrationDialog::reportStep() {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  QString text = countsText();
  if (batch_ && batch_->cancelled()) {
    text = tr("Cancelled. %1 cameras were not started.").arg(batch_->count(State::waiting)) +
           u'\n' + text;
  }
  layout->addWidget(label(text, "reportText"));
  layout->addWidget(runTable_, 1);
  runTable_->show();
  // Beside the table it saves, as the names' import is beside the plan: the step's own buttons
  // are the ways on, which a narrow window's app bar has room for.
  auto* saveRow = new QHBoxLayout;
  auto* saveButton = new QPushButton(tr("Save report as CSV…"));
  saveButton->setObjectName(QStringLiteral("saveReportButton"));
  connect(saveButton, &QPushButton::clicked, this, [this] { startWork(saveReport()); });
  saveRow->addWidget(saveButton);
  saveRow->addStretch(1);
  layout->addLayout(saveRow);
  QList<WizardButton> buttons;
  bool retryable = false;
  if (batch_) {
    for (const BatchCamera& camera : batch_->cameras()) {
      retryable = retryable || camera.state == State::failed || camera.state == State::waiting ||
                  (camera.state == State::setAside && !camera.ownPassword.isEmpty());
    }
  }
  WizardButton retry{tr("Retry failed"), QStringLiteral("retryFailedButton"), {}};
  if (retryable && batch_ && !batch_->running()) {
    retry.onPressed = [this] {
      switchToStep(Step::running);
      batch_->retryFailed();
    };
  }
  buttons.append(retry);
  buttons.append(finishButton());
  return {column, buttons};
}

WizardStep BatchRegistrationDialog::buildStep() {
  switch (step_) {
    case Step::prepering:
      return {progressColumn(tr("Prepering...")), {}};
    case Step::planning:
      return planningStep();
    case Step::readingAgents:
      return {progressColumn(tr("Asking the cameras' Elvaro agents...")), {}};
    case Step::enteringPassword:
      return passwordStep();
    case Step::running:
      return runningStep();
    case Step::finished:
      return reportStep();
    case Step::showingError:
      return {errorColumn(tr("The project's camera groups and cameras could not be read.")),
              errorButtons(tr("Exit"))};
    case Step::showingErrorNoCameraGroup:
      return {errorColumn(tr("There is no camera group to register. Please create a camera group "
                             "in the web app and try again.")),
              errorButtons(tr("Exit"))};
  }
  return {};
}
