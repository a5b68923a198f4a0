#include "uis/home_page.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include "models/address_ranges.h"
#include "models/app_states.h"
#include "models/detached.h"
#include "models/device_discoverer.h"
#include "uis/address_ranges_dialog.h"
#include "uis/batch_backup_dialog.h"
#include "uis/cloud_devices_content.h"
#include "uis/icons.h"
#include "uis/local_devices_content.h"
#include "uis/log_in_helper_content.h"
#include "uis/more_content.h"
#include "uis/proxy_credentials_dialog.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/elided_label.h"
#include "uis/widgets/ip_address_field.h"
#include "uis/widgets/message_dialog.h"
#include "uis/widgets/progress_indicators.h"
#include "uis/widgets/snack_bar.h"
#include "uis/widgets/theme.h"
#include "uis/widgets/wizard_dialog.h"

namespace {
Q_LOGGING_CATEGORY(lc, "home_page")

// Asks for the address of a camera to add by hand, then asks the camera who it is; a click
// outside does not close it. OK and Enter act only on a camera's address.
class IpAddressDialog : public WizardDialog {
 public:
  explicit IpAddressDialog(std::function<void(const Device&)> onIdentified)
      : WizardDialog({.title = HomePage::tr("Enter camera IP address for registration."),
                      .wideSize = QSize(320, 90),
                      .fullScreenWhenNarrow = false}),
        field_(new IpAddressField(this)),
        onIdentified_(std::move(onIdentified)) {
    keepAcrossRenders(field_);
    connect(field_, &IpAddressField::submitted, this, [this] { submit(); });
    accessibility::setSubmitsOnEnter(field_->lineEdit());
    connect(field_->lineEdit(), &QLineEdit::textChanged, this, [this] {
      if (valid() != okEnabled_) {
        render();
      }
    });
  }

 private:
  WizardStep buildStep() override {
    if (identifying_) {
      return {progressColumn(HomePage::tr("Asking the camera for its name and serial number...")),
              {cancelButton()}};
    }
    // Remembers what the rendered OK button stands for; the textChanged handler compares against
    // it.
    okEnabled_ = valid();
    WizardButton ok{QStringLiteral("OK"), QStringLiteral("okButton"), {}};
    if (okEnabled_) {
      ok.onPressed = [this] {
        submit();
      };
    }
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    layout->addStretch(1);
    // Qt hides a widget that moves to another parent, as the field does on each build, so it has
    // to be shown again.
    field_->show();
    return {column, {cancelButton(), ok}};
  }

  bool valid() const { return parseCameraAddress(field_->text()).has_value(); }

  void submit() {
    // Enter reaches this without passing the OK button, so the address is checked here too. The
    // flag keeps a second Enter from starting another query.
    if (identifying_ || !valid()) {
      return;
    }
    // Set before render(), because buildStep() chooses the progress view by it.
    identifying_ = true;
    setWideSize(QSize(320, 120));
    render();
    startWork(identify(field_->text()));
  }

  // A camera that does not answer in time opens all the same, with its address alone.
  QCoro::Task<> identify(QString address) {
    QPointer<IpAddressDialog> self(this);
    const std::optional<Device> found = co_await DeviceDiscoverer::identify(address);
    if (!self) {
      co_return;
    }
    // Called before closeDialog(), since addVideocamWithIp() reads the device as soon as
    // waitClosed() returns.
    onIdentified_(found ? *found : Device(address, QString(), QString(), QString()));
    closeDialog();
  }

  IpAddressField* field_;
  std::function<void(const Device&)> onIdentified_;
  bool okEnabled_ = false;
  bool identifying_ = false;
};

}  // namespace

