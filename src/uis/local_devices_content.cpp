#include "uis/local_devices_content.h"

#include <QAbstractListModel>
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <chrono>

#include "models/address_ranges.h"
#include "models/app_states.h"
#include "models/csv.h"
#include "models/delays.h"
#include "models/device_discoverer.h"
#include "models/discovered_devices.h"
#include "models/local_device_list.h"
#include "models/local_files.h"
#include "uis/batch_registration_dialog.h"
#include "uis/file_dialogs.h"
#include "uis/icons.h"
#include "uis/local_device_information_dialog.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/snack_bar.h"
#include "uis/widgets/theme.h"

namespace {
Q_LOGGING_CATEGORY(lc, "local_devices_content")

using namespace std::chrono_literals;

constexpr auto tickPeriod = 1s;
constexpr int ticksPerRun = 5;

constexpr int rowHeight = 76;  // units: room for a subtitle of two lines in a narrow window
constexpr int iconSize = 24;
constexpr int horizontalPadding = 16;
constexpr int iconGap = 16;

// The marks drawn on the 24 × 24 grid of the program's other icons.
const char* markOutline(LocalDevicesContent::Mark mark) {
  switch (mark) {
    case LocalDevicesContent::Mark::registered:
      return R"(<path d="M17 10.5V7c0-.55-.45-1-1-1H4c-.55 0-1 .45-1 1v10c0 .55.45 1 1 1h12c.55 0 1-.45 1-1v-3.5l4 4v-11l-4 4z"/>)";
    case LocalDevicesContent::Mark::unregistered:
      return R"(<path d="M21 6.5l-4 4V7c0-.55-.45-1-1-1H9.82L21 17.18V6.5zM3.27 2L2 3.27 4.73 6H4c-.55 0-1 .45-1 1v10c0 .55.45 1 1 1h12c.21 0 .39-.08.54-.18L19.73 21 21 19.73 3.27 2z"/>)";
    case LocalDevicesContent::Mark::notLogin:
      return R"(<path d="M9.56 8l-2-2-4.15-4.14L2 3.27 4.73 6H4c-.55 0-1 .45-1 1v10c0 .55.45 1 1 1h12c.21 0 .39-.08.55-.18L19.73 21l1.41-1.41-8.86-8.86L9.56 8zM5 16V8h1.73l8 8H5zm10-8v2.61l6 6V6.5l-4 4V7c0-.55-.45-1-1-1h-5.61l2 2H15z"/>)";
  }
  return "";
}

QPixmap markPixmap(LocalDevicesContent::Mark mark, const QColor& color, qreal ratio) {
  return icons::outlinePixmap(markOutline(mark), color, iconSize, ratio);
}

QRect iconRect(const QRect& row) {
  return QRect(row.left() + horizontalPadding, row.top() + (row.height() - iconSize) / 2, iconSize,
               iconSize);
}

// Draws a row: the mark, the address over the subtitle, and a divider under every row but the
// last.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // 76 units, and as tall as a larger font needs for the address and two lines of subtitle.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    QFont subtitleFont = option.font;
    subtitleFont.setPointSizeF(option.font.pointSizeF() * 0.9);
    const int text = QFontMetrics(option.font).height() + 2 +
                     QFontMetrics(subtitleFont)
                         .boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap,
                                       QString::fromUtf8("\u30c7A\n\u30c7A"))
                         .height();
    const int units = option.widget ? scaledUnits(option.widget, rowHeight) : rowHeight;
    // As wide as the list shows, never wider: a row wider than the list would scroll sideways.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    return QSize(width, std::max(units, text + 24));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    const QPalette& palette = option.palette;
    const QRect rect = option.rect;
    if (option.state.testFlag(QStyle::State_Selected)) {
      QColor selected = palette.color(QPalette::Highlight);
      selected.setAlphaF(0.16f);
      painter->fillRect(rect, selected);
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
      QColor hover = palette.color(QPalette::Text);
      hover.setAlphaF(0.06f);
      painter->fillRect(rect, hover);
    }
    // The row Enter opens: lit and ringed in the primary colour while the list has the focus.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
      QColor focus = palette.color(QPalette::Highlight);
      focus.setAlphaF(0.10f);
      painter->fillRect(rect, focus);
      painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
      painter->drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
    }
    const auto mark =
        static_cast<LocalDevicesContent::Mark>(index.data(LocalDevicesContent::markRole).toInt());
    const QColor iconColor = mark == LocalDevicesContent::Mark::registered
                                 ? palette.color(QPalette::Highlight)
                                 : palette.color(QPalette::PlaceholderText);
    painter->drawPixmap(iconRect(rect).topLeft(),
                        markPixmap(mark, iconColor, painter->device()->devicePixelRatioF()));

    const int textLeft = rect.left() + horizontalPadding + iconSize + iconGap;
    const int textWidth = std::max(0, rect.right() - horizontalPadding - textLeft);
    QFont titleFont = option.font;
    QFont subtitleFont = option.font;
    subtitleFont.setPointSizeF(option.font.pointSizeF() * 0.9);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const QString subtitle = index.data(LocalDevicesContent::subtitleRole).toString();
    const int subtitleHeight = std::min(
        subtitleMetrics.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, subtitle)
            .height(),
        subtitleMetrics
            .boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap,
                          QString::fromUtf8("\u30c7A\n\u30c7A"))
            .height());
    const int textHeight = titleMetrics.height() + 2 + subtitleHeight;
    int y = rect.top() + (rect.height() - textHeight) / 2;

    painter->setFont(titleFont);
    painter->setPen(palette.color(QPalette::Text));
    const QString address =
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, y, textWidth, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, address);
    QColor subtitleColor = palette.color(QPalette::Text);
    subtitleColor.setAlphaF(0.7f);
    // A registered camera's name and group in the project, after its address, cut as needed.
    const QString cloud = index.data(LocalDevicesContent::cloudRole).toString();
    const int cloudLeft = textLeft + titleMetrics.horizontalAdvance(address + QStringLiteral("  "));
    if (!cloud.isEmpty() && cloudLeft < textLeft + textWidth) {
      const int cloudWidth = textLeft + textWidth - cloudLeft;
      painter->setPen(subtitleColor);
      painter->drawText(QRect(cloudLeft, y, cloudWidth, titleMetrics.height()),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        titleMetrics.elidedText(cloud, Qt::ElideRight, cloudWidth));
    }
    y += titleMetrics.height() + 2;
    painter->setFont(subtitleFont);
    painter->setPen(subtitleColor);
    painter->setClipRect(QRect(textLeft, y, textWidth, subtitleHeight));
    painter->drawText(QRect(textLeft, y, textWidth, subtitleHeight),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle);
    painter->setClipping(false);

    if (index.row() + 1 < index.model()->rowCount()) {
      QColor divider = palette.color(QPalette::Text);
      divider.setAlphaF(0.12f);
      painter->setPen(divider);
      painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
    painter->restore();
  }

  // The mark's tooltip shows over the mark only.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() == QEvent::ToolTip && iconRect(option.rect).contains(event->pos())) {
      QToolTip::showText(event->globalPos(), index.data(Qt::ToolTipRole).toString(), view);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
};

}  // namespace

