#pragma once

#include <QColor>

class QAbstractAnimation;
class QApplication;
class QPushButton;
class QWidget;

// The program's look: one palette and style for every screen.
void applyTheme(QApplication& application);

// A window is wide when its logical width is greater than 500; narrow otherwise.
bool largeScreen(const QWidget* anyWidgetOfWindow);

// How much larger the widget's font is than the program's reference font, 9 points at 96 dpi
// (12 pixels), and never less than 1. Sizes the program gives in units (a dialog's box, the app
// bar, the rail) grow with it, so that a larger font (the system's font size, QT_FONT_DPI) never
// cuts a text.
qreal fontScale(const QWidget* widget);
int scaledUnits(const QWidget* widget, int units);

struct CustomColors {
  static QColor primary();
  static QColor onPrimary();
  static QColor secondary();
  static QColor surface();
  static QColor onSurface();
  static QColor onSurfaceVariant();
  static QColor outline();
  // The quiet outline of fields, menus and dividers.
  static QColor outlineVariant();
  // The surface of fields that cannot be edited, menus and list headers.
  static QColor surfaceContainer();
  // Tooltips: light text on a dark surface.
  static QColor inverseSurface();
  static QColor inverseOnSurface();
  // The fill of a chosen segment or a tonal field.
  static QColor secondaryContainer();
  static QColor shadow();
  static QColor copyIcon();
  // The text of a refusal under a field ("Password is not correct").
  static QColor error();
  // The rows of lists and tables: under the pointer, selected, and the row the keyboard is on.
  static QColor rowHover();
  static QColor rowSelected();
  static QColor rowFocus();
};

struct CustomIcons {
  // The check mark of a finished step, 100 units, in the secondary colour.
  static QWidget* finished(QWidget* parent = nullptr);
};

// The rounding of a house piece's corners, in pixels, which the keyboard's focus ring follows.
void setCornerRadius(QWidget* widget, qreal radius);
qreal cornerRadius(const QWidget* widget);

// One segment of a segmented selector (a row of choices of which one is chosen, as tabs are):
// `index` of `count`, the outer ends rounded.
void styleSegment(QPushButton* button, int index, int count);

struct Paddings {
  // Surrounds the content with 24 units on every side.
  static QWidget* fullScreenDialog(QWidget* content);
};

struct TransitionBuilders {
  // The page moves in from one full width to the right (slideLeft) or one full height below
  // (slideUp) to its place, ease-out quadratic.
  static QAbstractAnimation* slideLeft(QWidget* page);
  static QAbstractAnimation* slideUp(QWidget* page);
};