// The three destinations: a rail at the left edge or a bar at the bottom.
class NavigationDestinations : public QFrame {
 public:
  explicit NavigationDestinations(HomePage* page)
      : QFrame(page), layout_(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
    setObjectName(QStringLiteral("navigationDestinations"));
    setStyleSheet(
        QStringLiteral(
            "#navigationDestinations { background: #eef1f8; }"
            "QToolButton { border: none; border-radius: 14px; padding: 6px 4px; color: %1; }"
            "QToolButton:checked { background: #d3e3fd; font-weight: 600; }")
            .arg(CustomColors::onSurface().name()));
    layout_->setContentsMargins(8, 12, 8, 12);
    layout_->setSpacing(12);
    group_.setExclusive(true);
    add(Icon::videocam, HomePage::tr("Local"), "localDestination");
    add(Icon::cloud, HomePage::tr("Cloud"), "cloudDestination");
    add(Icon::more, HomePage::tr("More"), "moreDestination");
    // A click selects the tab, also the one shown (its content is made anew). Assistive
    // technology toggles a destination instead of clicking it: that selects it too, once.
    connect(&group_, &QButtonGroup::idToggled, page, [this, page](int tab, bool checked) {
      if (checked && tab != page->selectedTab()) {
        toggledTo_ = tab;
        page->selectTab(tab);
        QTimer::singleShot(0, this, [this] { toggledTo_ = -1; });
      }
    });
    connect(&group_, &QButtonGroup::idClicked, page, [this, page](int tab) {
      if (std::exchange(toggledTo_, -1) != tab) {
        page->selectTab(tab);
      }
    });
  }

  void setRail(bool rail) {
    layout_->setDirection(rail ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout_->setAlignment(rail ? Qt::AlignTop | Qt::AlignHCenter : Qt::AlignCenter);
    if (rail) {
      setFixedSize(scaledUnits(this, 88), QWIDGETSIZE_MAX);
      setMinimumHeight(0);
    } else {
      setMinimumWidth(0);
      setMaximumWidth(QWIDGETSIZE_MAX);
      setFixedHeight(std::max(scaledUnits(this, 80), sizeHint().height()));
    }
    for (QAbstractButton* button : group_.buttons()) {
      button->setSizePolicy(rail ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
      button->setFixedWidth(rail ? scaledUnits(this, 72) : QWIDGETSIZE_MAX);
      if (!rail) {
        button->setMinimumWidth(0);
      }
    }
  }

  void select(int tab) { group_.button(tab)->setChecked(true); }
  QList<QAbstractButton*> buttons() const { return group_.buttons(); }

 private:
  void add(Icon icon, const QString& label, const char* objectName) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setText(label);
    button->setIcon(icons::get(icon, CustomColors::onSurfaceVariant()));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setCornerRadius(button, 14);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    group_.addButton(button, group_.buttons().size());
    layout_->addWidget(button);
  }

  QBoxLayout* layout_;
  QButtonGroup group_;
  int toggledTo_ = -1;  // the tab a toggle selected, whose click (if any) follows
};

HomePage::HomePage(QWidget* parent)
    : QWidget(parent),
      cloud_(std::make_unique<CloudCamApiCaller>(
          CloudSettings::load(), [](const QUrl& url) { return QDesktopServices::openUrl(url); })) {
  setObjectName(QStringLiteral("homePage"));
  setWindowTitle(tr("Elvaro Assistant"));
  setWindowIcon(icons::application());
  setMinimumSize(320, 400);
  resize(960, 640);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildAppBar());

  progress_ = new LinearProgressIndicator(this);
  progress_->setObjectName(QStringLiteral("progressStrip"));
  progress_->setFixedHeight(3);
  auto* strip = new QWidget(this);
  strip->setFixedHeight(3);
  auto* stripLayout = new QVBoxLayout(strip);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->addWidget(progress_);
  column->addWidget(strip);

  body_ = new QBoxLayout(QBoxLayout::LeftToRight);
  body_->setSpacing(0);
  destinations_ = new NavigationDestinations(this);
  body_->addWidget(destinations_);
  column->addLayout(body_, 1);

