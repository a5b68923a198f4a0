// The Local tab's list, filled offline: empty, searching, with registration marks, in pro mode.
// (Discovery itself is never run here: it broadcasts.)
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeView>

#include "gallery/scenes.h"
#include "models/address_ranges.h"
#include "models/app_states.h"
#include "models/delays.h"
#include "support/scripted_file_dialogs.h"
#include "uis/address_ranges_dialog.h"
#include "uis/batch_backup_dialog.h"
#include "uis/home_page.h"
#include "uis/local_devices_content.h"

namespace {

QList<Device> sampleDevices() {
  return {
      Device(QStringLiteral("192.168.0.10"), QStringLiteral("Stairs"), QStringLiteral("IPC322"),
             QStringLiteral("UNV0010")),
      Device(QStringLiteral("192.168.0.9"), QStringLiteral("Lobby"), QStringLiteral("IPC322"),
             QStringLiteral("UNV0009")),
      Device(QStringLiteral("10.0.0.20"), QStringLiteral("Gate"), QStringLiteral("FD9360"),
             QStringLiteral("VVT0020"), QStringLiteral("Vivotek")),
      Device(QStringLiteral("10.0.0.1"), QStringLiteral("Front door"), QStringLiteral("IPC2124"),
             QStringLiteral("UNV0001")),
  };
}

// Only the serial UNV0001 is also among sampleDevices(), so one of the four rows counts as
// registered. The second camera has no local counterpart and adds no row.
QList<Camera> projectCameras() {
  return {
      Camera{QStringLiteral("cam-0001"), QStringLiteral("Front door"), QStringLiteral("IPC2124"),
             QStringLiteral("UNV0001"), QStringLiteral("grp-1")},
      Camera{QStringLiteral("cam-0002"), QStringLiteral("Register 1"), QStringLiteral("IPC322"),
             QStringLiteral("UNV0003"), QStringLiteral("grp-2")},
  };
}

// Fills the page's Local tab without discovery or cloud requests.
void showRows(HomePage& page, QList<Device> devices, std::optional<QList<Camera>> cameras) {
  // The tab has to be selected before tabContent() is asked for the list. If the content is
  // something else, nothing is filled here and rows() reports it. Scenes that are logged out pass
  // no camera list at all, not an empty one.
  if (page.selectedTab() != HomePage::localTab) {
    page.selectTab(HomePage::localTab);
  }
  if (auto* list = qobject_cast<LocalDevicesContent*>(page.tabContent())) {
    list->showOffline(std::move(devices), std::move(cameras));
  }
}

// Types a search and picks a registration choice as the user does in the search bar.
void search(HomePage& page, const QString& text, LocalDeviceFilter::Registration registration) {
  // A field that is not found is passed over silently; the scene's check then fails on the rows or
  // the count.
  if (auto* field = page.findChild<QLineEdit*>(QStringLiteral("searchField"))) {
    field->setText(text);
  }
  if (auto* choice = page.findChild<QComboBox*>(QStringLiteral("registrationChoice"))) {
    // The enum's value is used as the index, so the entries of the box must stand in the order of
    // LocalDeviceFilter::Registration.
    choice->setCurrentIndex(int(registration));
  }
}

// The state is shared by the whole process. The gallery resets it before each scene, so a scene
// sets only what differs from a fresh start.
CommonState& state() {
  return AppStates::commonStateProvider();
}

using home_page_states::started;

// Looks the text up in the context of the list's own class, so that one expectation serves both
// languages. The literal must equal the source text letter for letter: an unknown one comes back
// untranslated and would fail only in Japanese.
QString translated(const char* text) {
  return QCoreApplication::translate("LocalDevicesContent", text);
}

// The view of the form: a table in a wide window, rows in a narrow one.
QString viewName(const SceneCheck& check) {
  return check.wide() ? QStringLiteral("localDevicesTable") : QStringLiteral("localDevicesList");
}

// Where no row shows: the empty state with its title, in place of the view.
void emptyState(SceneCheck& check, const char* title) {
  check.text(QStringLiteral("emptyStateTitle"), translated(title));
  check.shown(QStringLiteral("emptyStateText"));
  // Both views are checked whatever the width, so the one that belongs to the other form may not
  // show either.
  check.hidden(QStringLiteral("localDevicesTable"));
  check.hidden(QStringLiteral("localDevicesList"));
}

// The rows as the list shows them: the count, and whether every subtitle names the vendor (and
// the table has its column).
void rows(SceneCheck& check, int count, bool vendor, LocalDevicesContent::Mark mark) {
  // May be null, which is reported only further down, after the checks that look for widgets by
  // name. With a count of 0 only the number of rows in the model is compared: `vendor` and `mark`
  // then have no effect, and the scene calls emptyState() for the rest.
  auto* list = qobject_cast<LocalDevicesContent*>(check.page().tabContent());
  if (count > 0) {
    check.shown(viewName(check));
    check.hidden(QStringLiteral("emptyState"));
  }
  // Null in a narrow window, where there are no columns to check, and for an empty list, where the
  // table is hidden.
  if (auto* table = check.wide() && count > 0
                        ? qobject_cast<QTreeView*>(check.shown(QStringLiteral("localDevicesTable")))
                        : nullptr) {
    // Passes when hidden and wanted differ: with `vendor` true the column must not be hidden, with
    // `vendor` false it must be.
    check.that(table->isColumnHidden(LocalDevicesContent::vendorColumn) != vendor,
               QStringLiteral("the table %1 the vendor's column").arg(vendor ? "lacks" : "shows"));
  }
  if (!list) {
    check.that(false, QStringLiteral("the Local tab is not shown"));
    return;
  }
  // The marks and subtitles are read from the model and not from a view, so the same checks hold
  // in both widths.
  QAbstractItemModel* model = list->rows();
  check.that(model->rowCount() == count,
             QStringLiteral("%1 rows instead of %2").arg(model->rowCount()).arg(count));
  const QString vendorLabel = QCoreApplication::translate("LocalDevicesContent", "Vendor");
  // Runs over the rows that are there and not over `count`, so a wrong number of rows is one
  // failure and never an index out of range.
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    const QString subtitle = index.data(LocalDevicesContent::subtitleRole).toString();
    check.that(subtitle.contains(vendorLabel) == vendor,
               QStringLiteral("row %1 %2 the vendor").arg(row).arg(vendor ? "lacks" : "shows"));
    const auto shownMark =
        static_cast<LocalDevicesContent::Mark>(index.data(LocalDevicesContent::markRole).toInt());
    // Registered cameras of the project are marked so; the mark given is that of the others.
    const bool registered = index.data(Qt::DisplayRole).toString() == QStringLiteral("10.0.0.1");
    check.that(shownMark == (registered && mark == LocalDevicesContent::Mark::unregistered
                                 ? LocalDevicesContent::Mark::registered
                                 : mark),
               QStringLiteral("row %1 has the wrong mark").arg(row));
  }
}

