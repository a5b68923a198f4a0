#pragma once

#include <QPointer>
#include <QWidget>

class QBoxLayout;
class LinearProgressIndicator;
class QToolButton;
class QLabel;
class NavigationDestinations;

// The first and only page: app bar, progress strip, the three destinations (Local, Cloud, More)
// as a rail in a wide window or a bottom bar in a narrow one, and the selected tab's content,
// made anew at each selection.
class HomePage : public QWidget {
  Q_OBJECT

 public:
  enum Tab { localTab = 0, cloudTab = 1, moreTab = 2 };

  explicit HomePage(QWidget* parent = nullptr);

  int selectedTab() const { return selectedTab_; }
  QWidget* tabContent() const { return content_; }
  void selectTab(int tab);

 public Q_SLOTS:
  // Asks the list of the selected tab to refresh.
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildAppBar();
  QToolButton* appBarButton(const char* objectName, const QString& toolTip);
  QWidget* createTabContent(int tab);
  void applyWidth();
  void updateFromState();

  int selectedTab_ = localTab;
  bool initialized_ = false;
  bool wide_ = true;
  bool shownOnce_ = false;

  QLabel* title_ = nullptr;
  QToolButton* addButton_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  QToolButton* accountButton_ = nullptr;
  QToolButton* logInButton_ = nullptr;
  LinearProgressIndicator* progress_ = nullptr;
  QBoxLayout* body_ = nullptr;
  NavigationDestinations* destinations_ = nullptr;
  QPointer<QWidget> content_;
};