  connect(&AppStates::commonStateProvider(), &CommonState::changed, this,
          &HomePage::updateFromState);
  wide_ = !largeScreen(this);  // forces the first applyWidth to lay out
  applyWidth();
  selectTab(localTab);
  // The login panel saves the tokens as it shows its last step, and may be closed before: the
  // user is told when the saving has failed, over the page, once the panel is gone.
  connect(cloud_.get(), &CloudCamApiCaller::tokensKeptInMemoryOnly, this, [this] {
    if (!logInPanelOpen_) {
      startDetached(this, tellIfLogInNotSaved());
    }
  });
  cloud_->setProxyCredentialsPrompt([this](QString proxy, QString refusal) {
    return askProxyCredentials(std::move(proxy), std::move(refusal));
  });
  startDetached(this, initAsync());
}

HomePage::~HomePage() {
  // The tab content clears `searching` when it goes: it goes first, while the page and the
  // dialogs over it, which watch the state, are still whole; then the page stops listening.
  delete content_;
  // The state outlives the page. Qt itself would end the connection only in ~QObject, when the
  // members that updateFromState() uses are already gone.
  disconnect(&AppStates::commonStateProvider(), nullptr, this, nullptr);
}

QWidget* HomePage::buildAppBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("appBar"));
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(16, 0, 8, 0);
  // Cut with "…" where the actions leave it too little room.
  title_ = new ElidedLabel(tr("Elvaro Assistant"), 1, bar);
  title_->setObjectName(QStringLiteral("homeTitle"));
  QFont font = title_->font();
  font.setPointSizeF(font.pointSizeF() * 1.5);
  title_->setFont(font);
  // The program's name keeps its room while there is some, then is cut; the project's name
  // takes what is left, cut as it needs.
  title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  layout->addWidget(title_);
  projectName_ = new ElidedLabel(QString(), 1, bar);
  projectName_->setObjectName(QStringLiteral("currentProjectName"));
  QColor muted = CustomColors::onSurfaceVariant();
  QPalette palette = projectName_->palette();
  palette.setColor(QPalette::WindowText, muted);
  projectName_->setPalette(palette);
  projectName_->setContentsMargins(8, 0, 0, 0);
  // In a narrow window the buttons and the program's name come first: it may shrink to nothing.
  projectName_->setMinimumWidth(1);
  layout->addWidget(projectName_, 1);
  // 64 units, and taller where a larger font needs it.
  bar->setFixedHeight(std::max(scaledUnits(bar, 64), title_->sizeHint().height() + 16));

  addButton_ = appBarButton("addButton", tr("Add camera by specifying IP address"));
  addButton_->setIcon(icons::get(Icon::add, CustomColors::onSurfaceVariant()));
  refreshButton_ = appBarButton("refreshButton", tr("Refresh"));
  refreshButton_->setIcon(icons::get(Icon::refresh, CustomColors::onSurfaceVariant()));
  connect(refreshButton_, &QToolButton::clicked, this, &HomePage::refresh);
  connect(addButton_, &QToolButton::clicked, this,
          [this] { startDetached(this, addVideocamWithIp()); });
  accountButton_ = appBarButton("accountButton", tr("Account menu"));
  accountButton_->setIcon(icons::get(Icon::person, CustomColors::onSurfaceVariant()));
  connect(accountButton_, &QToolButton::clicked, this, &HomePage::toggleAccountMenu);
  logInButton_ = appBarButton("logInButton", tr("Log in"));
  logInButton_->setIcon(icons::get(Icon::personOff, CustomColors::onSurfaceVariant()));
  connect(logInButton_, &QToolButton::clicked, this, [this] {
    startDetached(this, logIn(), [this](const Exception&) { userInformationFailed(); });
  });
  localMenuButton_ = appBarButton("localMenuButton", tr("More actions"));
  localMenuButton_->setIcon(icons::outlineIcon(
      R"(<path d="M12 8c1.1 0 2-.9 2-2s-.9-2-2-2-2 .9-2 2 .9 2 2 2zm0 2c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2zm0 6c-1.1 0-2 .9-2 2s.9 2 2 2 2-.9 2-2-.9-2-2-2z"/>)",
      CustomColors::onSurfaceVariant()));
  connect(localMenuButton_, &QToolButton::clicked, this, &HomePage::openLocalMenu);
  for (QToolButton* button :
       {addButton_, refreshButton_, accountButton_, logInButton_, localMenuButton_}) {
    layout->addWidget(button);
  }
  return bar;
}

