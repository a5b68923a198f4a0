#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class HomePage;
class QWidget;
class CommonState;

// What a scene asserts about the window before its picture is taken: the widgets that make the
// scene what its name says, visible and enabled or disabled as named. Each failed assertion is
// one line of `failures`.
class SceneCheck {
 public:
  explicit SceneCheck(HomePage& page);

  HomePage& page() const { return page_; }
  bool wide() const;

  // The visible widget of the window (or of a popup of it) with this objectName; a failure when
  // there is none.
  QWidget* shown(const QString& objectName);
  // Visible and enabled, or visible and disabled.
  void enabled(const QString& objectName);
  void disabled(const QString& objectName);
  // No visible widget of the window has this objectName.
  void hidden(const QString& objectName);
  // The visible label or button shows exactly `text`.
  void text(const QString& objectName, const QString& text);
  // The one snack bar of the window shows `message`.
  void snackBar(const QString& message);
  void that(bool condition, const QString& what);

  QStringList failures;

 private:
  QWidget* find(const QString& objectName) const;
  HomePage& page_;
};

// The steps every dialog's frame draws, as a scene asserts them.
namespace steps {
// The progress column with its message.
void progress(SceneCheck& check);
// The finished column and an enabled "Finish".
void finished(SceneCheck& check);
// The error column with exactly `message`, the enabled closing button and, in investigation mode
// only, an enabled "Copy exception".
void error(SceneCheck& check, const QString& message,
           const QString& closeName = QStringLiteral("closeButton"));
// The explanation column and its forward button, enabled or not.
void explanation(SceneCheck& check, const QString& forwardName, bool forwardEnabled);
}  // namespace steps

// One picture of the gallery: a name and what to do on a fresh home page (with a fresh
// CommonState) before the picture is taken: choose a tab, set the state, open a dialog and take
// it to a step. `beforePage` runs before the page is made (what the page reads as it starts);
// `check` asserts the state the scene is named for.
struct GalleryScene {
  QString name;
  std::function<void(HomePage&)> setUp;
  std::function<void(SceneCheck&)> check;
  std::function<void()> beforePage = {};
};

QList<GalleryScene> galleryScenes();

// States of the home page that scenes start from.
namespace home_page_states {
// As it stands once its saved login has been looked for.
void started(HomePage& page);
// Started, with a discovery run in its first second at the usual pace (no address is bound:
// nothing is sent).
void searchJustStarted(HomePage& page);
}  // namespace home_page_states

// The gallery's own cloud service and camera, on loopback addresses, for the scenes that show
// work in progress or the answers of a peer.
namespace gallery_lab {

// Starts both (and points the program's cloud settings at the cloud); false, with the reason
// printed, when either does not come up. stop() ends them.
bool start();
void stop();

// The simulated cloud's settings; the program reads them from the environment.
QString cloudHost();
// A project whose camera list the simulated cloud never answers in time: a refresh of it stays
// "searching".
inline const char* slowProjectId = "prj-slow";
// The address of the simulated camera, a registered agent of the newest interface version: one of
// its own for each gallery run, so that galleries of several builds can run side by side.
QString cameraAddress();
// Saves a login in the (private) keychain: valid tokens of the simulated cloud's user, or an
// expired one whose renewal the simulated cloud holds back, so that the page stays starting.
void saveLogin(bool valid);
// Removes any saved login.
void forgetLogin();
// Runs the event loop until `condition` holds (at most a few seconds).
bool waitFor(const std::function<bool()>& condition);

}  // namespace gallery_lab