// The batch backup over the Local tab, for these cameras.
BatchBackupDialog* openBatchBackup(HomePage& page, QList<Device> devices) {
  // The list gets a copy and the dialog the original, so this call has to stay ahead of the move
  // below.
  showRows(page, devices, std::nullopt);
  auto* dialog = new BatchBackupDialog(std::move(devices));
  dialog->open(&page);
  return dialog;
}

void clickIn(QWidget* root, const char* objectName) {
  // Clicking a disabled button does nothing, and a missing one is passed over. In both cases the
  // dialog stays at its step, which the scene's check then reports.
  if (auto* button = root->findChild<QAbstractButton*>(QLatin1String(objectName))) {
    button->click();
  }
}

// The gallery's camera (registered, with its file) and two addresses where no agent listens.
QList<Device> backupDevices() {
  // The address is asked for on each call and is the one the lab's camera was started with in this
  // process.
  return {Device(gallery_lab::cameraAddress(), QStringLiteral("Entrance"), QStringLiteral("IPC322"),
                 QStringLiteral("UNV0002")),
          Device(QStringLiteral("127.0.0.2"), QStringLiteral("Stairs"), QStringLiteral("IPC322"),
                 QStringLiteral("UNV0010")),
          Device(QStringLiteral("127.0.0.3"), QStringLiteral("Lobby"), QStringLiteral("IPC322"),
                 QStringLiteral("UNV0009"))};
}