QToolButton* HomePage::appBarButton(const char* objectName, const QString& toolTip) {
  auto* button = new QToolButton(this);
  button->setObjectName(QLatin1String(objectName));
  accessibility::setIconButtonWords(button, toolTip);
  button->setAutoRaise(true);
  button->setIconSize(QSize(24, 24));
  button->setFixedSize(scaledUnits(button, 40), scaledUnits(button, 40));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

void HomePage::selectTab(int tab) {
  selectedTab_ = tab;
  destinations_->select(tab);
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = createTabContent(tab);
  body_->addWidget(content_, 1);
  content_->show();
  updateFromState();
  orderTabs();
}

void HomePage::orderTabs() {
  // Tab follows the reading order: the app bar, then the rail and the tab's content beside it
  // (wide), or the content and then the bar under it (narrow).
  QWidget* before = localMenuButton_;
  if (!wide_ && content_) {
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
      if (content_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
        before = w;
      }
    }
  }
  for (QAbstractButton* button : destinations_->buttons()) {
    QWidget::setTabOrder(before, button);
    before = button;
  }
}

QWidget* HomePage::createTabContent(int tab) {
  switch (tab) {
    case localTab: {
      auto* local = new LocalDevicesContent(*cloud_, this);
      // The actions of its empty state are the app bar's and the menu's.
      connect(local, &LocalDevicesContent::addCameraWanted, this,
              [this] { startDetached(this, addVideocamWithIp()); });
      connect(local, &LocalDevicesContent::addressRangesWanted, this, &HomePage::openAddressRanges);
      return local;
    }
    case cloudTab: {
      auto* cloud = new CloudDevicesContent(*cloud_, {}, false, this);
      connect(cloud, &CloudDevicesContent::localTabWanted, this, [this] { selectTab(localTab); });
      return cloud;
    }
    default:
      return new MoreContent(this);
  }
}

// Acts on whichever list is on show and does nothing on the More tab, where neither cast matches.
// The cloud refresh is a coroutine bound to the content, not to the page, as a change of tab can
// delete the content while it runs.
void HomePage::refresh() {
  if (auto* local = qobject_cast<LocalDevicesContent*>(content_.data())) {
    local->refresh();
  } else if (auto* cloud = qobject_cast<CloudDevicesContent*>(content_.data())) {
    startDetached(cloud, cloud->refresh(), snackBarOnFailure(cloud));
  }
}

void HomePage::updateFromState() {
  const CommonState& state = AppStates::commonStateProvider();
  const bool listTab = selectedTab_ == localTab || selectedTab_ == cloudTab;
  progress_->setVisible(state.searching());
  addButton_->setVisible(selectedTab_ == localTab);
  addButton_->setEnabled(!state.searching());
  refreshButton_->setVisible(listTab);
  refreshButton_->setEnabled(!state.searching());
  accountButton_->setVisible(listTab && state.loggedIn());
  logInButton_->setVisible(listTab && !state.loggedIn());
  logInButton_->setEnabled(initialized_);
  localMenuButton_->setVisible(selectedTab_ == localTab);
  QString project;
  if (state.loggedIn()) {
    for (const Project& each : std::as_const(projects_)) {
      if (each.id == state.currentProjectID()) {
        project = each.name;
        break;
      }
    }
  }
  projectName_->setFullText(project);
  projectName_->setToolTip(project.isEmpty() ? QString() : tr("Current project: %1").arg(project));
  projectName_->setAccessibleName(projectName_->toolTip());
  projectName_->setVisible(!project.isEmpty());
}

