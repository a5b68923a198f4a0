#include "uis/home_page.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>
#include <QToolButton>

#include "uis/app_states.h"
#include "uis/custom_uis.h"
#include "uis/icons.h"
#include "uis/more_content.h"

namespace {
Q_LOGGING_CATEGORY(lc, "home_page")
}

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
    connect(&group_, &QButtonGroup::idClicked, page, &HomePage::selectTab);
  }

  void setRail(bool rail) {
    layout_->setDirection(rail ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout_->setAlignment(rail ? Qt::AlignTop | Qt::AlignHCenter : Qt::AlignCenter);
    if (rail) {
      setFixedSize(88, QWIDGETSIZE_MAX);
      setMinimumHeight(0);
    } else {
      setMinimumWidth(0);
      setMaximumWidth(QWIDGETSIZE_MAX);
      setFixedHeight(80);
    }
    for (QAbstractButton* button : group_.buttons()) {
      button->setSizePolicy(rail ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
      button->setFixedWidth(rail ? 72 : QWIDGETSIZE_MAX);
      if (!rail) {
        button->setMinimumWidth(0);
      }
    }
  }

  void select(int tab) { group_.button(tab)->setChecked(true); }

 private:
  void add(Icon icon, const QString& label, const char* objectName) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setText(label);
    button->setIcon(icons::get(icon, CustomColors::onSurfaceVariant()));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    group_.addButton(button, group_.buttons().size());
    layout_->addWidget(button);
  }

  QBoxLayout* layout_;
  QButtonGroup group_;
};

HomePage::HomePage(QWidget* parent) : QWidget(parent) {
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
  // Nothing has to be restored before the user may log in.
  initialized_ = true;
  wide_ = !largeScreen(this);  // forces the first applyWidth to lay out
  applyWidth();
  selectTab(localTab);
}

QWidget* HomePage::buildAppBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("appBar"));
  bar->setFixedHeight(64);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(16, 0, 8, 0);
  title_ = new QLabel(tr("Elvaro Assistant"), bar);
  title_->setObjectName(QStringLiteral("homeTitle"));
  QFont font = title_->font();
  font.setPointSizeF(font.pointSizeF() * 1.5);
  title_->setFont(font);
  layout->addWidget(title_, 1);

  addButton_ = appBarButton("addButton", tr("Add camera by specifying IP address"));
  addButton_->setIcon(icons::get(Icon::add, CustomColors::onSurfaceVariant()));
  refreshButton_ = appBarButton("refreshButton", tr("Refresh"));
  refreshButton_->setIcon(icons::get(Icon::refresh, CustomColors::onSurfaceVariant()));
  connect(refreshButton_, &QToolButton::clicked, this, &HomePage::refresh);
  accountButton_ = appBarButton("accountButton", tr("Account menu"));
  accountButton_->setIcon(icons::get(Icon::person, CustomColors::onSurfaceVariant()));
  logInButton_ = appBarButton("logInButton", tr("Log in"));
  logInButton_->setIcon(icons::get(Icon::personOff, CustomColors::onSurfaceVariant()));
  for (QToolButton* button : {addButton_, refreshButton_, accountButton_, logInButton_}) {
    layout->addWidget(button);
  }
  return bar;
}

QToolButton* HomePage::appBarButton(const char* objectName, const QString& toolTip) {
  auto* button = new QToolButton(this);
  button->setObjectName(QLatin1String(objectName));
  button->setToolTip(toolTip);
  button->setAutoRaise(true);
  button->setIconSize(QSize(24, 24));
  button->setFixedSize(40, 40);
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
}

QWidget* HomePage::createTabContent(int tab) {
  if (tab == moreTab) {
    return new MoreContent(this);
  }
  static const char* const names[] = {"localDevicesContent", "cloudDevicesContent"};
  auto* content = new QWidget(this);
  content->setObjectName(QLatin1String(names[tab]));
  return content;
}

void HomePage::refresh() {
  // The lists of the Local and Cloud tabs refresh themselves when they come.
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
}

void HomePage::applyWidth() {
  const bool wide = largeScreen(this);
  if (wide == wide_) {
    return;
  }
  wide_ = wide;
  destinations_->setRail(wide);
  body_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
}

void HomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyWidth();
}

void HomePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    QTimer::singleShot(0, this, [] { qCInfo(lc) << "Home page shown"; });
  }
}