// The rows of the list: every sorted device with its mark, of which those the filter lets
// through are shown. A new filter only chooses again among the rows it has: typing into the
// search field neither sorts nor builds rows.
class LocalDeviceRows : public QAbstractListModel {
 public:
  struct Row {
    Device device;
    LocalDevicesContent::LeadingIcon icon;
    QString cloud;  // the project's name and group of a registered camera
  };

  explicit LocalDeviceRows(QObject* parent) : QAbstractListModel(parent) {}

  void setRows(QList<Row> rows) {
    all_ = std::move(rows);
    choose();
  }
  void setFilter(LocalDeviceFilter filter) {
    filter_ = std::move(filter);
    choose();
  }
  const Device& device(int row) const { return rows_[row]->device; }
  const Row& shownRow(int row) const { return *rows_[row]; }
  qsizetype allCount() const { return all_.size(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rows_.size()) {
      return {};
    }
    const Row& row = *rows_[index.row()];
    switch (role) {
      case Qt::DisplayRole:
        return row.device.ipAddress;
      case Qt::ToolTipRole:
        return row.icon.toolTip;
      case Qt::AccessibleTextRole:
        return accessibleName(row);
      case LocalDevicesContent::markRole:
        return static_cast<int>(row.icon.mark);
      case LocalDevicesContent::subtitleRole:
        return subtitle(row.device);
      case LocalDevicesContent::cloudRole:
        return row.cloud;
      default:
        return {};
    }
  }

