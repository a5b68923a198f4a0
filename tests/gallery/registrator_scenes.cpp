// Every step of the registration wizard, its camera group choice and its chooser of the camera to
// replace. The wizard is taken straight to each step: it does not start, and asks no peer.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include "gallery/scenes.h"
#include "models/app_states.h"
#include "uis/cloud_devices_content.h"
#include "uis/device_registrator_dialog.h"
#include "uis/home_page.h"

// Declared ahead of its definition, which follows the unnamed namespace. It has to stay outside
// that namespace to be callable from other sources.
QList<GalleryScene> registratorScenes();

namespace {

using Step = DeviceRegistratorDialog::Step;

// Returns a reference to the shared application state, so what a scene sets through it also holds
// for the scenes that run later.
CommonState& state() {
  return AppStates::commonStateProvider();
}

// The camera being registered. Its last value differs from those of replaced() and of the cameras
// in the chooser, so it cannot be mistaken for the one to be replaced.
Device device() {
  return Device(QStringLiteral("192.168.10.23"), QStringLiteral("Stairs 階段"),
                QStringLiteral("IPC322LB-SF28-A"), QStringLiteral("UNV0023"));
}

// The ids tie the test data together: replaced() and the listed cameras refer to grp-1 and grp-2,
// while grp-3 has no camera. The long third name is there to make the layout cope with text wider
// than a line.
QList<CameraGroup> groups() {
  return {{QStringLiteral("grp-1"), QString::fromUtf8("Entrance 入口")},
          {QStringLiteral("grp-2"), QStringLiteral("Sales floor")},
          {QStringLiteral("grp-3"), QString::fromUtf8("A camera group with a rather long name that "
                                                      "does not fit on one line")}};
}

Camera replaced() {
  return {QStringLiteral("cam-7"), QString::fromUtf8("Old entrance 旧入口"),
          QStringLiteral("IPC3612LB-ADF28K"), QStringLiteral("UNV0007"), QStringLiteral("grp-1")};
}

QString translated(const char* text) {
  return QCoreApplication::translate("DeviceRegistratorDialog", text);
}

// Creates, opens and moves the wizard to a step, in that order. The group list is passed for every
// step, but a camera to replace only when withReplaced is true; otherwise the wizard gets nullopt,
// which means that none has been chosen.
DeviceRegistratorDialog* show(HomePage& page, Step step, bool withReplaced = false,
                              bool patienceOver = false) {
  // Error steps show "Copy exception" as in investigation mode.
  state().setInvestigationMode(true);
  // The last argument is true just for the choosing step; any other step, introducingWhenReplacing
  // included, gets false.
  auto* dialog = new DeviceRegistratorDialog(page.cloud(), device(), QStringLiteral("prj-gallery"),
                                             false, {}, step == Step::choosing);
  dialog->open(&page);
  dialog->showOffline(step, groups(),
                      withReplaced ? std::optional<Camera>(replaced()) : std::nullopt,
                      patienceOver);
  return dialog;
}

// Where the wizard may be left: Cancel in the wide box, the close icon in the full-screen form.
void leavable(SceneCheck& check) {
  // Exactly one exit is expected per layout. In the full-screen form Cancel must also be hidden,
  // so that two ways out do not stand side by side.
  if (check.wide()) {
    check.enabled(QStringLiteral("cancelButton"));
  } else {
    check.hidden(QStringLiteral("cancelButton"));
    check.enabled(QStringLiteral("closeIconButton"));
  }
}

// A step without buttons that cannot be left.
void working(SceneCheck& check) {
  // Here Next is hidden altogether, not merely inactive. In the wide box the hidden Cancel is the
  // whole claim; the close icon is checked in the full-screen form alone.
  steps::progress(check);
  check.hidden(QStringLiteral("nextButton"));
  check.hidden(QStringLiteral("cancelButton"));
  if (!check.wide()) {
    check.disabled(QStringLiteral("closeIconButton"));
  }
}

// The name is used at once, but step and message are needed when the scene runs, after this
// function has returned, so they are captured by value. The message is a bare pointer and must
// refer to a string literal or similarly long-lived text.
GalleryScene progressScene(const char* name, Step step, const char* message) {
  return {QStringLiteral("registrator_") + QLatin1String(name),
          [step](HomePage& page) { show(page, step); },
          [message](SceneCheck& check) {
            working(check);
            check.text(QStringLiteral("progressText"), translated(message));
          }};
}

// Errors are steps of their own in this wizard, so the step alone selects the message and no error
// code is passed.
GalleryScene errorScene(const char* name, Step step, const char* message) {
  return {QStringLiteral("registrator_") + QLatin1String(name),
          [step](HomePage& page) { show(page, step); },
          [message](SceneCheck& check) {
            steps::error(check, translated(message));
          }};
}

void introducing(SceneCheck& check, bool named) {
  check.shown(QStringLiteral("introductionText"));
  check.text(QStringLiteral("cameraGroupHeading"), translated("Choose a camera group"));
  check.enabled(QStringLiteral("cameraGroupButton"));
  check.shown(QStringLiteral("selectedGroupName"));
  check.text(QStringLiteral("cameraNameHeading"), translated("Enter the camera name"));
  check.text(QStringLiteral("cameraNameLabel"), translated("Camera name"));
  check.enabled(QStringLiteral("cameraNameField"));
  check.shown(QStringLiteral("readyText"));
  // The name decides whether the user may go on: with the field untouched Next is inactive, and
  // with a text in it active. The group needs no action, since selectedGroupName is expected in
  // both cases.
  named ? check.enabled(QStringLiteral("nextButton"))
        : check.disabled(QStringLiteral("nextButton"));
  leavable(check);
}

void choosing(SceneCheck& check, bool chosen) {
  check.shown(QStringLiteral("choosingText"));
  // Active whether or not a camera has been chosen, so a choice can still be changed. Next, in
  // contrast, depends on the choice.
  check.enabled(QStringLiteral("chooseReplacedButton"));
  chosen ? check.enabled(QStringLiteral("nextButton"))
         : check.disabled(QStringLiteral("nextButton"));
  leavable(check);
}

// The name is decoded as UTF-8 because it may hold Japanese. Read as Latin-1, the three characters
// 旧入口 would turn into nine wrong ones, one per byte. The other values are plain ASCII, where
// Latin-1 gives the same result.
Camera listed(const char* id, const char* name, const char* serial, const char* group) {
  return {QLatin1String(id), QString::fromUtf8(name), QStringLiteral("IPC322LB-SF28-A"),
          QLatin1String(serial), QLatin1String(group)};
}

}  // namespace

