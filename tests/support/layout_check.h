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
// Each line names the widget: objectName, class, text and geometry in window coordinates.
QStringList layoutProblems(QWidget* window);
