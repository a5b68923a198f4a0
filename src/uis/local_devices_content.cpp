#include "uis/local_devices_content.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include <QStackedWidget>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <chrono>
#include <numeric>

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

// A run lasts ticksPerRun ticks of this period, so five seconds before delays::scaled() is applied
// to the period.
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
  // Reached only by a value outside the three marks. The switch has no default, so a compiler can
  // warn when a new mark is not handled.
  return "";
}

QPixmap markPixmap(LocalDevicesContent::Mark mark, const QColor& color, qreal ratio) {
  return icons::outlinePixmap(markOutline(mark), color, iconSize, ratio);
}

// Shared by paint() and helpEvent(), so the tooltip area is exactly where the mark is drawn. In a
// row 76 high that starts at 0, 0 the mark begins at x = 16 and y = (76 - 24) / 2 = 26.
QRect iconRect(const QRect& row) {
  return QRect(row.left() + horizontalPadding, row.top() + (row.height() - iconSize) / 2, iconSize,
               iconSize);
}

// The house's light for a row under the pointer, selected, or the one the keyboard is on (while
// the view has the focus).
void paintRowState(QPainter* painter, const QStyleOptionViewItem& option) {
  if (option.state.testFlag(QStyle::State_Selected)) {
    painter->fillRect(option.rect, CustomColors::rowSelected());
  } else if (option.state.testFlag(QStyle::State_MouseOver)) {
    painter->fillRect(option.rect, CustomColors::rowHover());
  }
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    painter->fillRect(option.rect, CustomColors::rowFocus());
  }
}

QColor dividerColor(const QPalette& palette) {
  QColor divider = palette.color(QPalette::Text);
  divider.setAlphaF(0.12f);
  return divider;
}

QColor mutedText(const QPalette& palette) {
  QColor color = palette.color(QPalette::Text);
  color.setAlphaF(0.7f);
  return color;
}

QColor markColor(LocalDevicesContent::Mark mark, const QPalette& palette) {
  return mark == LocalDevicesContent::Mark::registered ? palette.color(QPalette::Highlight)
                                                       : palette.color(QPalette::PlaceholderText);
}

// Draws a row of the narrow list: the mark, the address over the subtitle, and a divider under
// every row but the last.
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
    paintRowState(painter, option);
    // The row Enter opens: ringed in the primary colour while the list has the focus.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
      painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
      painter->drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
    }
    const auto mark =
        static_cast<LocalDevicesContent::Mark>(index.data(LocalDevicesContent::markRole).toInt());
    painter->drawPixmap(
        iconRect(rect).topLeft(),
        markPixmap(mark, markColor(mark, palette), painter->device()->devicePixelRatioF()));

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
    const QColor subtitleColor = mutedText(palette);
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
      painter->setPen(dividerColor(palette));
      painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
    painter->restore();
  }

  // The mark's tooltip shows over the mark only.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // Both the rectangle and the event position are in viewport coordinates. Any other help event
    // hides a tooltip still showing, and returning true in both cases tells the view that the
    // event has been dealt with.
    if (event->type() == QEvent::ToolTip && iconRect(option.rect).contains(event->pos())) {
      QToolTip::showText(event->globalPos(), index.data(Qt::ToolTipRole).toString(), view);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
};

constexpr int tableIconSize = 20;
constexpr int cellPadding = 8;  // left and right of a cell's text
// What a cell takes beside its text: its padding, and a few pixels more, as the view may give a
// cell a little less than its section.
constexpr int cellTextRoom = 2 * cellPadding + 6;

// Draws a cell of the table: one line of text, cut with "…" where the column is too narrow (the
// cell's tooltip has it whole), or the mark; a divider under every row.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Compact: one line and a little air, at any font.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QFontMetrics metrics(option.font);
    const int height = std::max(metrics.height() + metrics.height() / 2 + 4, tableIconSize + 8);
    return QSize(cellWidth(metrics, index), height);
  }

  static int cellWidth(const QFontMetrics& metrics, const QModelIndex& index) {
    if (index.column() == LocalDevicesContent::markColumn) {
      return tableIconSize + 2 * cellPadding;
    }
    return metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + cellTextRoom;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    const QPalette& palette = option.palette;
    const QRect rect = option.rect;
    paintRowState(painter, option);
    if (index.column() == LocalDevicesContent::markColumn) {
      const auto mark =
          static_cast<LocalDevicesContent::Mark>(index.data(LocalDevicesContent::markRole).toInt());
      const QPixmap pixmap =
          icons::outlinePixmap(markOutline(mark), markColor(mark, palette), tableIconSize,
                               painter->device()->devicePixelRatioF());
      painter->drawPixmap(rect.left() + (rect.width() - tableIconSize) / 2,
                          rect.top() + (rect.height() - tableIconSize) / 2, pixmap);
    } else {
      const bool cloud = index.column() == LocalDevicesContent::cloudNameColumn ||
                         index.column() == LocalDevicesContent::groupColumn;
      painter->setPen(cloud ? mutedText(palette) : palette.color(QPalette::Text));
      const QRect room = rect.adjusted(cellPadding, 0, -cellPadding, 0);
      painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                      Qt::ElideRight, room.width()));
    }
    painter->setPen(dividerColor(palette));
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter->restore();
  }
};

}  // namespace