 private:
  static QString subtitle(const Device& device) {
    const QString separator = QStringLiteral(": ");
    const QString comma = QStringLiteral(", ");
    QString text = LocalDevicesContent::tr("Device name") + separator + device.name + comma +
                   LocalDevicesContent::tr("Model name") + separator + device.modelName + comma +
                   LocalDevicesContent::tr("Serial number") + separator + device.serialNumber;
    if (AppStates::commonStateProvider().proMode()) {
      text += comma + LocalDevicesContent::tr("Vendor") + separator + device.vendor;
    }
    return text;
  }

  // What assistive technology reads for a row: name, address, model, serial number (and vendor in
  // pro mode), the project's name of a registered camera, and the registration mark.
  static QString accessibleName(const Row& row) {
    const QString separator = QStringLiteral(": ");
    const Device& device = row.device;
    QStringList parts;
    if (!device.name.isEmpty()) {
      parts.append(device.name);
    }
    parts.append(device.ipAddress);
    parts.append(LocalDevicesContent::tr("Model name") + separator + device.modelName);
    parts.append(LocalDevicesContent::tr("Serial number") + separator + device.serialNumber);
    if (AppStates::commonStateProvider().proMode()) {
      parts.append(LocalDevicesContent::tr("Vendor") + separator + device.vendor);
    }
    if (!row.cloud.isEmpty()) {
      parts.append(LocalDevicesContent::tr("in the project as %1").arg(row.cloud));
    }
    parts.append(row.icon.toolTip);
    return parts.join(QStringLiteral(", "));
  }

  void choose() {
    beginResetModel();
    rows_.clear();
    rows_.reserve(all_.size());
    for (const Row& row : std::as_const(all_)) {
      const std::optional<bool> registered =
          row.icon.mark == LocalDevicesContent::Mark::notLogin
              ? std::nullopt
              : std::optional<bool>(row.icon.mark == LocalDevicesContent::Mark::registered);
      if (filter_.matches(row.device, registered)) {
        rows_.append(&row);
      }
    }
    endResetModel();
  }

  QList<Row> all_;
  QList<const Row*> rows_;
  LocalDeviceFilter filter_;
};

namespace {

// The list of cameras. A row is opened by a click (Ctrl and Shift select instead) and by Enter on
// the current row; assistive technology's action on a row toggles its selection, as in any list
// that takes several rows.
class DeviceListView : public QListView {
 public:
  DeviceListView(QWidget* parent, std::function<void(const QModelIndex&)> onChosen)
      : QListView(parent), onChosen_(std::move(onChosen)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        currentIndex().isValid()) {
      event->accept();
      if (!event->isAutoRepeat()) {
        onChosen_(currentIndex());
      }
      return;
    }
    QListView::keyPressEvent(event);
  }

 private:
  std::function<void(const QModelIndex&)> onChosen_;
};

