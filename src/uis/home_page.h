#pragma once

#include <qcoro/qcorotask.h>

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "models/cloud_cam_api_caller.h"

class QBoxLayout;
class LinearProgressIndicator;
class QToolButton;
class QLabel;
class ElidedLabel;
class NavigationDestinations;

// The first and only page: app bar, progress strip, the three destinations (Local, Cloud, More)
// as a rail in a wide window or a bottom bar in a narrow one, and the selected tab's content,
// made anew at each selection.
class HomePage : public QWidget {
  Q_OBJECT

 public:
  enum Tab { localTab = 0, cloudTab = 1, moreTab = 2 };

  explicit HomePage(QWidget* parent = nullptr);
  ~HomePage() override;

  int selectedTab() const { return selectedTab_; }
  QWidget* tabContent() const { return content_; }
  void selectTab(int tab);

  // The program's one cloud client, handed to every cloud view and device dialog.
  CloudCamApiCaller& cloud() { return *cloud_; }
  // True once the saved login has been restored (or found missing) at start.
  bool initialized() const { return initialized_; }
  const QString& email() const { return email_; }
  const QList<Project>& projects() const { return projects_; }
  QMenu* accountMenu() const { return accountMenu_; }
  // The Local tab's menu of further actions (export the list), while it is open.
  QMenu* localMenu() const { return localMenu_; }

 public Q_SLOTS:
  // Asks the list of the selected tab to refresh.
  void refresh();

 protected:
  // F5 refreshes the selected tab's list (as Refresh does, while it is enabled); Ctrl+F goes to
  // the Local tab's search field.
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildAppBar();
  QToolButton* appBarButton(const char* objectName, const QString& toolTip);
  QWidget* createTabContent(int tab);
  void applyWidth();
  void orderTabs();
  void updateFromState();

  QCoro::Task<> initAsync();
  QCoro::Task<bool> loadUserInformation();
  QCoro::Task<> logIn();
  void userInformationFailed();
  QCoro::Task<> openLogInPanel();
  // Tells the user, once a run, that the login could not be saved and lives in memory only.
  QCoro::Task<> tellIfLogInNotSaved();
  // The prompt of the cloud client for a proxy's user name and password.
  QCoro::Task<std::optional<ProxyCredentials>> askProxyCredentials(QString proxy, QString refusal);
  QCoro::Task<> logOut();
  void setCurrentProjectID(const QString& id);
  QCoro::Task<> addVideocamWithIp();
  void toggleAccountMenu();
  void openLocalMenu();
  void openAddressRanges();
  void buildAccountMenu();

  int selectedTab_ = localTab;
  bool initialized_ = false;
  bool wide_ = true;
  bool shownOnce_ = false;
  bool toldLogInNotSaved_ = false;
  bool logInPanelOpen_ = false;

  QLabel* title_ = nullptr;
  // The current project's name, always in sight while logged in.
  ElidedLabel* projectName_ = nullptr;
  QToolButton* addButton_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  QToolButton* accountButton_ = nullptr;
  QToolButton* logInButton_ = nullptr;
  QToolButton* localMenuButton_ = nullptr;
  LinearProgressIndicator* progress_ = nullptr;
  QBoxLayout* body_ = nullptr;
  NavigationDestinations* destinations_ = nullptr;
  QPointer<QWidget> content_;
  QPointer<QMenu> accountMenu_;
  QPointer<QMenu> localMenu_;

  std::unique_ptr<CloudCamApiCaller> cloud_;
  QString email_;
  QList<Project> projects_;
};