// The rows of the list: every sorted device with its mark, of which those the filter lets
// through are shown, in the order asked for (by address until the user sorts by a column). A new
// filter or order only chooses again among the rows it has: typing into the search field builds
// no rows.
class LocalDeviceRows : public QAbstractTableModel {
 public:
  struct Row {
    Device device;
    LocalDevicesContent::LeadingIcon icon;
    QString cloudName;  // the project's name and group of a registered camera
    QString group;
    QString cloud;  // both, as the narrow row shows them
  };

  explicit LocalDeviceRows(QObject* parent) : QAbstractTableModel(parent) {
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
  }

  void setRows(QList<Row> rows) {
    all_ = std::move(rows);
    choose();
  }
  void setFilter(LocalDeviceFilter filter) {
    filter_ = std::move(filter);
    choose();
  }
  void sortBy(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    choose();
  }
  const Device& device(int row) const { return rows_[row]->device; }
  const Row& shownRow(int row) const { return *rows_[row]; }
  qsizetype allCount() const { return all_.size(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : LocalDevicesContent::columnCount;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) {
      return {};
    }
    if (section == LocalDevicesContent::markColumn) {
      // The marks' column is as narrow as its icons: its header names it in its tooltip.
      switch (role) {
        case Qt::ToolTipRole:
          return LocalDevicesContent::tr("Registration for Elvaro (known once logged in)");
        case Qt::AccessibleTextRole:
          return LocalDevicesContent::tr("Registration");
        default:
          return {};
      }
    }
    return role == Qt::DisplayRole ? headerText(section) : QVariant();
  }

  static QString headerText(int section) {
    switch (section) {
      case LocalDevicesContent::addressColumn:
        return LocalDevicesContent::tr("IP address");
      case LocalDevicesContent::nameColumn:
        return LocalDevicesContent::tr("Device name");
      case LocalDevicesContent::modelColumn:
        return LocalDevicesContent::tr("Model name");
      case LocalDevicesContent::serialColumn:
        return LocalDevicesContent::tr("Serial number");
      case LocalDevicesContent::vendorColumn:
        return LocalDevicesContent::tr("Vendor");
      case LocalDevicesContent::cloudNameColumn:
        return LocalDevicesContent::tr("Cloud name");
      case LocalDevicesContent::groupColumn:
        return LocalDevicesContent::tr("Group");
      default:
        return {};
    }
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rows_.size()) {
      return {};
    }
    const Row& row = *rows_[index.row()];
    if (index.column() != LocalDevicesContent::addressColumn) {
      return cellData(row, index.column(), role);
    }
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

  // The text a row shows in a column.
  static QString text(const Row& row, int column) {
    switch (column) {
      case LocalDevicesContent::addressColumn:
        return row.device.ipAddress;
      case LocalDevicesContent::markColumn:
        return row.icon.toolTip;
      case LocalDevicesContent::nameColumn:
        return row.device.name;
      case LocalDevicesContent::modelColumn:
        return row.device.modelName;
      case LocalDevicesContent::serialColumn:
        return row.device.serialNumber;
      case LocalDevicesContent::vendorColumn:
        return row.device.vendor;
      case LocalDevicesContent::cloudNameColumn:
        return row.cloudName;
      case LocalDevicesContent::groupColumn:
        return row.group;
      default:
        return {};
    }
  }