void HomePage::applyWidth() {
  const bool wide = largeScreen(this);
  if (wide == wide_) {
    return;
  }
  wide_ = wide;
  destinations_->setRail(wide);
  body_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
  orderTabs();
}

void HomePage::keyPressEvent(QKeyEvent* event) {
  // Keys of the page, not of a dialog over it (its keys come here when it leaves them).
  if (WizardDialog::openOver(this)) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
    if (refreshButton_->isVisible() && refreshButton_->isEnabled()) {
      refresh();
    }
    return;
  }
  if (event->matches(QKeySequence::Find)) {
    if (auto* local = qobject_cast<LocalDevicesContent*>(content_.data())) {
      local->focusSearch();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void HomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyWidth();
}

void HomePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    // The zero timer fires once control is back in the event loop, so the line is logged after
    // this event has been handled.
    QTimer::singleShot(0, this, [] { qCInfo(lc) << "Home page shown"; });
  }
}

// ---------------------------------------------------------------------------------------------
// Login

QCoro::Task<> HomePage::initAsync() {
  QPointer<HomePage> self(this);
  try {
    co_await cloud_->load();
    if (!self) {
      co_return;
    }
    if (cloud_->hasAccessToken()) {
      qCInfo(lc).noquote() << "Access token exists.";
      co_await loadUserInformation();
    } else if (co_await cloud_->refreshBearerToken()) {
      if (!self) {
        co_return;
      }
      qCInfo(lc).noquote() << "Access token refreshed.";
      co_await cloud_->save();
      if (!self) {
        co_return;
      }
      co_await loadUserInformation();
    }
  } catch (const Exception& failure) {
    // No network or no keychain at start: the user simply stays logged out.
    qCInfo(lc).noquote() << failure.toString();
  }
  // Reached after success and failure alike, so the Log in button becomes usable even when the
  // start went wrong.
  if (self) {
    initialized_ = true;
    updateFromState();
  }
}

// Returns true only when the user and at least one project could be read. A user without projects
// counts as logged out, the same as one whose request the service refused. Exceptions other than
// CloudCamApiException pass through to the caller.
QCoro::Task<bool> HomePage::loadUserInformation() {
  QPointer<HomePage> self(this);
  CommonState& state = AppStates::commonStateProvider();
  bool loggedIn = false;
  try {
    // Goes into a local first: the page may be gone after the wait, and assigning to email_
    // directly would write into a destroyed object.
    QString email = co_await cloud_->getAuthenticatedUser();
    if (!self) {
      co_return false;
    }
    email_ = std::move(email);
    QList<Project> projects = co_await cloud_->getProjects();
    if (!self) {
      co_return false;
    }
    projects_ = std::move(projects);
    if (selectedTab_ == cloudTab) {
      refresh();
    }
    if (!projects_.isEmpty()) {
      // The project is set before the login flag, so that whoever reacts to the login already
      // finds a current project.
      state.setCurrentProjectID(projects_.constFirst().id);
      state.setLoggedIn(true);
      loggedIn = true;
    }
  } catch (const CloudCamApiException&) {
    if (!self) {
      co_return false;
    }
    qCInfo(lc).noquote() << "API calling failed. Tokens may be incorrect.";
  }
  // Shared by the refused request and the empty project list, which both leave the flag false.
  if (!loggedIn) {
    state.setCurrentProjectID(QString());
    state.setLoggedIn(false);
  }
  co_return loggedIn;
}

// Loading the user failed in a way the service does not explain (a body that is not UTF-8, say):
// the user counts as logged out, and is told so.
void HomePage::userInformationFailed() {
  CommonState& state = AppStates::commonStateProvider();
  state.setCurrentProjectID(QString());
  state.setLoggedIn(false);
  showStandardSnackBar(this, tr("The user information could not be loaded."));
}

