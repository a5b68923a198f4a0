#pragma once

#include <QString>

class QAbstractButton;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

// How the program presents itself to assistive technology (AT-SPI on Linux, UI Automation on
// Windows) and to the keyboard. Every interactive widget has a name in the user's language: its
// visible text, or for an icon button the words of its tooltip; a field is named by its label.
namespace accessibility {

// An icon button: its tooltip and its accessible name are the same words.
void setIconButtonWords(QAbstractButton* button, const QString& words);

// The label names the field: it becomes the field's buddy (Alt and the label's mnemonic focus the
// field, and assistive technology reads the label as the field's name). A trailing colon of the
// label (" : ") is not part of the name.
void labelField(QLabel* label, QWidget* field);

// A search field: named `name`, and Qt's own clear button in it named `clearWords`.
void nameSearchField(QLineEdit* field, const QString& name, const QString& clearWords);

// A row of a form: the label, then the field (or a row that holds it, a field and its unit).
void addLabelledRow(QFormLayout* form, QLabel* label, QWidget* row, QWidget* field = nullptr);

// A field that handles Enter itself (its own submit action): the dialog frame does not press the
// step's default button for it as well.
void setSubmitsOnEnter(QWidget* field);
bool submitsOnEnter(const QWidget* field);

// Installed once by the dialog frame: dialogs are presented with the dialog role, their title as
// their name and the modal state, and while one is open the page below it is out of the
// accessibility tree, as it is out of reach of the mouse and the keyboard.
void installDialogPresentation();

// A focus ring in the house's primary colour around whatever holds the keyboard focus in the
// application's windows (from the keyboard or a program; a click does not light it). Installed
// once, by the key listener that wraps every page.
void installFocusRing();

}  // namespace accessibility