 private:
  // The table's other cells: their value (a tooltip holds it whole where the column cuts it);
  // the mark's cell is read by its words.
  static QVariant cellData(const Row& row, int column, int role) {
    if (column == LocalDevicesContent::markColumn) {
      switch (role) {
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
          return row.icon.toolTip;
        case LocalDevicesContent::markRole:
          return static_cast<int>(row.icon.mark);
        default:
          return {};
      }
    }
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return text(row, column);
      case Qt::AccessibleTextRole:
        // An empty value is read as its column's name, so that no cell is silent.
        return text(row, column).isEmpty() ? headerText(column) : text(row, column);
      default:
        return {};
    }
  }

  // Built each time the view asks for it, so pro mode is read at that moment. Without it the text
  // ends at the serial number, as in "Device name: A, Model name: B, Serial number: C".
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

  static int markOrder(LocalDevicesContent::Mark mark) {
    switch (mark) {
      case LocalDevicesContent::Mark::registered:
        return 0;
      case LocalDevicesContent::Mark::unregistered:
        return 1;
      case LocalDevicesContent::Mark::notLogin:
        return 2;
    }
    return 3;
  }

  // The rows come in the order of their addresses; another column orders them by its values as a
  // person reads them (case aside, numbers by value), rows of equal values by address.
  void sortShown() {
    if (sortColumn_ == LocalDevicesContent::addressColumn) {
      if (sortOrder_ == Qt::DescendingOrder) {
        std::reverse(rows_.begin(), rows_.end());
      }
      return;
    }
    const auto less = [this](const Row* a, const Row* b) {
      if (sortColumn_ == LocalDevicesContent::markColumn) {
        return markOrder(a->icon.mark) < markOrder(b->icon.mark);
      }
      return collator_.compare(text(*a, sortColumn_), text(*b, sortColumn_)) < 0;
    };
    if (sortOrder_ == Qt::AscendingOrder) {
      std::stable_sort(rows_.begin(), rows_.end(), less);
    } else {
      std::stable_sort(rows_.begin(), rows_.end(),
                       [&less](const Row* a, const Row* b) { return less(b, a); });
    }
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
    sortShown();
    endResetModel();
  }

  QList<Row> all_;
  QList<const Row*> rows_;
  LocalDeviceFilter filter_;
  int sortColumn_ = LocalDevicesContent::addressColumn;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  QCollator collator_;
};

namespace {

// A view of the cameras. A row is opened by a click (Ctrl and Shift select instead) and by Enter
// on the current row; assistive technology's action on a row toggles its selection, as in any
// list that takes several rows.
template <class View>
class DeviceView : public View {
 public:
  DeviceView(QWidget* parent, std::function<void(const QModelIndex&)> onChosen)
      : View(parent), onChosen_(std::move(onChosen)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        this->currentIndex().isValid()) {
      event->accept();
      if (!event->isAutoRepeat()) {
        onChosen_(this->currentIndex());
      }
      return;
    }
    View::keyPressEvent(event);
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
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);
  auto* views = new QWidget(pages_);
  views->setObjectName(QStringLiteral("localDevicesViews"));
  auto* viewsLayout = new QVBoxLayout(views);
  viewsLayout->setContentsMargins(0, 0, 0, 0);
  viewsLayout->setSpacing(0);
  pages_->addWidget(views);
  pages_->addWidget(buildEmptyState());

  const auto open = [this](const QModelIndex& index) {
    if (index.isValid() && index.row() < rows_->rowCount()) {
      startDetached(this, showDeviceDialog(rows_->device(index.row())), snackBarOnFailure(this));
    }
  };
  listView_ = new DeviceView<QListView>(views, open);
  listView_->setObjectName(QStringLiteral("localDevicesList"));
  listView_->setItemDelegate(new RowDelegate(listView_));
  listView_->setUniformItemSizes(true);
  // Rows take the list's width (the delegate's size) and are laid out again when it changes.
  listView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listView_->setResizeMode(QListView::Adjust);
  setUpView(listView_);
  viewsLayout->addWidget(listView_);
  tableView_ = buildTable();
  viewsLayout->addWidget(tableView_);
  listView_->hide();
  tableView_->hide();

  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  connect(longPress_, &QTimer::timeout, this, [this] {
    QModelIndex pressedRow;
    for (int row = 0; row < rows_->rowCount() && !pressedAddress_.isEmpty(); ++row) {
      if (rows_->device(row).ipAddress == pressedAddress_) {
        pressedRow = rows_->index(row, 0);
      }
    }
    if (!pressedRow.isValid()) {
      return;
    }
    selectionMode_ = true;
    clickTaken_ = true;
    view_->selectionModel()->select(pressedRow,
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  });
  applyForm();
  showEmptyState();
  connect(&state_, &CommonState::changed, this, &LocalDevicesContent::rebuild);
  // The first run starts as an event of its own, once the list exists.
  QTimer::singleShot(0, this, [this] {
    if (!offline_) {
      refresh();
    }
  });
}

void LocalDevicesContent::setUpView(QAbstractItemView* view) {
  view->setAccessibleName(tr("Cameras"));
  view->setModel(rows_);
  view->setFrameShape(QFrame::NoFrame);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setMouseTracking(true);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->installEventFilter(this);
  view->viewport()->installEventFilter(this);
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, view] {
    if (view == view_) {
      selectionChanged();
    }
  });
  // The row the keyboard is on, kept by its camera: rows are made anew at every rebuild.
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, view](const QModelIndex& current) {
            if (view == view_ && !restoringSelection_ && current.isValid()) {
              currentAddress_ = rows_->device(current.row()).ipAddress;
            }
          });
}

