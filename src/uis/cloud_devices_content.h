#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <variant>

#include "models/cloud_cam_api_caller.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;

// The cameras of the current project, grouped under their camera groups. The home page's Cloud
// tab, and in chooser mode (an onChosen handler) the list from which the registration wizard picks
// the camera that a new one replaces. A tap on a camera opens its information dialog.
class CloudDevicesContent : public QWidget {
  Q_OBJECT

 public:
  // A divider between two cameras.
  struct SeparatorMarker {
    bool operator==(const SeparatorMarker&) const = default;
  };
  using Item = std::variant<CameraGroup, Camera, SeparatorMarker>;
  using ChosenHandler = std::function<void(const Camera&)>;

  // progressIndicatorEnabled: while CommonState's `searching` is set, a progress view replaces
  // the list (the chooser); otherwise the previous items stay visible during a refresh.
  explicit CloudDevicesContent(CloudCamApiCaller& caller, ChosenHandler onChosen = {},
                               bool progressIndicatorEnabled = false, QWidget* parent = nullptr);

  // Reads the cameras and camera groups of the current project and shows them. A failed read
  // keeps the previous items. Sets `searching` while it runs; the first call to end clears it.
  QCoro::Task<> refresh();

  const QList<Item>& items() const { return items_; }
  // Shows these items as a refresh would (the screen gallery fills the list without a network).
  void setItems(QList<Item> items);

  // The list as shown: every group header followed by its cameras (the later a camera comes in
  // the service's order, the nearer it stands to its header), then the cameras whose group is
  // not in `groups`; a separator between two cameras that follow each other.
  // Within a group the cameras stand by name (numbers by value, case aside).
  static QList<Item> arrangedItems(const QList<CameraGroup>& groups, const QList<Camera>& cameras);
  // The items whose cameras' name, model or serial number holds `search` (case aside), with the
  // headers of their groups; all of them for an empty search.
  static QList<Item> matching(const QList<Item>& items, const QString& search);

 Q_SIGNALS:
  // The action of an empty project's state on the home page: the Local tab, where cameras are
  // registered.
  void localTabWanted();

 private:
  void updateFromState();
  void rebuildList();
  void openInformation(const Camera& camera);
  // Where no camera shows: the sentence for an empty project or for a search that finds nothing,
  // with what to do next; none before the project's cameras have been read.
  QWidget* emptyState(qsizetype cameras, qsizetype shown);

  CloudCamApiCaller& caller_;
  const ChosenHandler onChosen_;
  const bool progressIndicatorEnabled_;
  QList<Item> items_;
  bool loaded_ = false;  // the items are the project's, read or given

  QWidget* searchBar_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLabel* hint_ = nullptr;
  QWidget* progress_ = nullptr;
  QScrollArea* list_ = nullptr;
};