// Runs a discoverer without the caller waiting: a run that cannot start simply finds nothing.
QCoro::Task<> execute(QPointer<DeviceDiscoverer> discoverer) {
  try {
    co_await discoverer->execute();
  } catch (const Exception& e) {
    qCWarning(lc).noquote() << QStringLiteral("Discovery could not start: ") + e.toString();
  }
}

}  // namespace

LocalDevicesContent::LocalDevicesContent(CloudCamApiCaller& cloud, QWidget* parent)
    : QWidget(parent), cloud_(cloud), state_(AppStates::commonStateProvider()) {
  setObjectName(QStringLiteral("localDevicesContent"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  rows_ = new LocalDeviceRows(this);
  layout->addWidget(buildSearchBar());
  view_ = new DeviceListView(this, [this](const QModelIndex& index) {
    if (index.isValid() && index.row() < rows_->rowCount()) {
      startDetached(this, showDeviceDialog(rows_->device(index.row())), snackBarOnFailure(this));
    }
  });
  view_->setObjectName(QStringLiteral("localDevicesList"));
  view_->setAccessibleName(tr("Cameras"));
  view_->setModel(rows_);
  view_->setItemDelegate(new RowDelegate(view_));
  view_->setUniformItemSizes(true);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setMouseTracking(true);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows take the list's width (the delegate's size) and are laid out again when it changes.
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setResizeMode(QListView::Adjust);
  layout->addWidget(view_);

  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &LocalDevicesContent::selectionChanged);
  // The row the keyboard is on, kept by its camera: rows are made anew at every rebuild.
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (!restoringSelection_ && current.isValid()) {
              currentAddress_ = rows_->device(current.row()).ipAddress;
            }
          });
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  connect(longPress_, &QTimer::timeout, this, [this] {
    if (!pressedRow_.isValid()) {
      return;
    }
    selectionMode_ = true;
    clickTaken_ = true;
    view_->selectionModel()->select(pressedRow_, QItemSelectionModel::Select);
  });
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (std::exchange(clickTaken_, false) ||
        (pressModifiers_ & (Qt::ControlModifier | Qt::ShiftModifier))) {
      return;
    }
    if (index.isValid()) {
      startDetached(this, showDeviceDialog(rows_->device(index.row())), snackBarOnFailure(this));
    }
  });
  connect(&state_, &CommonState::changed, this, &LocalDevicesContent::rebuild);
  // The first run starts as an event of its own, once the list exists.
  QTimer::singleShot(0, this, [this] {
    if (!offline_) {
      refresh();
    }
  });
}

LocalDevicesContent::~LocalDevicesContent() {
  disconnect(&state_, nullptr, this, nullptr);
  if (running()) {
    endRun();
  }
}

QAbstractItemModel* LocalDevicesContent::rows() const {
  return rows_;
}