QString LocalDevicesContent::addressAt(const QPoint& position) const {
  const QModelIndex index = view_->indexAt(position);
  return index.isValid() ? rows_->device(index.row()).ipAddress : QString();
}

QTreeView* LocalDevicesContent::buildTable() {
  auto* table = new DeviceView<QTreeView>(this, [this](const QModelIndex& index) {
    if (index.isValid() && index.row() < rows_->rowCount()) {
      startDetached(this, showDeviceDialog(rows_->device(index.row())), snackBarOnFailure(this));
    }
  });
  table->setObjectName(QStringLiteral("localDevicesTable"));
  table->setItemDelegate(new CellDelegate(table));
  table->setRootIsDecorated(false);
  table->setItemsExpandable(false);
  table->setExpandsOnDoubleClick(false);
  table->setUniformRowHeights(true);
  table->setAllColumnsShowFocus(true);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setUpView(table);
  QHeaderView* header = table->header();
  header->setObjectName(QStringLiteral("localDevicesHeader"));
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setMinimumSectionSize(tableIconSize + 2 * cellPadding);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(addressColumn, Qt::AscendingOrder);
  // The mark first, as the narrow rows show it.
  header->moveSection(header->visualIndex(markColumn), 0);
  connect(header, &QHeaderView::sortIndicatorChanged, this, &LocalDevicesContent::sortRows);
  // A width the user drags (or fits with a double click on a column's edge) stays.
  header->viewport()->installEventFilter(this);
  connect(header, &QHeaderView::sectionResized, this, [this] {
    if (draggingHeader_ && !fittingColumns_) {
      userSizedColumns_ = true;
    }
  });
  return table;
}

void LocalDevicesContent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyForm();
}

void LocalDevicesContent::applyForm() {
  QAbstractItemView* wanted = largeScreen(this) ? static_cast<QAbstractItemView*>(tableView_)
                                                : static_cast<QAbstractItemView*>(listView_);
  if (wanted == view_) {
    return;
  }
  QAbstractItemView* before = view_;
  const bool hadFocus = before && before->hasFocus();
  view_ = wanted;
  // The focus leaving the hidden view may land on the new one, which then makes its first row
  // the current one: the keyboard's row is the one it was on before.
  restoringSelection_ = true;
  view_->show();
  if (before) {
    before->hide();
  }
  restoringSelection_ = false;
  longPress_->stop();
  selectionMode_ = false;
  restoreSelection();
  fitColumns();
  if (view_->currentIndex().isValid()) {
    view_->scrollTo(view_->currentIndex());
  }
  if (hadFocus) {
    view_->setFocus(Qt::OtherFocusReason);
  }
}

void LocalDevicesContent::sortRows(int column, Qt::SortOrder order) {
  rows_->sortBy(column, order);
  restoreSelection();
  // The sorted column's header takes its arrow: it may need a little more room.
  fitColumns();
}