QCoro::Task<> HomePage::logIn() {
  QPointer<HomePage> self(this);
  co_await openLogInPanel();
  if (!self) {
    co_return;
  }
  co_await tellIfLogInNotSaved();
  if (!self) {
    co_return;
  }
  co_await loadUserInformation();
  if (self) {
    refresh();
  }
}

QCoro::Task<> HomePage::logOut() {
  QPointer<HomePage> self(this);
  try {
    co_await cloud_->removeSaved();
  } catch (const Exception& failure) {
    // A failure to remove the saved login is only logged, and the logout goes on.
    qCWarning(lc).noquote() << failure.toString();
  }
  if (!self) {
    co_return;
  }
  auto* dialog = new MessageDialog(
      tr("logged out"), tr("Login information has been deleted. Please log in again if necessary."),
      QStringLiteral("Ok"), QSize(360, 80));
  dialog->open(this);
  co_await dialog->waitClosed();
  if (!self) {
    co_return;
  }
  // The caller's login is reset before the state changes and the list is refreshed, so that both
  // happen with the caller already logged out.
  cloud_->initLogInfo();
  initialized_ = true;
  AppStates::commonStateProvider().setLoggedIn(false);
  refresh();
}

void HomePage::setCurrentProjectID(const QString& id) {
  AppStates::commonStateProvider().setCurrentProjectID(id);
  // Other tabs need no refresh here: the cloud content is created anew when its tab is selected.
  if (selectedTab_ == cloudTab) {
    refresh();
  }
}

void HomePage::openLocalMenu() {
  auto* local = qobject_cast<LocalDevicesContent*>(content_.data());
  if (!local) {
    return;
  }
  delete localMenu_;
  localMenu_ = new QMenu(this);
  localMenu_->setObjectName(QStringLiteral("localMenu"));
  QAction* exportAction = localMenu_->addAction(tr("Export list as CSV..."));
  exportAction->setObjectName(QStringLiteral("exportListAction"));
  connect(exportAction, &QAction::triggered, local,
          [local] { startDetached(local, local->exportList(), snackBarOnFailure(local)); });
  QAction* registerAction = localMenu_->addAction(tr("Register selected cameras…"));
  registerAction->setObjectName(QStringLiteral("registerSelectedAction"));
  registerAction->setEnabled(local->canRegisterSelected());
  connect(registerAction, &QAction::triggered, local,
          [local] { startDetached(local, local->registerSelected(), snackBarOnFailure(local)); });
  QAction* rangesAction = localMenu_->addAction(tr("Address ranges..."));
  rangesAction->setObjectName(QStringLiteral("addressRangesAction"));
  connect(rangesAction, &QAction::triggered, this, &HomePage::openAddressRanges);
  if (AppStates::commonStateProvider().proMode()) {
    QAction* backUpAction = localMenu_->addAction(tr("Back up all registration files..."));
    backUpAction->setObjectName(QStringLiteral("batchBackupAction"));
    backUpAction->setEnabled(!local->listedDevices().isEmpty());
    connect(backUpAction, &QAction::triggered, local,
            [local] { (new BatchBackupDialog(local->listedDevices()))->open(local); });
  }
  localMenu_->popup(localMenuButton_->mapToGlobal(QPoint(0, localMenuButton_->height())));
}

void HomePage::openAddressRanges() {
  (new AddressRangesDialog)->open(this);
}

void HomePage::toggleAccountMenu() {
  if (accountMenu_ && accountMenu_->isVisible()) {
    accountMenu_->close();
    return;
  }
  buildAccountMenu();
  accountMenu_->popup(accountButton_->mapToGlobal(QPoint(0, accountButton_->height())));
}

