/*
 * Shows the project's cameras under their group headers, with a search over them, and switches
 * between three pages: a log-in hint, a progress view and the list. The data takes one path:
 * refresh() reads cameras and groups, arrangedItems() puts them into one flat list, setItems()
 * stores it in items_, and rebuildList() filters it with matching() and draws new rows. A change
 * of the search text runs only that last part and needs no network. The visible page is decided
 * apart from the data, by updateFromState(), from the shared CommonState.
 */
#include "uis/cloud_devices_content.h"

#include <QAbstractButton>
#include <QCollator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "models/app_states.h"
#include "uis/cloud_device_information_dialog.h"
#include "uis/icons.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/list_row.h"
#include "uis/widgets/snack_bar.h"
#include "uis/widgets/theme.h"
#include "uis/widgets/wizard_dialog.h"

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_devices_content")

// The theme's highest surface-container colour, behind group headers.
const QColor surfaceContainerHighest(0xe3, 0xe2, 0xe6);

// A camera's row: video-camera icon, name, "Model name: …"; a tap opens its information.
class CameraRow : public ListRow {
 public:
  // The row keeps only the camera's id, as a property, and opens nothing itself: rebuildList()
  // connects its click to openInformation().
  CameraRow(const Camera& camera, QWidget* parent) : ListRow(parent) {
    setObjectName(QStringLiteral("cameraRow"));
    setProperty("cameraId", camera.id);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 24, 8);
    layout->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setPixmap(icons::pixmap(Icon::videocam, CustomColors::onSurfaceVariant(), 24,
                                  icon->devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(camera.name, this);
    title->setObjectName(QStringLiteral("cameraTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    title->setFont(titleFont);
    // Names come from the project: a long one wraps instead of widening the list.
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* subtitle =
        new QLabel(CloudDevicesContent::tr("Model name") + QStringLiteral(": ") + camera.modelName +
                       QStringLiteral(", ") + CloudDevicesContent::tr("Serial number") +
                       QStringLiteral(": ") + camera.serialNumber,
                   this);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setObjectName(QStringLiteral("cameraSubtitle"));
    // A larger font takes a second line: a wrapped label's own minimum is wider than a narrow
    // window leaves, so the row sets none and the label wraps at the width it is given.
    for (QLabel* label : {title, subtitle}) {
      label->setWordWrap(true);
      label->setMinimumWidth(1);
    }
    subtitle->setStyleSheet(
        QStringLiteral("color: %1;").arg(CustomColors::onSurfaceVariant().name()));
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    // Mouse events pass by the labels and reach the row directly, so the whole row acts as one
    // button.
    for (QLabel* label : {icon, title, subtitle}) {
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }
};

QWidget* groupHeader(const CameraGroup& group) {
  auto* header = new QLabel(group.name);
  header->setObjectName(QStringLiteral("groupHeader"));
  header->setProperty("groupId", group.id);
  header->setWordWrap(true);
  QFont font = header->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  font.setWeight(QFont::Medium);
  header->setFont(font);
  header->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 4px 16px;")
                            .arg(surfaceContainerHighest.name(), CustomColors::onSurface().name()));
  return header;
}

// Like the header, handed over without a parent and adopted by the layout that takes it.
QWidget* separator() {
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("separator"));
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(surfaceContainerHighest.name()));
  return line;
}

// Clears `searching` however the refresh ends.
struct SearchingGuard {
  SearchingGuard() { AppStates::commonStateProvider().setSearching(true); }
  ~SearchingGuard() { AppStates::commonStateProvider().setSearching(false); }
  // A copy's destructor would clear the flag while the refresh is still running.
  SearchingGuard(const SearchingGuard&) = delete;
  SearchingGuard& operator=(const SearchingGuard&) = delete;
};

}  // namespace