void LocalDevicesContent::fitColumns() {
  if (view_ != tableView_ || userSizedColumns_) {
    return;
  }
  QHeaderView* header = tableView_->header();
  const int room = tableView_->viewport()->width();
  if (room <= 0) {
    return;
  }
  const QFontMetrics headerMetrics(header->font());
  const QFontMetrics cellMetrics(tableView_->font());
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  // What the style takes from a sorted section's label for its arrow.
  const int arrow = header->sizeHint().height() / 2 + 2 * margin;
  // Enough rows to know the values' widths; the rest are cut with "…" where they are wider.
  const int measured = std::min(rows_->rowCount(), 200);
  struct Width {
    int column;
    int least;   // the header's text whole
    int wanted;  // and every value whole
  };
  std::vector<Width> widths;
  int wanted = 0;
  int least = 0;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int column = header->logicalIndex(visual);
    if (header->isSectionHidden(column)) {
      continue;
    }
    int header_ = headerMetrics.horizontalAdvance(LocalDeviceRows::headerText(column)) +
                  2 * margin + 8 + (header->sortIndicatorSection() == column ? arrow : 0);
    header_ = std::max(header_, tableIconSize + 2 * cellPadding);
    int values = header_;
    for (int row = 0; row < measured && column != markColumn; ++row) {
      values = std::max(
          values, textWidth(cellMetrics, LocalDeviceRows::text(rows_->shownRow(row), column)) +
                      cellTextRoom);
    }
    widths.push_back({column, header_, values});
    wanted += values;
    least += header_;
  }
  if (widths.empty()) {
    return;
  }
  // Where the values do not all fit, the columns of names and models give way first, in
  // proportion to what they want beyond their header; the address and the serial number, short
  // and read most, only after them.
  std::vector<int> given;
  given.reserve(widths.size());
  for (const Width& width : widths) {
    given.push_back(width.wanted);
  }
  int excess = wanted - room;
  for (const bool identifiers : {false, true}) {
    const auto yields = [identifiers](int column) {
      const bool identifier = column == addressColumn || column == serialColumn;
      return identifier == identifiers;
    };
    int yielding = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      yielding += yields(widths[i].column) ? given[i] - widths[i].least : 0;
    }
    if (excess <= 0 || yielding <= 0) {
      continue;
    }
    const int taken = std::min(excess, yielding);
    for (std::size_t i = 0; i < widths.size(); ++i) {
      if (yields(widths[i].column)) {
        const qint64 share = qint64(given[i] - widths[i].least) * taken;
        given[i] = std::max(widths[i].least, given[i] - int((share + yielding - 1) / yielding));
      }
    }
    excess -= taken;
  }
  // Room left over goes to the last column, so that the rows' lines and lights reach the edge.
  const int total = std::accumulate(given.begin(), given.end(), 0);
  if (total < room) {
    given.back() += room - total;
  }
  fittingColumns_ = true;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The rows are rebuilt every second: a column that keeps its width is not laid out again.
    if (header->sectionSize(widths[i].column) != given[i]) {
      header->resizeSection(widths[i].column, given[i]);
    }
  }
  fittingColumns_ = false;
}

int LocalDevicesContent::textWidth(const QFontMetrics& metrics, const QString& text) {
  // Measuring a text lays it out; the same values come back at every rebuild of the rows.
  if (textWidthsFont_ != tableView_->font() || textWidths_.size() > 4096) {
    textWidths_.clear();
    textWidthsFont_ = tableView_->font();
  }
  if (const auto known = textWidths_.constFind(text); known != textWidths_.constEnd()) {
    return *known;
  }
  const int width = metrics.horizontalAdvance(text);
  textWidths_.insert(text, width);
  return width;
}

QWidget* LocalDevicesContent::buildEmptyState() {
  emptyPanel_ = new QWidget(pages_);
  emptyPanel_->setObjectName(QStringLiteral("emptyState"));
  auto* layout = new QVBoxLayout(emptyPanel_);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(12);
  layout->addStretch(1);
  emptyTitle_ = new QLabel(emptyPanel_);
  emptyTitle_->setObjectName(QStringLiteral("emptyStateTitle"));
  QFont titleFont = emptyTitle_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  emptyTitle_->setFont(titleFont);
  emptyText_ = new QLabel(emptyPanel_);
  emptyText_->setObjectName(QStringLiteral("emptyStateText"));
  QPalette muted = emptyText_->palette();
  muted.setColor(QPalette::WindowText, CustomColors::onSurfaceVariant());
  emptyText_->setPalette(muted);
  for (QLabel* label : {emptyTitle_, emptyText_}) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
  }
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  addCameraButton_ = new QPushButton(tr("Add camera"), emptyPanel_);
  addCameraButton_->setObjectName(QStringLiteral("emptyAddCameraButton"));
  connect(addCameraButton_, &QPushButton::clicked, this, &LocalDevicesContent::addCameraWanted);
  addressRangesButton_ = new QPushButton(tr("Address ranges..."), emptyPanel_);
  addressRangesButton_->setObjectName(QStringLiteral("emptyAddressRangesButton"));
  connect(addressRangesButton_, &QPushButton::clicked, this,
          &LocalDevicesContent::addressRangesWanted);
  clearSearchButton_ = new QPushButton(tr("Clear search"), emptyPanel_);
  clearSearchButton_->setObjectName(QStringLiteral("clearSearchButton"));
  connect(clearSearchButton_, &QPushButton::clicked, this, &LocalDevicesContent::clearSearch);
  for (QPushButton* button : {addCameraButton_, addressRangesButton_, clearSearchButton_}) {
    button->setCursor(Qt::PointingHandCursor);
    actions->addWidget(button);
  }
  actions->addStretch(1);
  layout->addLayout(actions);
  layout->addStretch(2);
  return emptyPanel_;
}