// The batch backup over these cameras into `folder`, chosen with its button as a person does;
// returns once the backup has come to `step`.
void backUpInto(HomePage& page, const QString& folder, QList<Device> devices, const char* step) {
  // The answer has to be in place before the click, which is what asks for the folder.
  ScriptedFileDialogs::install({folder});
  BatchBackupDialog* dialog = openBatchBackup(page, std::move(devices));
  clickIn(dialog, "chooseFolderButton");
  // A wait that runs out is not reported here: the scene's check compares the step again and names
  // the one the dialog is stuck at.
  gallery_lab::waitFor([&] { return dialog->stepName() == QLatin1String(step); });
}

BatchBackupDialog* batchBackup(SceneCheck& check, const char* step) {
  // Records a failure if the dialog is missing or at another step, and returns it either way. The
  // result can therefore be null or at the wrong step, and callers test it before use.
  auto* dialog = check.page().findChild<BatchBackupDialog*>();
  check.that(dialog && dialog->stepName() == QLatin1String(step),
             QStringLiteral("the batch backup is not at ") + QLatin1String(step) +
                 QStringLiteral(" but at ") + (dialog ? dialog->stepName() : QString()));
  return dialog;
}

QList<GalleryScene> batchBackupScenes() {
  return {
      {QStringLiteral("batch_backup_introducing"),
       [](HomePage& page) { openBatchBackup(page, sampleDevices()); },
       [](SceneCheck& check) {
         batchBackup(check, "_Step.introducing");
         check.enabled(QStringLiteral("chooseFolderButton"));
       }},
      {QStringLiteral("batch_backup_confirming_replace"),
       [](HomePage& page) {
         // Static, so that the folder outlives this function: the dialog still stands over it when
         // the check runs and the picture is taken. Later renders use the same folder and write
         // the file again.
         static QTemporaryDir folder;
         // Named after the serial of the Lobby camera, so exactly one of the four backups meets an
         // existing file.
         QFile existing(QDir(folder.path()).filePath(QStringLiteral("UNV0009.ini")));
         if (existing.open(QIODevice::WriteOnly)) {
           existing.write("older backup");
         }
         existing.close();
         backUpInto(page, folder.path(), sampleDevices(), "_Step.confirmingReplace");
       },
       [](SceneCheck& check) {
         BatchBackupDialog* dialog = batchBackup(check, "_Step.confirmingReplace");
         // The whole list is compared, so a second file offered for replacement would fail as
         // well.
         check.that(dialog && dialog->replaced() == QStringList{QStringLiteral("UNV0009.ini")},
                    QStringLiteral("the file to replace is not named"));
         check.enabled(QStringLiteral("replaceButton"));
       }},
      {QStringLiteral("batch_backup_backing_up"),
       [](HomePage& page) { openBatchBackup(page, sampleDevices())->showOffline(); },
       [](SceneCheck& check) {
         batchBackup(check, "_Step.backingUp");
         check.enabled(QStringLiteral("cancelButton"));
       }},
      // A real run: the gallery's camera backed up, two addresses where no agent listens listed
      // with their reason.
      {QStringLiteral("batch_backup_finished"),
       [](HomePage& page) {
         // A fresh folder for each render: the file of the last one would ask to be replaced.
         static std::unique_ptr<QTemporaryDir> folder;
         // The assignment deletes the folder of the previous render, whose page is already gone by
         // then. The new one lasts until the next render or the end of the process.
         folder = std::make_unique<QTemporaryDir>();
         backUpInto(page, folder->path(), backupDevices(), "_Step.finished");
       },
       [](SceneCheck& check) {
         BatchBackupDialog* dialog = batchBackup(check, "_Step.finished");
         using Kind = BatchBackup::Outcome::Kind;
         check.that(dialog && dialog->backup() && dialog->backup()->count(Kind::saved) == 1 &&
                        dialog->backup()->count(Kind::failed) == 2,
                    QStringLiteral("not one file backed up and two failures"));
         check.shown(QStringLiteral("failureList"));
         check.enabled(QStringLiteral("finishButton"));
       }},
  };
}

