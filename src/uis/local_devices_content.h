#pragma once

#include <qcoro/qcorotask.h>

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

#include "models/cloud_cam_api_caller.h"
#include "models/commons.h"
#include "models/local_device_filter.h"
#include "models/local_device_list.h"

class CommonState;
class QComboBox;
class QFontMetrics;
class QLabel;
class QLineEdit;
class DeviceDiscoverer;
class LocalDeviceRows;
class QAbstractItemModel;
class QAbstractItemView;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeView;

// The Local tab: a discovery run of five one-second ticks, the cameras found sorted by address,
// each marked as registered or not in the current cloud project, a search field and a
// registration filter over them with the count of rows shown, and the device information
// dialog for the camera chosen. A run starts when the list is first shown, on refresh() and when
// a device dialog opened from here closes; it ends at the fifth tick, at the next refresh() or
// when the list goes away. A wide window shows the cameras as a table with a column for each
// of their values (sorted by a click on a column's header, columns as wide as the user drags
// them); a narrow one as rows of a title and a subtitle. Where no row shows, a sentence says why
// and offers what to do next.
class LocalDevicesContent : public QWidget {
  Q_OBJECT

 public:
  enum class Mark { notLogin, registered, unregistered };
  struct LeadingIcon {
    Mark mark;
    QString toolTip;
  };
  // Item roles of the rows besides the address (Qt::DisplayRole) and the mark's tooltip
  // (Qt::ToolTipRole).
  // cloudRole: how the project knows a registered camera ("Door (Entrance)"), else empty.
  enum Role { subtitleRole = Qt::UserRole + 1, markRole, cloudRole };
  // The columns of the rows. The narrow form shows the first only (with the others in its
  // subtitle); the table shows the mark first, the vendor in pro mode only, and the camera's
  // name and group in the project once the project's cameras are known.
  enum Column {
    addressColumn,
    markColumn,
    nameColumn,
    modelColumn,
    serialColumn,
    vendorColumn,
    cloudNameColumn,
    groupColumn,
    columnCount
  };
  // What shows where no row does: nothing (there are rows), a run still looking for cameras, a
  // run that found none, or cameras that the search and the registration choice all hide.
  enum class EmptyState { none, looking, noCameras, noMatch };

  explicit LocalDevicesContent(CloudCamApiCaller& cloud, QWidget* parent = nullptr);
  ~LocalDevicesContent() override;

  // Starts a new discovery run, ending a running one first.
  void refresh();
  // Brings the kept cloud cameras up to date: while logged in a request for the current
  // project's cameras is scheduled; otherwise they are emptied. Rows whose marks the answer
  // changes are shown again.
  void cameraRefresh(const CommonState& state);
  // Opens the device information dialog for `device` and starts a new run once it has closed.
  // The home page calls it for a camera entered by its address.
  QCoro::Task<> showDeviceDialog(Device device);

  // Ctrl+F: the search field takes the focus, its text selected.
  void focusSearch();
  // Empties the search field and shows every registration again.
  void clearSearch();

  // The view that shows the rows now: the table (wide window) or the list (narrow).
  QAbstractItemView* view() const { return view_; }
  EmptyState emptyState() const { return emptyState_; }

  // The registration mark of a device after the kept cloud cameras.
  LeadingIcon getLeadingIcon(const Device& device) const;
  // Rebuilds the rows from the shown devices (and asks for the cloud cameras while logged in).
  void rebuild();

  bool running() const { return timer_ != nullptr; }
  DeviceDiscoverer* discoverer() const { return discoverer_.get(); }
  const QList<Device>& shownDevices() const { return shown_; }
  const std::optional<QList<Camera>>& cloudCameras() const { return cameras_; }
  // The rows as shown, top to bottom.
  QAbstractItemModel* rows() const;
  // What the search field and the registration choice ask for; kept while runs add rows.
  const LocalDeviceFilter& filter() const { return filter_; }
  // The cameras of the rows shown, top to bottom.
  QList<Device> listedDevices() const;
  // "12 of 340": the rows shown of all the cameras found.
  QString countText() const;

  // Saves the rows shown as a CSV file where the user chooses (address, name, model, serial
  // number, vendor, registered, camera group), and says how it went in a snack bar.
  QCoro::Task<> exportList();

  // The cameras of the selected rows shown, top to bottom. The selection (Ctrl/Shift-click,
  // Ctrl+A, Space on the focused row) is kept by address across rebuilds while the camera is
  // listed.
  QList<Device> selectedDevices() const;
  // Whether "Register selected cameras…" applies: logged in, and a selected camera is not
  // registered in the current project.
  bool canRegisterSelected() const;
  // Opens the batch registration for the selected cameras not registered yet, and starts a new
  // run once it has closed.
  QCoro::Task<> registerSelected();