void LocalDevicesContent::showEmptyState() {
  if (!emptyPanel_) {
    return;  // still being built
  }
  EmptyState empty = EmptyState::none;
  if (rows_->rowCount() > 0) {
    empty = EmptyState::none;
  } else if (rows_->allCount() > 0) {
    empty = EmptyState::noMatch;
  } else if (running() || (!discoverer_ && !offline_)) {
    empty = EmptyState::looking;
  } else {
    empty = EmptyState::noCameras;
  }
  if (empty == emptyState_ && pages_->currentIndex() == (empty == EmptyState::none ? 0 : 1)) {
    return;
  }
  emptyState_ = empty;
  switch (empty) {
    case EmptyState::none:
      break;
    case EmptyState::looking:
      emptyTitle_->setText(tr("Looking for cameras…"));
      emptyText_->setText(tr("Cameras on this network answer within a few seconds."));
      break;
    case EmptyState::noCameras:
      emptyTitle_->setText(tr("No cameras found"));
      emptyText_->setText(
          tr("No camera on this network answered. Add a camera by its IP address, or give the "
             "address ranges where cameras stand beyond this network."));
      break;
    case EmptyState::noMatch:
      emptyTitle_->setText(tr("No camera matches the search"));
      emptyText_->setText(
          tr("None of the %n cameras found matches the search and the registration chosen.",
             nullptr, int(rows_->allCount())));
      break;
  }
  addCameraButton_->setVisible(empty == EmptyState::noCameras);
  addressRangesButton_->setVisible(empty == EmptyState::noCameras);
  clearSearchButton_->setVisible(empty == EmptyState::noMatch);
  const bool hadFocus = view_ && view_->hasFocus();
  pages_->setCurrentIndex(empty == EmptyState::none ? 0 : 1);
  if (empty == EmptyState::none && hadFocus) {
    view_->setFocus(Qt::OtherFocusReason);
  }
}

void LocalDevicesContent::clearSearch() {
  searchField_->clear();
  registrationChoice_->setCurrentIndex(int(LocalDeviceFilter::Registration::all));
  searchField_->setFocus(Qt::OtherFocusReason);
}