QWidget* LocalDevicesContent::buildSearchBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("searchBar"));
  auto* rows = new QVBoxLayout(bar);
  rows->setContentsMargins(16, 8, 16, 4);
  rows->setSpacing(4);
  auto* layout = new QHBoxLayout;
  layout->setSpacing(8);
  rows->addLayout(layout);
  searchField_ = new QLineEdit(bar);
  searchField_->setObjectName(QStringLiteral("searchField"));
  searchField_->setPlaceholderText(tr("Search"));
  searchField_->setToolTip(tr("Address, name, model, serial number or vendor"));
  searchField_->setClearButtonEnabled(true);
  accessibility::nameSearchField(searchField_, tr("Search"), tr("Clear"));
  layout->addWidget(searchField_, 1);
  registrationChoice_ = new QComboBox(bar);
  registrationChoice_->setObjectName(QStringLiteral("registrationChoice"));
  // In the order of LocalDeviceFilter::Registration.
  registrationChoice_->addItems({tr("All"), tr("Registered"), tr("Not registered")});
  registrationChoice_->setToolTip(tr("Registration for Elvaro (known once logged in)"));
  registrationChoice_->setAccessibleName(registrationChoice_->toolTip());
  layout->addWidget(registrationChoice_);
  countLabel_ = new QLabel(bar);
  countLabel_->setObjectName(QStringLiteral("rowCount"));
  layout->addWidget(countLabel_);
  // The selection and what it can do, on a row of their own while there is one: beside the
  // search a narrow window or a large font leaves them no room.
  selectionBar_ = new QWidget(bar);
  selectionBar_->setObjectName(QStringLiteral("selectionBar"));
  auto* selection = new QHBoxLayout(selectionBar_);
  selection->setContentsMargins(0, 0, 0, 0);
  selection->setSpacing(8);
  selectionLabel_ = new QLabel(selectionBar_);
  selectionLabel_->setObjectName(QStringLiteral("selectionCount"));
  selection->addWidget(selectionLabel_);
  registerSelectedButton_ = new QPushButton(tr("Register selected cameras…"), selectionBar_);
  registerSelectedButton_->setObjectName(QStringLiteral("registerSelectedButton"));
  registerSelectedButton_->hide();
  connect(registerSelectedButton_, &QPushButton::clicked, this,
          [this] { startDetached(this, registerSelected(), snackBarOnFailure(this)); });
  selection->addWidget(registerSelectedButton_);
  selection->addStretch(1);
  selectionBar_->hide();
  rows->addWidget(selectionBar_);

  connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    filter_.search = text;
    applyFilter();
  });
  connect(registrationChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
    filter_.registration = static_cast<LocalDeviceFilter::Registration>(index);
    applyFilter();
  });
  showCount();
  return bar;
}

void LocalDevicesContent::focusSearch() {
  searchField_->setFocus(Qt::ShortcutFocusReason);
  searchField_->selectAll();
}

void LocalDevicesContent::applyFilter() {
  rows_->setFilter(filter_);
  restoreSelection();
  showCount();
}

QList<Device> LocalDevicesContent::selectedDevices() const {
  QList<Device> devices;
  for (int row = 0; row < rows_->rowCount(); ++row) {
    if (selected_.contains(rows_->device(row).ipAddress)) {
      devices.append(rows_->device(row));
    }
  }
  return devices;
}

bool LocalDevicesContent::canRegisterSelected() const {
  if (!state_.loggedIn()) {
    return false;
  }
  for (int row = 0; row < rows_->rowCount(); ++row) {
    const LocalDeviceRows::Row& shown = rows_->shownRow(row);
    if (selected_.contains(shown.device.ipAddress) && shown.icon.mark != Mark::registered) {
      return true;
    }
  }
  return false;
}

QCoro::Task<> LocalDevicesContent::registerSelected() {
  QPointer<LocalDevicesContent> self(this);
  if (!canRegisterSelected()) {
    co_return;
  }
  QList<Device> devices;
  for (int row = 0; row < rows_->rowCount(); ++row) {
    const LocalDeviceRows::Row& shown = rows_->shownRow(row);
    if (selected_.contains(shown.device.ipAddress) && shown.icon.mark != Mark::registered) {
      devices.append(shown.device);
    }
  }
  auto* dialog = new BatchRegistrationDialog(cloud_, devices, state_.currentProjectID());
  dialog->open(this);
  co_await dialog->waitClosed();
  if (self) {
    refresh();
  }
}

void LocalDevicesContent::restoreSelection() {
  // A camera no longer listed leaves the selection; one only hidden by the search stays in it.
  QSet<QString> listed;
  for (const Device& device : std::as_const(shown_)) {
    listed.insert(device.ipAddress);
  }
  selected_.intersect(listed);
  QItemSelection selection;
  for (int row = 0; row < rows_->rowCount(); ++row) {
    if (selected_.contains(rows_->device(row).ipAddress)) {
      const QModelIndex index = rows_->index(row);
      selection.select(index, index);
    }
  }
  restoringSelection_ = true;
  view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  for (int row = 0; row < rows_->rowCount(); ++row) {
    if (rows_->device(row).ipAddress == currentAddress_) {
      view_->selectionModel()->setCurrentIndex(rows_->index(row), QItemSelectionModel::NoUpdate);
      break;
    }
  }
  restoringSelection_ = false;
  showSelection();
}

