#pragma once

#include <QAbstractButton>

class QLineEdit;

// An on/off switch: a track with a round thumb that slides to the right when on. The program's
// one control for a setting that is on or off.
class ToggleSwitch : public QAbstractButton {
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// A row of `text` and a switch at its right, named `switchName` (its row `switchName` + "Row",
// its text `labelName`, or `switchName` + "Label"); a click on the text flips the switch too.
// The row is the switch's parent.
ToggleSwitch* switchRow(const QString& text, const QString& switchName, QWidget* parent,
                        const QString& labelName = {});

// The row that shows or hides a password field's text: `text` ("Show password") and a switch at
// its right; a click on the text flips the switch too. Every password field of the program has
// this row. The switch is named `switchName`, the text "showPasswordLabel".
QWidget* showPasswordRow(QLineEdit* field, const QString& text, const QString& switchName,
                         QWidget* parent = nullptr);