  // Screen gallery and benchmarks: shows these devices and cloud cameras as they are, with no
  // discovery and no cloud request, now or later.
  void showOffline(QList<Device> devices, std::optional<QList<Camera>> cameras);

 Q_SIGNALS:
  // The actions of the state that says no camera was found: the home page's camera entry by
  // address and its address ranges.
  void addCameraWanted();
  void addressRangesWanted();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void tick();
  void endRun();
  // Rows from the shown devices and the kept cloud cameras, asking the service for nothing.
  void showRows();
  void setCameras(std::optional<QList<Camera>> cameras);
  QWidget* buildSearchBar();
  QWidget* buildEmptyState();
  void setUpView(QAbstractItemView* view);
  QTreeView* buildTable();
  // The table in a wide window, the list in a narrow one, with the selection carried over.
  void applyForm();
  void showEmptyState();
  // Columns as wide as their headers and values need, within the table's width while they fit;
  // once the user has dragged a column's edge, the widths are the user's.
  void fitColumns();
  // The width of a value's text in the table's font, measured once.
  int textWidth(const QFontMetrics& metrics, const QString& text);
  void sortRows(int column, Qt::SortOrder order);
  // The camera of the row at this point of the view shown, or "".
  QString addressAt(const QPoint& position) const;
  void applyFilter();
  void showCount();
  // A project without cameras tells no camera registered from one that is not: no marks then.
  bool marksKnown() const { return cameras_ && !cameras_->isEmpty(); }
  QCoro::Task<QList<QStringList>> exportedRecords();
  QCoro::Task<> fetchCameras(QString projectId, quint64 request);
  // Selects the rows shown whose cameras were selected before the rows were made anew.
  void restoreSelection();
  void selectionChanged();
  void showSelection();
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The one place that opens the device information dialog.
  QCoro::Task<> openDeviceInformationDialog(Device device);

  CloudCamApiCaller& cloud_;
  CommonState& state_;
  QListView* listView_ = nullptr;
  QTreeView* tableView_ = nullptr;
  QAbstractItemView* view_ = nullptr;  // the one of the two shown
  LocalDeviceRows* rows_ = nullptr;
  QStackedWidget* pages_ = nullptr;  // the rows, or the empty state in their place
  QWidget* emptyPanel_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QPushButton* addCameraButton_ = nullptr;
  QPushButton* addressRangesButton_ = nullptr;
  QPushButton* clearSearchButton_ = nullptr;
  EmptyState emptyState_ = EmptyState::none;
  bool userSizedColumns_ = false;
  bool fittingColumns_ = false;
  QHash<QString, int> textWidths_;  // the widths of the values fitColumns measured, in:
  QFont textWidthsFont_;
  bool draggingHeader_ = false;
  QLineEdit* searchField_ = nullptr;
  QComboBox* registrationChoice_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QWidget* selectionBar_ = nullptr;
  QLabel* selectionLabel_ = nullptr;
  QPushButton* registerSelectedButton_ = nullptr;
  QSet<QString> selected_;  // addresses of the selected cameras
  QString currentAddress_;  // the camera of the row the keyboard is on
  bool restoringSelection_ = false;
  // A click with Ctrl or Shift selects; it does not open the camera's dialog.
  Qt::KeyboardModifiers pressModifiers_;
  // Touch-style selection (a narrow window has no Ctrl key at hand): a long press on a row
  // selects it and starts the selection mode, in which a tap adds a row or takes it out, until
  // nothing is selected.
  QTimer* longPress_ = nullptr;
  QString pressedAddress_;  // the camera of the row pressed
  QPoint pressedAt_;        // where, on the screen
  QPoint pressedIn_;        // and in the view
  bool selectionMode_ = false;
  bool clickTaken_ = false;  // the press ended in a long press: its click opens nothing
  LocalDeviceFilter filter_;

  std::unique_ptr<DeviceDiscoverer> discoverer_;
  QList<Device> shown_;
  std::optional<QList<Camera>> cameras_;
  QSet<QString> registeredSerials_;
  QHash<QString, QString> groupNames_;  // of the project's camera groups, by id
  // The project's name and group name of each registered serial number.
  QHash<QString, QPair<QString, QString>> cloudNames_;
  QTimer* timer_ = nullptr;
  int ticks_ = 0;
  bool offline_ = false;
  // Answers of older camera reads never replace those of newer ones.
  LatestAnswers cameraReads_;
  // At most one read of the project's cameras at a time: with a large project a read takes
  // longer than a tick, and reads started at every rebuild would pile up without bound.
  bool cameraReadInFlight_ = false;
};