// The address ranges dialog over the Local tab, with these ranges kept and `typed` entered.
void openAddressRanges(HomePage& page, const QStringList& kept, const QString& typed) {
  // Saved before the dialog is created, and in both scenes, also when the list is empty, so that
  // neither shows ranges left by the other.
  saveAddressRanges(kept);
  showRows(page, sampleDevices(), std::nullopt);
  auto* dialog = new AddressRangesDialog;
  dialog->open(&page);
  // Without a typed range the button is not pressed, so the empty scene shows no refusal.
  if (!typed.isEmpty()) {
    if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("rangeField"))) {
      field->setText(typed);
    }
    clickIn(dialog, "addRangeButton");
  }
}

QList<GalleryScene> addressRangeScenes() {
  return {
      {QStringLiteral("address_ranges_empty"),
       [](HomePage& page) { openAddressRanges(page, {}, {}); },
       [](SceneCheck& check) {
         check.shown(QStringLiteral("noRangesText"));
         check.shown(QStringLiteral("rangeField"));
         check.enabled(QStringLiteral("addRangeButton"));
       }},
      // Two ranges kept, and a third refused with its reason.
      {QStringLiteral("address_ranges_refused"),
       [](HomePage& page) {
         // The kept ranges span 256 and 191 addresses. The typed one spans 65536 and overlaps
         // neither of them.
         openAddressRanges(page,
                           {QStringLiteral("10.0.1.0/24"), QStringLiteral("10.2.0.10-10.2.0.200")},
                           QStringLiteral("10.3.0.0/16"));
       },
       [](SceneCheck& check) {
         auto* dialog = check.page().findChild<AddressRangesDialog*>();
         // Still two ranges means the third was not taken in. The reason must be there, but its
         // wording is left open, so the check holds in either language.
         check.that(dialog && dialog->ranges().size() == 2 && !dialog->errorText().isEmpty(),
                    QStringLiteral("not two ranges and a refusal"));
         check.shown(QStringLiteral("rangeError"));
         check.shown(QStringLiteral("removeRangeButton"));
       }},
  };
}

}  // namespace