void LocalDevicesContent::selectionChanged() {
  if (restoringSelection_) {
    return;
  }
  for (int row = 0; row < rows_->rowCount(); ++row) {
    const QString& address = rows_->device(row).ipAddress;
    if (view_->selectionModel()->isRowSelected(row, QModelIndex())) {
      selected_.insert(address);
    } else {
      selected_.remove(address);
    }
  }
  showSelection();
}

void LocalDevicesContent::showSelection() {
  if (selected_.isEmpty()) {
    selectionMode_ = false;
  }
  selectionLabel_->setText(tr("%n selected", nullptr, int(selected_.size())));
  selectionBar_->setVisible(!selected_.isEmpty());
  registerSelectedButton_->setVisible(canRegisterSelected());
}

bool LocalDevicesContent::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    pressModifiers_ = press->modifiers();
    clickTaken_ = false;
    const QModelIndex row = view_->indexAt(press->position().toPoint());
    if (selectionMode_ && row.isValid() && press->modifiers() == Qt::NoModifier) {
      // In the selection mode a tap adds the row or takes it out.
      view_->selectionModel()->select(row, QItemSelectionModel::Toggle);
      view_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
      return true;
    }
    pressedRow_ = row;
    if (row.isValid() && press->modifiers() == Qt::NoModifier) {
      longPress_->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    }
  } else if (watched == view_->viewport() &&
             (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseMove)) {
    // Released or moved off the row before the time: an ordinary click (or a scroll).
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonRelease ||
        view_->indexAt(mouse->position().toPoint()) != pressedRow_) {
      longPress_->stop();
    }
  } else if (watched == view_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Space adds the focused row to the selection, or takes it out.
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
        view_->currentIndex().isValid()) {
      view_->selectionModel()->select(view_->currentIndex(), QItemSelectionModel::Toggle);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QList<Device> LocalDevicesContent::listedDevices() const {
  QList<Device> devices;
  devices.reserve(rows_->rowCount());
  for (int row = 0; row < rows_->rowCount(); ++row) {
    devices.append(rows_->device(row));
  }
  return devices;
}

QString LocalDevicesContent::countText() const {
  return tr("%1 of %2").arg(rows_->rowCount()).arg(rows_->allCount());
}

void LocalDevicesContent::showCount() {
  countLabel_->setText(countText());
  // Logged out, no camera can be told registered or not: the choice waits for the marks.
  registrationChoice_->setEnabled(marksKnown());
}

void LocalDevicesContent::refresh() {
  if (running()) {
    endRun();
  }
  state_.setSearching(true);
  discoverer_ = std::make_unique<DeviceDiscoverer>();
  discoverer_->setUnicastRanges(toAddressRanges(loadAddressRanges()));
  startDetached(this, execute(discoverer_.get()));
  cameraRefresh(state_);
  ticks_ = 0;
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("discoveryTimer"));
  connect(timer_, &QTimer::timeout, this, &LocalDevicesContent::tick);
  timer_->start(delays::scaled(tickPeriod));
}

void LocalDevicesContent::tick() {
  ++ticks_;
  if (discoverer_) {
    shown_ = discoverer_->devices();
    discovered_devices::set(shown_);
    rebuild();
  }
  if (ticks_ >= ticksPerRun) {
    endRun();
  }
}

void LocalDevicesContent::endRun() {
  if (discoverer_) {
    discoverer_->endReceivingResponses();
  }
  state_.setSearching(false);
  if (timer_) {
    timer_->stop();
    timer_->deleteLater();
    timer_ = nullptr;
  }
}