QList<GalleryScene> registratorScenes() {
  QList<GalleryScene> scenes;
  scenes.append(progressScene("prepering", Step::prepering, "Prepering..."));
  scenes.append(
      progressScene("entering_password", Step::enteringPassword, "Waiting for admin password..."));
  scenes.append({QStringLiteral("registrator_introducing"),
                 [](HomePage& page) { show(page, Step::introducing); },
                 [](SceneCheck& check) {
                   introducing(check, false);
                 }});
  scenes.append({QStringLiteral("registrator_introducing_named"),
                 [](HomePage& page) {
                   auto* dialog = show(page, Step::introducing);
                   // A missing field is tolerated here on purpose of reporting: the check that
                   // follows then fails on cameraNameField, whereas a null pointer would end the
                   // whole run.
                   if (auto* field =
                           dialog->findChild<QLineEdit*>(QStringLiteral("cameraNameField"))) {
                     field->setText(QString::fromUtf8("Stairs, 2nd floor 2階階段"));
                   }
                 },
                 [](SceneCheck& check) {
                   introducing(check, true);
                 }});
  scenes.append(
      {QStringLiteral("registrator_group_chooser"),
       [](HomePage& page) {
         auto* dialog = show(page, Step::introducing);
         if (auto* button =
                 dialog->findChild<QAbstractButton*>(QStringLiteral("cameraGroupButton"))) {
           // The chooser is opened through its button, so the scene also covers the connection
           // between the two. QAbstractButton::click() does nothing on a disabled button, in which
           // case the check finds no chooser.
           button->click();
         }
       },
       [](SceneCheck& check) {
         // The lookups below start from the chooser and not from the page, because names such as
         // wizardTitle are not unique to it. With no chooser there is nothing left to search, and
         // shown() has already dealt with its absence.
         QWidget* chooser = check.shown(QStringLiteral("cameraGroupChooserDialog"));
         if (!chooser) {
           return;
         }
         auto* title = chooser->findChild<QLabel*>(QStringLiteral("wizardTitle"));
         check.that(title && title->text() == translated("Choose a camera group"),
                    QStringLiteral("the group choice has no title of its own"));
         // Three groups take a short box, not one three quarters empty.
         auto* box = chooser->findChild<QWidget*>(QStringLiteral("wizardContent"));
         const auto rows = chooser->findChildren<QWidget*>(QStringLiteral("cameraGroupRow"));
         if (box && !rows.isEmpty()) {
           // Finds the lower edge of the last row in the coordinates of the box, which must be an
           // ancestor of the row for mapTo(). The last row found has to be the lowest one, so rows
           // must be created from top to bottom.
           const int rowsBottom = rows.last()->mapTo(box, QPoint(0, rows.last()->height())).y();
           // Allows less than one row height below the last row. With rows 50 high and the last
           // one starting at 200, its lower edge is at 250 and the box must be lower than 300.
           check.that(box->height() < rowsBottom + rows.last()->height(),
                      QStringLiteral("the group choice is mostly empty"));
         }
         check.enabled(QStringLiteral("cameraGroupRow"));
         check.enabled(QStringLiteral("cameraGroupRadio"));
       }});
  scenes.append({QStringLiteral("registrator_introducing_when_replacing"),
                 [](HomePage& page) { show(page, Step::introducingWhenReplacing); },
                 [](SceneCheck& check) {
                   steps::explanation(check, QStringLiteral("nextButton"), true);
                   leavable(check);
                 }});
  scenes.append({QStringLiteral("registrator_choosing"),
                 [](HomePage& page) { show(page, Step::choosing); },
                 [](SceneCheck& check) {
                   choosing(check, false);
                 }});
  scenes.append({QStringLiteral("registrator_choosing_chosen"),
                 [](HomePage& page) { show(page, Step::choosing, true); },
                 [](SceneCheck& check) {
                   // The same step as in the scene before, but show() was given replaced(), so
                   // Next must now be active.
                   choosing(check, true);
                 }});
  // The chooser over the whole window with the project's cameras. It is opened logged out, so
  // that it loads nothing by itself (a refresh would race the scene's items and share
  // `searching` with the Local tab's first run), filled directly, and then marked logged in.
  scenes.append(
      {QStringLiteral("registrator_device_chooser"),
       [](HomePage& page) {
         // Lets a search that is already running end before the wizard opens, so that it cannot
         // change the flag while the scene is being set up.
         gallery_lab::waitFor([] { return !state().searching(); });
         auto* dialog = show(page, Step::choosing);
         if (auto* button =
                 dialog->findChild<QAbstractButton*>(QStringLiteral("chooseReplacedButton"))) {
           button->click();
         }
         // Searched from the page, as the chooser need not be a child of the wizard. click() runs
         // directly connected slots before it returns, so the chooser can be looked up straight
         // away.
         auto* chooser = page.findChild<QWidget*>(QStringLiteral("cloudDeviceChooserDialog"));
         if (auto* list = chooser ? chooser->findChild<CloudDevicesContent*>() : nullptr) {
           const QList<Camera> cameras = {
               listed("cam-1", "Front door", "UNV0001", "grp-1"),
               listed("cam-2", "Old entrance 旧入口", "UNV0007", "grp-1"),
               listed("cam-3", "Register 1", "UNV0003", "grp-2")};
           // The groups are passed along with the cameras, two of which belong to grp-1 and one to
           // grp-2.
           list->setItems(CloudDevicesContent::arrangedItems(groups(), cameras));
         }
         // Must stay last: set before the click, it would let the chooser load its own list over
         // the items above. The flag is part of the shared state and is not reset here, and the
         // scene counts on being logged out when it starts.
         state().setLoggedIn(true);
       },
       [](SceneCheck& check) {
         QWidget* chooser = check.shown(QStringLiteral("cloudDeviceChooserDialog"));
         auto* title =
             chooser ? chooser->findChild<QLabel*>(QStringLiteral("wizardTitle")) : nullptr;
         check.that(title && title->text() == translated("Choose a device to replace"),
                    QStringLiteral("the chooser's title is not its own"));
         // The geometry is relative to the chooser's parent and the rectangle of the page starts
         // at 0,0. They are equal only if the chooser begins at its parent's corner and has the
         // full size of the page.
         check.that(chooser && chooser->geometry() == check.page().rect(),
                    QStringLiteral("the chooser does not cover the window"));
         check.enabled(QStringLiteral("cameraRow"));
         check.enabled(QStringLiteral("closeIconButton"));
       }});
  scenes.append(
      progressScene("receiving", Step::receiving, "Receiving information from Elvaro..."));
  scenes.append(
      progressScene("sending", Step::sending, "Sending information to network camera..."));
  scenes.append(progressScene("checking", Step::checking, "Checking network camera registration."));
  // An agent silent for long: the way out.
  scenes.append({QStringLiteral("registrator_sending_waited_long"),
                 [](HomePage& page) { show(page, Step::sending, false, true); },
                 [](SceneCheck& check) {
                   // Uses leavable() in place of working(): the step and its progress are the same
                   // as in the sending scene, but patienceOver is true, so the exit has to be
                   // open.
                   steps::progress(check);
                   leavable(check);
                 }});
  scenes.append({QStringLiteral("registrator_finished"),
                 [](HomePage& page) { show(page, Step::finished); },
                 [](SceneCheck& check) {
                   steps::finished(check);
                   check.text(QStringLiteral("finishedText"),
                              translated("Network camera registration is succeded!"));
                 }});
  // Sent to a camera whose serial number is unknown: no success claimed.
  scenes.append({QStringLiteral("registrator_unconfirmed"),
                 [](HomePage& page) { show(page, Step::unconfirmed); },
                 [](SceneCheck& check) {
                   steps::explanation(check, QStringLiteral("finishButton"), true);
                   // The adjacent literals join into one lookup key. The space at the end of each
                   // piece is part of it; losing one would make the lookup miss the translation.
                   check.text(QStringLiteral("stepText"),
                              translated("The registration request was sent to the network "
                                         "camera, but it could not be confirmed: the serial "
                                         "number of the network camera is unknown. Check in the "
                                         "Cloud tab whether the camera has been registered."));
                   // The success icon of the finished step must not appear, or the page would
                   // contradict its own text.
                   check.hidden(QStringLiteral("finishedIcon"));
                 }});
  scenes.append(
      errorScene("error", Step::showingError,
                 "Registration error occured. Check network connection of the network camera."));
  // This error and the next have steps of their own because the remedy differs: deleting the
  // registered camera here, creating a group there. The general one above points to the network
  // connection.
  scenes.append(errorScene("error_check", Step::showingErrorCheck,
                           "The camera is already registered in the group. If you want to "
                           "register again, please delete the registered camera."));
  scenes.append(errorScene("error_no_camera_group", Step::showingErrorNoCameraGroup,
                           "There is no camera group to register. Please create a camera group in "
                           "the web app and try again."));
  return scenes;
}