// For each scene the gallery resets the state, builds a page, runs the first function once and
// then the second. While problems remain, the second is repeated every 100 ms or so for up to
// three seconds, each time with a new SceneCheck, so a check must only look and never click or
// change anything. The scene's name becomes the name of its picture and must be unique, or a later
// scene overwrites an earlier one.
QList<GalleryScene> localScenes() {
  using Mark = LocalDevicesContent::Mark;
  QList<GalleryScene> scenes = {
      // A run that found no camera: what to do next, with the app bar's and the menu's actions.
      {QStringLiteral("local_list_empty"), [](HomePage& page) { showRows(page, {}, std::nullopt); },
       [](SceneCheck& check) {
         rows(check, 0, false, Mark::notLogin);
         emptyState(check, "No cameras found");
         check.enabled(QStringLiteral("emptyAddCameraButton"));
         check.enabled(QStringLiteral("emptyAddressRangesButton"));
         // No search is active, so there is nothing to clear. The scene where a search finds
         // nothing expects the reverse: this button shown and the one for adding a camera hidden.
         check.hidden(QStringLiteral("clearSearchButton"));
       }},
      // The first run, before any camera has answered.
      {QStringLiteral("local_list_looking"),
       [](HomePage& page) { home_page_states::searchJustStarted(page); },
       [](SceneCheck& check) {
         emptyState(check, "Looking for cameras…");
         check.hidden(QStringLiteral("emptyAddCameraButton"));
         check.shown(QStringLiteral("progressStrip"));
       }},
      // The table sorted by a column, descending, with two rows selected; the narrow rows keep
      // the order.
      {QStringLiteral("local_table_sorted"),
       [](HomePage& page) {
         // Pro mode brings the vendor, and the login together with the project's cameras brings
         // the marks and the two project columns checked below.
         state().setProMode(true);
         state().setCurrentProjectID(QStringLiteral("prj-shibuya"));
         state().setLoggedIn(true);
         showRows(page, sampleDevices(), projectCameras());
         auto* list = qobject_cast<LocalDevicesContent*>(page.tabContent());
         // findChild also finds a hidden widget, so the table is sorted in a narrow window too,
         // where the rows are expected in the same order.
         if (auto* table = list ? list->findChild<QTreeView*>(QStringLiteral("localDevicesTable"))
                                : nullptr) {
           table->header()->setSortIndicator(LocalDevicesContent::nameColumn, Qt::DescendingOrder);
         }
         if (list) {
           // Selected after the sorting, so these are the first and third rows of the sorted list.
           // Select without a clearing flag adds the second row to the first, and Rows extends
           // each selection over all columns.
           for (int row : {0, 2}) {
             list->view()->selectionModel()->select(
                 list->rows()->index(row, 0),
                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
           }
         }
       },
       [](SceneCheck& check) {
         rows(check, 4, true, Mark::unregistered);
         auto* list = qobject_cast<LocalDevicesContent*>(check.page().tabContent());
         QStringList names;
         for (const Device& device : list ? list->listedDevices() : QList<Device>()) {
           names.append(device.name);
         }
         // Compared in both widths, since listedDevices() is asked and not the table.
         check.that(names == QStringList({"Stairs", "Lobby", "Gate", "Front door"}),
                    QStringLiteral("not by name, descending: ") + names.join(u','));
         check.that(list && list->selectedDevices().size() == 2,
                    QStringLiteral("not two rows selected"));
         check.shown(QStringLiteral("selectionCount"));
         if (check.wide()) {
           auto* table = qobject_cast<QTreeView*>(check.shown(QStringLiteral("localDevicesTable")));
           check.that(table && !table->isColumnHidden(LocalDevicesContent::cloudNameColumn) &&
                          !table->isColumnHidden(LocalDevicesContent::groupColumn),
                      QStringLiteral("the project's columns are hidden"));
         }
       }},
      {QStringLiteral("local_list_searching"),
       [](HomePage& page) {
         // Takes two devices from position 1, the Lobby and Gate cameras, as if the others had not
         // answered yet.
         showRows(page, sampleDevices().mid(1, 2), std::nullopt);
         state().setSearching(true);
       },
       [](SceneCheck& check) {
         rows(check, 2, false, Mark::notLogin);
         check.shown(QStringLiteral("progressStrip"));
         check.disabled(QStringLiteral("addButton"));
       }},
      {QStringLiteral("local_list_not_logged_in"),
       [](HomePage& page) { showRows(page, sampleDevices(), std::nullopt); },
       [](SceneCheck& check) {
         rows(check, 4, false, Mark::notLogin);
         check.hidden(QStringLiteral("progressStrip"));
       }},
      {QStringLiteral("local_list_registered"),
       [](HomePage& page) {
         state().setCurrentProjectID(QStringLiteral("prj-shibuya"));
         state().setLoggedIn(true);
         showRows(page, sampleDevices(), projectCameras());
       },
       [](SceneCheck& check) {
         // Stands for three unregistered rows and one registered: rows() itself makes the
         // exception for 10.0.0.1.
         rows(check, 4, false, Mark::unregistered);
       }},
      // Pro mode, logged out: every row names its vendor.
      {QStringLiteral("home_local_pro_mode"),
       [](HomePage& page) {
         state().setProMode(true);
         showRows(page, sampleDevices(), std::nullopt);
       },
       [](SceneCheck& check) {
         rows(check, 4, true, Mark::notLogin);
       }},
      // A search and the registration choice narrow the list; the count tells how far.
      {QStringLiteral("local_list_filtered"),
       [](HomePage& page) {
         state().setCurrentProjectID(QStringLiteral("prj-shibuya"));
         state().setLoggedIn(true);
         showRows(page, sampleDevices(), projectCameras());
         // "ipc" leaves three of the four, as the Gate camera is an FD9360. Leaving out registered
         // cameras then drops the front door, so Stairs and Lobby remain and the count reads 2 of
         // 4.
         search(page, QStringLiteral("ipc"), LocalDeviceFilter::Registration::notRegistered);
       },
       [](SceneCheck& check) {
         rows(check, 2, false, Mark::unregistered);
         check.enabled(QStringLiteral("registrationChoice"));
         // The pattern is translated first and the numbers are put in afterwards; a text that
         // already held them would not be found among the translations.
         check.text(QStringLiteral("rowCount"),
                    QCoreApplication::translate("LocalDevicesContent", "%1 of %2").arg(2).arg(4));
       }},
      // Logged out the registration choice waits; a search that finds nothing leaves the list
      // empty with its count.
      {QStringLiteral("local_list_search_finds_nothing"),
       [](HomePage& page) {
         showRows(page, sampleDevices(), std::nullopt);
         search(page, QStringLiteral("no such camera"), LocalDeviceFilter::Registration::all);
       },
       [](SceneCheck& check) {
         rows(check, 0, false, Mark::notLogin);
         emptyState(check, "No camera matches the search");
         check.enabled(QStringLiteral("clearSearchButton"));
         check.hidden(QStringLiteral("emptyAddCameraButton"));
         check.disabled(QStringLiteral("registrationChoice"));
         // The second number is that of all devices and not of the matches, so it stays 4 when
         // nothing is found.
         check.text(QStringLiteral("rowCount"),
                    QCoreApplication::translate("LocalDevicesContent", "%1 of %2").arg(0).arg(4));
       }},
      {QStringLiteral("local_menu"),
       [](HomePage& page) {
         showRows(page, sampleDevices(), std::nullopt);
         if (auto* button = page.findChild<QAbstractButton*>(QStringLiteral("localMenuButton"))) {
           // The menu has to open without blocking, or this function would not return and the
           // scene would never be checked. As a window of its own it is missing from the picture
           // of the page, and the gallery paints it in separately.
           button->click();
         }
       },
       [](SceneCheck& check) {
         check.shown(QStringLiteral("localMenu"));
         QMenu* menu = check.page().localMenu();
         // An action is not a widget, so SceneCheck::enabled() cannot find it; it is looked up in
         // the menu and tested by hand.
         QAction* exportAction =
             menu ? menu->findChild<QAction*>(QStringLiteral("exportListAction")) : nullptr;
         check.that(exportAction && exportAction->isEnabled(),
                    QStringLiteral("the export entry is missing or disabled"));
       }},
      {QStringLiteral("local_list_pro_mode"),
       [](HomePage& page) {
         state().setProMode(true);
         state().setCurrentProjectID(QStringLiteral("prj-shibuya"));
         state().setLoggedIn(true);
         showRows(page, sampleDevices(), projectCameras());
       },
       [](SceneCheck& check) {
         rows(check, 4, true, Mark::unregistered);
       }},
  };
  // The scenes are rendered in this order, the plain list first and the two dialogs after it.
  return scenes + batchBackupScenes() + addressRangeScenes();
}