void LocalDevicesContent::cameraRefresh(const CommonState& state) {
  if (offline_) {
    return;
  }
  if (state.loggedIn()) {
    if (cameraReadInFlight_) {
      return;  // the rebuild after this read asks again, for the project current then
    }
    cameraReadInFlight_ = true;
    const quint64 request = cameraReads_.start();
    QTimer::singleShot(0, this, [this, projectId = state.currentProjectID(), request] {
      startDetached(this, fetchCameras(projectId, request), snackBarOnFailure(this));
    });
  } else {
    cameraReads_.dismissAll();  // answers still on their way are too old
    if (cameras_) {
      setCameras(QList<Camera>());
    }
  }
}

QCoro::Task<> LocalDevicesContent::fetchCameras(QString projectId, quint64 request) {
  QPointer<LocalDevicesContent> self(this);
  QList<Camera> cameras;
  try {
    cameras = co_await cloud_.getCameras(projectId);
  } catch (const Exception& e) {
    qCDebug(lc).noquote() << QStringLiteral("Cameras not read: ") + e.toString();
    if (self) {
      cameraReadInFlight_ = false;
    }
    co_return;  // the marks stay as they were
  }
  if (!self) {
    co_return;
  }
  // The names of the project's groups, for the rows of registered cameras; without them a row
  // names only its camera.
  QHash<QString, QString> groupNames;
  if (!cameras.isEmpty()) {
    try {
      const QList<CameraGroup> groups = co_await cloud_.getCameraGroups(projectId);
      for (const CameraGroup& group : groups) {
        groupNames.insert(group.id, group.name);
      }
    } catch (const Exception& e) {
      qCDebug(lc).noquote() << QStringLiteral("Camera groups not read: ") + e.toString();
    }
    if (!self) {
      co_return;
    }
  }
  cameraReadInFlight_ = false;
  if (state_.loggedIn() && state_.currentProjectID() != projectId) {
    cameraRefresh(state_);  // the project changed while this read ran: read the new one
  }
  if (!cameraReads_.take(request)) {
    co_return;
  }
  const bool wereKnown = marksKnown();
  const QSet<QString> wereRegistered = registeredSerials_;
  const QHash<QString, QString> wereNamed = cloudNames_;
  groupNames_ = std::move(groupNames);
  if (!cameras.isEmpty()) {
    setCameras(std::move(cameras));
  } else if (cameras_) {
    setCameras(QList<Camera>());
  }
  // A read can end after the run's last rebuild (a large project, a slow service): the marks
  // it changes are shown now, or they would wait for the next run.
  if (marksKnown() != wereKnown || registeredSerials_ != wereRegistered ||
      cloudNames_ != wereNamed) {
    showRows();
  }
}

void LocalDevicesContent::setCameras(std::optional<QList<Camera>> cameras) {
  cameras_ = std::move(cameras);
  registeredSerials_.clear();
  cloudNames_.clear();
  if (cameras_) {
    for (const Camera& camera : *cameras_) {
      registeredSerials_.insert(camera.serialNumber);
      const QString group = groupNames_.value(camera.cameraGroup);
      cloudNames_.insert(camera.serialNumber,
                         group.isEmpty() ? camera.name : tr("%1 (%2)").arg(camera.name, group));
    }
  }
}

LocalDevicesContent::LeadingIcon LocalDevicesContent::getLeadingIcon(const Device& device) const {
  if (!marksKnown()) {
    return {Mark::notLogin, tr("Not Login")};
  }
  if (registeredSerials_.contains(device.serialNumber)) {
    return {Mark::registered, tr("Registered")};
  }
  return {Mark::unregistered, tr("Unregistered")};
}

void LocalDevicesContent::rebuild() {
  cameraRefresh(state_);
  showRows();
}