LocalDevicesContent::~LocalDevicesContent() {
  // Comes before endRun(), whose setSearching(false) changes the shared state: a signal from that
  // change must not reach rebuild() while this object is being destroyed.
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
  // (With nothing selected, as mostly, the rows are not walked: they are rebuilt every second.)
  QItemSelection selection;
  if (!selected_.isEmpty()) {
    QSet<QString> listed;
    for (const Device& device : std::as_const(shown_)) {
      listed.insert(device.ipAddress);
    }
    selected_.intersect(listed);
    for (int row = 0; row < rows_->rowCount(); ++row) {
      if (selected_.contains(rows_->device(row).ipAddress)) {
        selection.select(rows_->index(row, 0), rows_->index(row, columnCount - 1));
      }
    }
  }
  restoringSelection_ = true;
  view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  for (int row = 0; !currentAddress_.isEmpty() && row < rows_->rowCount(); ++row) {
    if (rows_->device(row).ipAddress == currentAddress_) {
      view_->selectionModel()->setCurrentIndex(rows_->index(row, 0), QItemSelectionModel::NoUpdate);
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
    if (view_->selectionModel()->isSelected(rows_->index(row, 0))) {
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
  if (!view_ || !tableView_) {
    return QWidget::eventFilter(watched, event);  // still being built
  }
  if (watched == view_->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    pressModifiers_ = press->modifiers();
    clickTaken_ = false;
    const QModelIndex row = view_->indexAt(press->position().toPoint());
    if (selectionMode_ && row.isValid() && press->modifiers() == Qt::NoModifier) {
      // In the selection mode a tap adds the row or takes it out.
      view_->selectionModel()->select(row, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
      view_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
      return true;
    }
    // The camera pressed, by its address: the rows are made anew every second of a run, and a
    // click that spans a rebuild still opens the camera it began on.
    pressedAddress_ = row.isValid() ? rows_->device(row.row()).ipAddress : QString();
    pressedAt_ = press->globalPosition().toPoint();
    pressedIn_ = press->position().toPoint();
    if (row.isValid() && press->modifiers() == Qt::NoModifier) {
      longPress_->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    }
  } else if (watched == view_->viewport() && event->type() == QEvent::MouseMove) {
    // Moved off the row before the time: a scroll, or a drag over the rows.
    if (addressAt(static_cast<QMouseEvent*>(event)->position().toPoint()) != pressedAddress_) {
      longPress_->stop();
    }
  } else if (watched == view_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    // Released before the time where it was pressed: a click, which opens the camera pressed
    // (Ctrl and Shift select instead, and a long press has selected already). The pointer's
    // place counts, not the row under it now: the press may have moved the rows (the selection's
    // bar shows above them).
    longPress_->stop();
    const auto* release = static_cast<QMouseEvent*>(event);
    const QString address = std::exchange(pressedAddress_, QString());
    const bool taken = std::exchange(clickTaken_, false);
    // (Where the rows moved with the pointer, its place among them counts as well.)
    const int slack = QApplication::startDragDistance();
    const bool still =
        (release->globalPosition().toPoint() - pressedAt_).manhattanLength() <= slack ||
        (release->position().toPoint() - pressedIn_).manhattanLength() <= slack;
    if (release->button() == Qt::LeftButton && !taken && still && !address.isEmpty() &&
        !(pressModifiers_ & (Qt::ControlModifier | Qt::ShiftModifier))) {
      for (int row = 0; row < rows_->rowCount(); ++row) {
        if (rows_->device(row).ipAddress == address) {
          startDetached(this, showDeviceDialog(rows_->device(row)), snackBarOnFailure(this));
          break;
        }
      }
    }
  } else if (watched == view_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Space adds the focused row to the selection, or takes it out.
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
        view_->currentIndex().isValid()) {
      view_->selectionModel()->select(view_->currentIndex(),
                                      QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
      return true;
    }
  } else if (watched == tableView_->header()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      draggingHeader_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      draggingHeader_ = false;
    }
  } else if (watched == tableView_->viewport() && event->type() == QEvent::Resize) {
    fitColumns();
  }
  return QWidget::eventFilter(watched, event);
}

// Returns copies of the rows the filter lets through, in the order shown.
QList<Device> LocalDevicesContent::listedDevices() const {
  QList<Device> devices;
  devices.reserve(rows_->rowCount());
  for (int row = 0; row < rows_->rowCount(); ++row) {
    devices.append(rows_->device(row));
  }
  return devices;
}

// With 12 devices found and 3 of them passing the filter this reads "3 of 12" in English.
QString LocalDevicesContent::countText() const {
  return tr("%1 of %2").arg(rows_->rowCount()).arg(rows_->allCount());
}

void LocalDevicesContent::showCount() {
  countLabel_->setText(countText());
  // Logged out, no camera can be told registered or not: the choice waits for the marks.
  registrationChoice_->setEnabled(marksKnown());
  showEmptyState();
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
  showEmptyState();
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
  if (pages_) {
    showEmptyState();
  }
}

// Called on every rebuild, thus at each tick and each state change, so it lets only one read run
// at a time. When logged out it starts nothing and turns a list read earlier into an empty one; a
// list that was never read stays unset.
void LocalDevicesContent::cameraRefresh(const CommonState& state) {
  if (offline_) {
    return;
  }
  if (state.loggedIn()) {
    if (cameraReadInFlight_) {
      return;  // the rebuild after this read asks again, for the project current then
    }
    // Set here and not in fetchCameras(), which starts in a later event: further calls before then
    // must already see that a read is on its way. The project id is also captured now, so the
    // answer can be compared with the project current when it arrives.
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
  const QHash<QString, QPair<QString, QString>> wereNamed = cloudNames_;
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
      cloudNames_.insert(camera.serialNumber, {camera.name, groupNames_.value(camera.cameraGroup)});
    }
  }
}

// Whether the marks are known is asked first, because an empty set of serial numbers would
// otherwise make every device look unregistered. A device and a camera match when their serial
// numbers are equal.
LocalDevicesContent::LeadingIcon LocalDevicesContent::getLeadingIcon(const Device& device) const {
  if (!marksKnown()) {
    return {Mark::notLogin, tr("Not Login")};
  }
  if (registeredSerials_.contains(device.serialNumber)) {
    return {Mark::registered, tr("Registered")};
  }
  return {Mark::unregistered, tr("Unregistered")};
}

// The read requested here answers later, so the rows are drawn with the cameras known now and
// corrected by fetchCameras() if the marks turn out different.
void LocalDevicesContent::rebuild() {
  cameraRefresh(state_);
  showRows();
}

void LocalDevicesContent::showRows() {
  QList<LocalDeviceRows::Row> rows;
  rows.reserve(shown_.size());
  for (Device& device : sortedByAddress(shown_)) {
    LeadingIcon icon = getLeadingIcon(device);
    const auto [name, group] = icon.mark == Mark::registered
                                   ? cloudNames_.value(device.serialNumber)
                                   : QPair<QString, QString>();
    const QString cloud = group.isEmpty() ? name : tr("%1 (%2)").arg(name, group);
    rows.append({std::move(device), std::move(icon), name, group, cloud});
  }
  // Rows are rebuilt every second during a run: keep the reader's place.
  const int scroll = view_->verticalScrollBar()->value();
  rows_->setRows(std::move(rows));
  // The vendor in pro mode, as the narrow rows show it; the project's names once known.
  tableView_->setColumnHidden(vendorColumn, !state_.proMode());
  tableView_->setColumnHidden(cloudNameColumn, !marksKnown());
  tableView_->setColumnHidden(groupColumn, !marksKnown());
  restoreSelection();
  showCount();
  fitColumns();
  if (scroll > 0) {
    view_->doItemsLayout();
    view_->verticalScrollBar()->setValue(scroll);
  }
}

void LocalDevicesContent::showOffline(QList<Device> devices, std::optional<QList<Camera>> cameras) {
  // Set before anything else, so that a rebuild caused by ending the run or by the last line here
  // does not ask the cloud. Nothing in this class's code here sets it back.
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
  // The list can be destroyed while the dialog is open. If it still exists, a new run picks up
  // what may have changed on the camera in the meantime.
  if (self) {
    refresh();
  }
}

QCoro::Task<> LocalDevicesContent::openDeviceInformationDialog(Device device) {
  auto* dialog = new LocalDeviceInformationDialog(std::move(device), cloud_);
  dialog->open(this);
  co_await dialog->waitClosed();
}

// Gives a header and one record for each row the filter shows. The rows are read after the wait
// for the group names, so the records describe the list as it is then.
QCoro::Task<QList<QStringList>> LocalDevicesContent::exportedRecords() {
  QPointer<LocalDevicesContent> self(this);
  // The group of a registered camera is known by its id; its name when the project's groups
  // can be read now (a failure leaves the id).
  QHash<QString, QString> groupOfSerial;
  // Copied before the wait below, during which a finished read may replace cameras_.
  if (cameras_) {
    for (const Camera& camera : *cameras_) {
      groupOfSerial.insert(camera.serialNumber, camera.cameraGroup);
    }
  }
  QHash<QString, QString> groupNames;
  // The cloud is asked only when a registered camera is known and someone is logged in.
  if (!groupOfSerial.isEmpty() && state_.loggedIn()) {
    try {
      const QList<CameraGroup> groups = co_await cloud_.getCameraGroups(state_.currentProjectID());
      for (const CameraGroup& group : groups) {
        groupNames.insert(group.id, group.name);
      }
    } catch (const Exception& failure) {
      qCWarning(lc).noquote() << QStringLiteral("Camera groups not read: ") + failure.toString();
    }
    // Stands after the catch, because the widget may be gone whether the read succeeded or failed.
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
    // An unknown registration gives an empty cell, as "No" would claim something that was not
    // checked.
    const QString registered = shown.icon.mark == Mark::notLogin     ? QString()
                               : shown.icon.mark == Mark::registered ? tr("Yes")
                                                                     : tr("No");
    const QString group = groupOfSerial.value(device.serialNumber);
    // The seven values follow the order of the header above. A group "g1" named "Entrance" is
    // written as "Entrance", or as "g1" when its name was not read.
    records.append({device.ipAddress, device.name, device.modelName, device.serialNumber,
                    device.vendor, registered, groupNames.value(group, group)});
  }
  co_return records;
}

QCoro::Task<> LocalDevicesContent::exportList() {
  QPointer<LocalDevicesContent> self(this);
  QString path = co_await FileDialogs::instance().saveFile(
      this, tr("Export camera list"), QStringLiteral("csv"), QStringLiteral("cameras.csv"));
  // An empty path means that no file was chosen, which ends the export without a message.
  if (!self || path.isEmpty()) {
    co_return;
  }
  path = withExtension(path, QStringLiteral("csv"));
  // Collected after the path is chosen, so changes to the list or the filter while the file dialog
  // was open are included.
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