void HomePage::buildAccountMenu() {
  delete accountMenu_;
  accountMenu_ = new QMenu(this);
  accountMenu_->setObjectName(QStringLiteral("accountMenu"));
  const auto addLabel = [this](const QString& text, const char* objectName, bool strong) {
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(objectName));
    label->setContentsMargins(16, 6, 16, 6);
    QFont font = label->font();
    if (strong) {
      font.setWeight(QFont::DemiBold);
    } else {
      font.setPointSizeF(font.pointSizeF() * 0.85);
      label->setStyleSheet(
          QStringLiteral("color: %1;").arg(CustomColors::onSurfaceVariant().name()));
    }
    label->setFont(font);
    auto* action = new QWidgetAction(accountMenu_);
    action->setText(text);  // what assistive technology reads for the entry
    action->setDefaultWidget(label);
    accountMenu_->addAction(action);
  };
  addLabel(tr("Logged in as"), "loggedInAsHeading", false);
  addLabel(email_, "accountEmail", true);
  accountMenu_->addSeparator();
  addLabel(tr("Projects"), "projectsHeading", false);
  const QString current = AppStates::commonStateProvider().currentProjectID();
  for (const Project& project : std::as_const(projects_)) {
    QAction* entry = accountMenu_->addAction(project.name);
    entry->setObjectName(QStringLiteral("project_") + project.id);
    entry->setCheckable(true);
    entry->setChecked(project.id == current);
    connect(entry, &QAction::triggered, this, [this, id = project.id] { setCurrentProjectID(id); });
  }
  accountMenu_->addSeparator();
  QAction* logOutAction = accountMenu_->addAction(tr("Log out"));
  logOutAction->setObjectName(QStringLiteral("logOutAction"));
  connect(logOutAction, &QAction::triggered, this, [this] { startDetached(this, logOut()); });
}

QCoro::Task<> HomePage::openLogInPanel() {
  QPointer<HomePage> self(this);
  auto* panel = new LogInHelperContent(*cloud_);
  logInPanelOpen_ = true;
  panel->open(this);
  co_await panel->waitClosed();
  if (self) {
    logInPanelOpen_ = false;
  }
}

QCoro::Task<> HomePage::tellIfLogInNotSaved() {
  const QString reason = cloud_->storageFailure();
  if (reason.isEmpty() || toldLogInNotSaved_) {
    co_return;
  }
  toldLogInNotSaved_ = true;
  // The consequence first: the box shows three lines, and the storage's own reason may be long.
  auto* dialog = new MessageDialog(
      tr("Login not saved"),
      tr("Your login could not be saved, so you will have to log in again the next time you start "
         "the program. You stay logged in until then. The secure storage said: %1")
          .arg(reason),
      QStringLiteral("Ok"), QSize(480, 100));
  dialog->open(this);
  co_await dialog->waitClosed();
}

QCoro::Task<std::optional<ProxyCredentials>> HomePage::askProxyCredentials(QString proxy,
                                                                           QString refusal) {
  auto* dialog = new ProxyCredentialsDialog(std::move(proxy), std::move(refusal));
  QPointer<ProxyCredentialsDialog> alive(dialog);
  dialog->open(this);
  co_await dialog->waitClosed();
  if (!alive) {
    co_return std::nullopt;
  }
  co_return dialog->credentials();
}

QCoro::Task<> HomePage::addVideocamWithIp() {
  QPointer<HomePage> self(this);
  std::optional<Device> device;
  // The lambda writes into this coroutine's frame, so `device` has to live until the dialog has
  // closed, which the wait below ensures.
  auto* dialog = new IpAddressDialog([&device](const Device& found) { device = found; });
  dialog->open(this);
  co_await dialog->waitClosed();
  // Without a device the user cancelled.
  if (!self || !device) {
    co_return;
  }
  // Looks up the content only now, after the wait, because the one shown when the dialog opened
  // may have been replaced.
  if (auto* list = qobject_cast<LocalDevicesContent*>(content_.data())) {
    co_await list->showDeviceDialog(*device);
  }
}