void LocalDevicesContent::showRows() {
  QList<LocalDeviceRows::Row> rows;
  rows.reserve(shown_.size());
  for (Device& device : sortedByAddress(shown_)) {
    LeadingIcon icon = getLeadingIcon(device);
    QString cloud =
        icon.mark == Mark::registered ? cloudNames_.value(device.serialNumber) : QString();
    rows.append({std::move(device), std::move(icon), std::move(cloud)});
  }
  // Rows are rebuilt every second during a run: keep the reader's place.
  const int scroll = view_->verticalScrollBar()->value();
  rows_->setRows(std::move(rows));
  restoreSelection();
  showCount();
  if (scroll > 0) {
    view_->doItemsLayout();
    view_->verticalScrollBar()->setValue(scroll);
  }
}

void LocalDevicesContent::showOffline(QList<Device> devices, std::optional<QList<Camera>> cameras) {
  offline_ = true;
  cameraReads_.dismissAll();  // a read started before keeps its answer to itself
  if (running()) {
    endRun();
  }
  shown_ = std::move(devices);
  setCameras(std::move(cameras));
  rebuild();
}

QCoro::Task<> LocalDevicesContent::showDeviceDialog(Device device) {
  QPointer<LocalDevicesContent> self(this);
  co_await openDeviceInformationDialog(std::move(device));
  if (self) {
    refresh();
  }
}

QCoro::Task<> LocalDevicesContent::openDeviceInformationDialog(Device device) {
  auto* dialog = new LocalDeviceInformationDialog(std::move(device), cloud_);
  dialog->open(this);
  co_await dialog->waitClosed();
}

QCoro::Task<QList<QStringList>> LocalDevicesContent::exportedRecords() {
  QPointer<LocalDevicesContent> self(this);
  // The group of a registered camera is known by its id; its name when the project's groups
  // can be read now (a failure leaves the id).
  QHash<QString, QString> groupOfSerial;
  if (cameras_) {
    for (const Camera& camera : *cameras_) {
      groupOfSerial.insert(camera.serialNumber, camera.cameraGroup);
    }
  }
  QHash<QString, QString> groupNames;
  if (!groupOfSerial.isEmpty() && state_.loggedIn()) {
    try {
      const QList<CameraGroup> groups = co_await cloud_.getCameraGroups(state_.currentProjectID());
      for (const CameraGroup& group : groups) {
        groupNames.insert(group.id, group.name);
      }
    } catch (const Exception& failure) {
      qCWarning(lc).noquote() << QStringLiteral("Camera groups not read: ") + failure.toString();
    }
    if (!self) {
      co_return {};
    }
  }
  QList<QStringList> records{{tr("IP address"), tr("Device name"), tr("Model name"),
                              tr("Serial number"), tr("Vendor"), tr("Registered"),
                              tr("Camera group")}};
  for (int row = 0; row < rows_->rowCount(); ++row) {
    const LocalDeviceRows::Row& shown = rows_->shownRow(row);
    const Device& device = shown.device;
    const QString registered = shown.icon.mark == Mark::notLogin     ? QString()
                               : shown.icon.mark == Mark::registered ? tr("Yes")
                                                                     : tr("No");
    const QString group = groupOfSerial.value(device.serialNumber);
    records.append({device.ipAddress, device.name, device.modelName, device.serialNumber,
                    device.vendor, registered, groupNames.value(group, group)});
  }
  co_return records;
}

QCoro::Task<> LocalDevicesContent::exportList() {
  QPointer<LocalDevicesContent> self(this);
  QString path = co_await FileDialogs::instance().saveFile(
      this, tr("Export camera list"), QStringLiteral("csv"), QStringLiteral("cameras.csv"));
  if (!self || path.isEmpty()) {
    co_return;
  }
  path = withExtension(path, QStringLiteral("csv"));
  const QList<QStringList> records = co_await exportedRecords();
  if (!self) {
    co_return;
  }
  try {
    writeBytes(path, csvDocument(records));
  } catch (const Exception& failure) {
    qCWarning(lc).noquote() << QStringLiteral("Camera list not written: ") + failure.toString();
    showStandardSnackBar(this, tr("The camera list could not be written to the chosen file."));
    co_return;
  }
  showStandardSnackBar(this, tr("Camera list exported."));
}
