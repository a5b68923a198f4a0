#pragma once

#include <QStringList>

class QWidget;

// What is wrong with the layout of a window as it stands now, one line per fault; empty when
// nothing is. It looks at every visible widget of the window (not at other top-level windows such
// as menus: pass those on their own):
//   - the widget lies inside the window and, within a dialog, inside the dialog's card (the
//     frame's widget named "wizardCard"); what a scroll area hides by scrolling is not outside;
//   - no two visible buttons of the same layer (the page, a dialog over it, a snack bar) overlap
//     where they can be seen;
//   - no label or button text is cut: a single-line text wider than its room, a wrapped text
//     taller than its widget, a button's text and icon wider than its room. Text that holds "…"
//     is elided on purpose and is not measured.
//   - a table's column labels fit their columns, and its columns fit its width.
// Each line names the widget: objectName, class, text and geometry in window coordinates.
QStringList layoutProblems(QWidget* window);

// What assistive technology could not name in the window as it stands now, one line per fault:
// every visible interactive widget (button, field, choice, list or table and each list row in
// sight)
// has an accessible name, read through Qt's accessibility interface as a screen reader reads it,
// and an open dialog has the dialog role and a name. `interactive`, when given, receives how many
// interactive elements were looked at.
QStringList accessibilityProblems(QWidget* window, int* interactive = nullptr);

// The controls of the kinds the house's style draws (fields, drop-downs, check boxes, radio
// buttons, scroll bars, tabs, menus, list headers) that, visible in the window, would show a
// stock look instead: a style sheet draws their box, or the application's style is not the
// house's. Also every visible check box that stands for "Show password", which is a switch
// everywhere. One line per fault, naming the widget.
QStringList unthemedControls(QWidget* window);
