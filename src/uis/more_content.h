#pragma once

#include <QWidget>

class QVBoxLayout;

// The More tab: the conversion of registration files (pro mode only) and the About box.
class MoreContent : public QWidget {
  Q_OBJECT

 public:
  explicit MoreContent(QWidget* parent = nullptr);

 private:
  void render();
  void addEntry(const QString& text, const char* objectName, void (MoreContent::*open)());
  void addDivider();
  void clearSearchingLater();
  void showDecodeDialog();
  void showEncodeDialog();
  void showAboutDialog();
  void showConversionDialog(bool encode);

  QVBoxLayout* entries_;
  bool proMode_ = false;
};