// Builds the search bar and the three pages, shows the page that fits the current state, and then
// starts the first refresh if the user is logged in. The caller is held by reference and has to
// outlive this widget.
CloudDevicesContent::CloudDevicesContent(CloudCamApiCaller& caller, ChosenHandler onChosen,
                                         bool progressIndicatorEnabled, QWidget* parent)
    : QWidget(parent),
      caller_(caller),
      onChosen_(std::move(onChosen)),
      progressIndicatorEnabled_(progressIndicatorEnabled) {
  setObjectName(QStringLiteral("cloudDevicesContent"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The Local tab's search and count, over the project's cameras.
  searchBar_ = new QWidget(this);
  searchBar_->setObjectName(QStringLiteral("cloudSearchBar"));
  auto* bar = new QHBoxLayout(searchBar_);
  bar->setContentsMargins(16, 8, 16, 4);
  bar->setSpacing(8);
  searchField_ = new QLineEdit(searchBar_);
  searchField_->setObjectName(QStringLiteral("cloudSearchField"));
  searchField_->setPlaceholderText(tr("Search"));
  searchField_->setToolTip(tr("Name, model or serial number"));
  searchField_->setClearButtonEnabled(true);
  accessibility::nameSearchField(searchField_, tr("Search"), tr("Clear"));
  bar->addWidget(searchField_, 1);
  countLabel_ = new QLabel(searchBar_);
  countLabel_->setObjectName(QStringLiteral("cloudRowCount"));
  bar->addWidget(countLabel_);
  // The text must not change before list_ is created further down: rebuildList() hands its rows to
  // list_ without a check.
  connect(searchField_, &QLineEdit::textChanged, this, [this] { rebuildList(); });
  layout->addWidget(searchBar_);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);

  hint_ = new QLabel(tr("To show devices on the cloud, log in to Elvaro."));
  hint_->setObjectName(QStringLiteral("logInHint"));
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setWordWrap(true);
  hint_->setContentsMargins(24, 24, 24, 24);
  pages_->addWidget(hint_);

  progress_ = WizardDialog::progressColumn(tr("Prepering..."));
  progress_->setObjectName(QStringLiteral("preparingView"));
  pages_->addWidget(progress_);

  list_ = new QScrollArea;
  list_->setObjectName(QStringLiteral("cloudDeviceList"));
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  pages_->addWidget(list_);
  // Nothing has been read yet, so this draws an empty list with the count "0 of 0". No
  // empty-project message appears, because loaded_ is still false.
  rebuildList();

  connect(&AppStates::commonStateProvider(), &CommonState::changed, this,
          &CloudDevicesContent::updateFromState);
  // The signal reports later changes only; the first page has to be chosen by hand.
  updateFromState();

  // When logged out, nothing is read here. A later log-in reaches this widget through
  // updateFromState(), which switches the page but starts no refresh.
  if (AppStates::commonStateProvider().loggedIn()) {
    // After the first drawing.
    QTimer::singleShot(0, this,
                       [this] { startDetached(this, refresh(), snackBarOnFailure(this)); });
  }
}

// Merges the two lists in three passes: place each camera behind its header, sort each run of
// cameras, then add the separators. With groups G1 and G2 and cameras c (G1), b (G2) and a (G1),
// the first pass gives G1, a, c, G2, b, which the sort leaves as it is, and the last pass gives
// G1, a, separator, c, G2, b. A group without cameras keeps its header.
QList<CloudDevicesContent::Item> CloudDevicesContent::arrangedItems(
    const QList<CameraGroup>& groups, const QList<Camera>& cameras) {
  QList<Item> grouped;
  grouped.reserve(groups.size() + cameras.size());
  for (const CameraGroup& group : groups) {
    grouped.append(group);
  }
  // The search for the header runs through the whole list again for each camera, because every
  // insertion moves the items behind it.
  for (const Camera& camera : cameras) {
    // Directly after the first header of the camera's group; at the end without one.
    const auto header = std::find_if(grouped.begin(), grouped.end(), [&](const Item& item) {
      const auto* group = std::get_if<CameraGroup>(&item);
      return group && group->id == camera.cameraGroup;
    });
    if (header != grouped.end()) {
      grouped.insert(header + 1, camera);
    } else {
      grouped.append(camera);
    }
  }

  // Within each group, cameras by name as a person reads a list: without regard to case, and
  // numbers by their value ("Cam 2" before "Cam 10"); the service's order where names are equal.
  QCollator collator;
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // A run is a stretch of neighbouring cameras from start up to, not including, end. Headers bound
  // the runs, so sorting one never moves a camera past a header.
  for (qsizetype start = 0; start < grouped.size();) {
    qsizetype end = start;
    while (end < grouped.size() && std::holds_alternative<Camera>(grouped[end])) {
      ++end;
    }
    // std::get is sure to find a Camera here, since the loop above stopped at the first item that
    // is not one.
    std::stable_sort(
        grouped.begin() + start, grouped.begin() + end, [&](const Item& a, const Item& b) {
          return collator.compare(std::get<Camera>(a).name, std::get<Camera>(b).name) < 0;
        });
    // On a header the run is empty and end equals start: one step forward is needed, or the loop
    // would stay there for ever.
    start = end == start ? start + 1 : end;
  }

  QList<Item> separated;
  // At most one separator follows each item, so twice the size is enough room.
  separated.reserve(grouped.size() * 2);
  for (qsizetype i = 0; i < grouped.size(); ++i) {
    separated.append(grouped[i]);
    // Both neighbours must be cameras: no line is drawn next to a header or after the last item.
    if (i + 1 < grouped.size() && std::holds_alternative<Camera>(grouped[i]) &&
        std::holds_alternative<Camera>(grouped[i + 1])) {
      separated.append(SeparatorMarker{});
    }
  }
  return separated;
}

// The widget may be destroyed during either read. So whatever is needed after the first co_await
// is held in locals, and the widget is touched again only through self.
QCoro::Task<> CloudDevicesContent::refresh() {
  QPointer<CloudDevicesContent> self(this);
  // The client outlives this list; the reference stays good after the list is gone.
  CloudCamApiCaller& caller = caller_;
  // Lives in the coroutine's frame, so the flag is cleared at either exit, even when the widget
  // has gone in the meantime.
  const SearchingGuard searching;
  // Read once, so that cameras and groups come from the same project even if the user switches
  // projects between the two reads.
  const QString projectId = AppStates::commonStateProvider().currentProjectID();
  QList<Item> arranged;
  try {
    const QList<Camera> cameras = co_await caller.getCameras(projectId);
    const QList<CameraGroup> groups = co_await caller.getCameraGroups(projectId);
    // Reached only when both reads succeeded; a failure of the second also discards the cameras of
    // the first, and the list never mixes old and new data.
    arranged = arrangedItems(groups, cameras);
  } catch (const Exception& failure) {
    qCWarning(lc).noquote() << QStringLiteral("Reading the cloud devices failed: ") +
                                   failure.toString();
    co_return;
  }
  if (self) {
    self->setItems(std::move(arranged));
  }
}

// The single way into items_. loaded_ has to be set before the list is rebuilt, because
// emptyState() stays silent without it.
void CloudDevicesContent::setItems(QList<Item> items) {
  items_ = std::move(items);
  loaded_ = true;
  rebuildList();
}

// `cameras` counts the project's cameras and `shown` those left by the search. Zero and zero means
// an empty project, 12 and zero a search without a match; with any camera shown there is no panel.
// The panel has no parent until rebuildList() adds it to its layout.
QWidget* CloudDevicesContent::emptyState(qsizetype cameras, qsizetype shown) {
  if (!loaded_ || shown > 0) {
    return nullptr;
  }
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("cloudEmptyState"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(24, 32, 24, 24);
  layout->setSpacing(12);
  auto* title = new QLabel(
      cameras == 0 ? tr("No cameras in this project") : tr("No camera matches the search"), panel);
  title->setObjectName(QStringLiteral("cloudEmptyStateTitle"));
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  title->setFont(titleFont);
  auto* text = new QLabel(
      cameras == 0
          ? tr("The cameras registered for Elvaro in this project are listed here. Cameras are "
               "registered from the Local tab.")
          : tr("None of the %n cameras of the project matches the search.", nullptr, int(cameras)),
      panel);
  text->setObjectName(QStringLiteral("cloudEmptyStateText"));
  QPalette muted = text->palette();
  muted.setColor(QPalette::WindowText, CustomColors::onSurfaceVariant());
  text->setPalette(muted);
  for (QLabel* label : {title, text}) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
  }
  // Stays null for an empty project in chooser mode, where the panel has only its two texts.
  QPushButton* action = nullptr;
  if (cameras > 0) {
    action = new QPushButton(tr("Clear search"), panel);
    action->setObjectName(QStringLiteral("cloudClearSearchButton"));
    connect(action, &QPushButton::clicked, this, [this] {
      searchField_->clear();
      searchField_->setFocus(Qt::OtherFocusReason);
    });
  } else if (!onChosen_) {
    // The chooser of the registration wizard stays where it is.
    action = new QPushButton(tr("Show local cameras"), panel);
    action->setObjectName(QStringLiteral("showLocalCamerasButton"));
    connect(action, &QPushButton::clicked, this, &CloudDevicesContent::localTabWanted);
  }
  if (action) {
    action->setCursor(Qt::PointingHandCursor);
    layout->addWidget(action, 0, Qt::AlignHCenter);
  }
  return panel;
}

// Works on the arranged list and returns a new one, so items_ keeps every camera for the next
// search. The separators of the input are dropped and set anew between the cameras that remain.
// For G1, A, separator, B, G2, C and a search that only B and C match, the result is G1, B, G2, C.
QList<CloudDevicesContent::Item> CloudDevicesContent::matching(const QList<Item>& items,
                                                               const QString& search) {
  // Blanks around the text are ignored, so a search of spaces alone shows the whole list.
  const QString wanted = search.trimmed();
  if (wanted.isEmpty()) {
    return items;
  }
  const auto matches = [&](const Camera& camera) {
    return camera.name.contains(wanted, Qt::CaseInsensitive) ||
           camera.modelName.contains(wanted, Qt::CaseInsensitive) ||
           camera.serialNumber.contains(wanted, Qt::CaseInsensitive);
  };
  // The cameras that match, under their headers; a header whose cameras all fail goes too.
  QList<Item> kept;
  // The last header seen and not yet written. It is written just before its first matching camera
  // and then reset, so it appears once, or not at all when none matches.
  std::optional<CameraGroup> header;
  for (const Item& item : items) {
    if (const auto* group = std::get_if<CameraGroup>(&item)) {
      header = *group;
    } else if (const auto* camera = std::get_if<Camera>(&item); camera && matches(*camera)) {
      if (header) {
        kept.append(*header);
        header.reset();
      } else if (!kept.isEmpty() && std::holds_alternative<Camera>(kept.last())) {
        kept.append(SeparatorMarker{});
      }
      kept.append(*camera);
    }
  }
  return kept;
}

void CloudDevicesContent::rebuildList() {
  // Filters afresh from items_ at each call, so a shortened search text brings cameras back.
  const QList<Item> shown = matching(items_, searchField_ ? searchField_->text() : QString());
  // Headers and separators are not counted: G1, A, separator, B gives 2, and with only A matching
  // the label reads "1 of 2".
  const auto cameras = [](const QList<Item>& list) {
    return std::count_if(list.begin(), list.end(),
                         [](const Item& item) { return std::holds_alternative<Camera>(item); });
  };
  if (countLabel_) {
    countLabel_->setText(tr("%1 of %2").arg(cameras(shown)).arg(cameras(items_)));
  }
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("cloudDeviceRows"));
  auto* layout = new QVBoxLayout(rows);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const Item& item : shown) {
    if (const auto* group = std::get_if<CameraGroup>(&item)) {
      layout->addWidget(groupHeader(*group));
    } else if (const auto* camera = std::get_if<Camera>(&item)) {
      auto* row = new CameraRow(*camera, rows);
      // The lambda holds its own copy of the camera: `shown` ends with this function, while the
      // row can be clicked long after.
      connect(row, &QAbstractButton::clicked, this,
              [this, camera = *camera] { openInformation(camera); });
      layout->addWidget(row);
    } else {
      layout->addWidget(separator());
    }
  }
  // Under the group headers of a project without cameras, or in place of the rows a search hides.
  if (QWidget* empty = emptyState(cameras(items_), cameras(shown))) {
    layout->addWidget(empty);
  }
  // The scroll area stretches the container to its full height; the stretch takes the spare room,
  // so a few rows stay at the top.
  layout->addStretch(1);
  // The old rows go with the old container.
  list_->setWidget(rows);
}

// The order of the tests is the priority: logged out wins over searching, and searching counts
// only where the progress view is enabled. The search bar is hidden together with the list when
// the user is logged out, but stays during a refresh.
void CloudDevicesContent::updateFromState() {
  const CommonState& state = AppStates::commonStateProvider();
  searchBar_->setVisible(state.loggedIn());
  if (!state.loggedIn()) {
    pages_->setCurrentWidget(hint_);
  } else if (progressIndicatorEnabled_ && state.searching()) {
    pages_->setCurrentWidget(progress_);
  } else {
    pages_->setCurrentWidget(list_);
  }
}

// Passes on onChosen_ as it is. An empty handler makes the dialog plain information; a set one
// lets it offer the choice.
void CloudDevicesContent::openInformation(const Camera& camera) {
  (new CloudDeviceInformationDialog(camera, onChosen_))->open(this);
}
