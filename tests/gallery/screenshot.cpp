// Saves a rectangle of the X screen as PNG: elvaro-screenshot <file> <x> <y> <width> <height>.
// The run script uses it to photograph the real program under a virtual X server.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char* argv[]) {
  QGuiApplication application(argc, argv);
  if (argc != 6) {
    return 2;
  }
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, atoi(argv[2]), atoi(argv[3]),
                                                                    atoi(argv[4]), atoi(argv[5]));
  return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
