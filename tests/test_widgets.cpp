#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "models/app_states.h"
#include "support/layout_check.h"
#include "support/test_support.h"
#include "uis/key_event_listener.h"
#include "uis/widgets/accessibility.h"
#include "uis/widgets/copy_buttons.h"
#include "uis/widgets/elided_label.h"
#include "uis/widgets/ip_address_field.h"
#include "uis/widgets/message_dialog.h"
#include "uis/widgets/snack_bar.h"
#include "uis/widgets/toggle_switch.h"
#include "uis/widgets/wizard_dialog.h"

using test_support::find;
using test_support::text;

namespace {

// A dialog of three steps: an explanation, a work step that waits for the test, and an error
// step, with the close icon enabled only while explaining.
class SampleDialog : public WizardDialog {
 public:
  enum class Step { introducing, working, showingError };

  explicit SampleDialog(Options options) : WizardDialog(std::move(options)) {}

  Step step = Step::introducing;

  void switchToWorkingStep() {
    step = Step::working;
    render();
  }
  // Work under the busy indicator that fails with a library's exception, not one of ours: a
  // write into a camera's answer whose member has the wrong type.
  void startFailingWork() {
    setBusy(true);
    startWork([]() -> QCoro::Task<> {
      co_await QCoro::sleepFor(std::chrono::milliseconds(10));
      nlohmann::json answer = {{"NormalCfg", "not an object"}};
      answer["NormalCfg"]["SSID"] = "x";
    }());
  }
  void switchToShowingErrorStep(const Exception* exception) {
    step = Step::showingError;
    exception ? storeException(*exception) : clearException();
    render();
  }

 protected:
  WizardStep buildStep() override {
    switch (step) {
      case Step::introducing:
        return {explanationColumn(QStringLiteral("Explanation")),
                {cancelButton(), {QStringLiteral("Next"), QStringLiteral("nextButton"), [this] {
                                    switchToWorkingStep();
                                  }}}};
      case Step::working:
        return {progressColumn(QStringLiteral("Working...")), {}};
      case Step::showingError:
        return {errorColumn(QStringLiteral("Failed.")), errorButtons(QStringLiteral("Exit"))};
    }
    return {};
  }
  bool closeIconEnabled() const override { return step == Step::introducing; }
};

// A dialog of one step whose column is a long list in a scroll area.
class ScrollingDialog : public WizardDialog {
 public:
  ScrollingDialog()
      : WizardDialog({.title = QStringLiteral("Scrolling"), .wideSize = QSize(300, 200)}) {}

 protected:
  WizardStep buildStep() override {
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    for (int i = 0; i < 40; ++i) {
      layout->addWidget(new QLabel(QStringLiteral("Line %1").arg(i)));
    }
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("listArea"));
    area->setWidgetResizable(true);
    area->setWidget(list);
    return {area, {finishButton()}};
  }
};

// A dialog of one step with a text field, as prompts have, and OK, which counts its presses. A
// field that submits on Enter counts its own submits.
class FieldDialog : public WizardDialog {
 public:
  explicit FieldDialog(bool fieldSubmits = false)
      : WizardDialog({.title = QStringLiteral("Prompt"), .wideSize = QSize(300, 200)}),
        fieldSubmits_(fieldSubmits) {}

  int okPresses = 0;
  int fieldSubmits = 0;

 protected:
  WizardStep buildStep() override {
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("promptField"));
    if (fieldSubmits_) {
      accessibility::setSubmitsOnEnter(field);
      connect(field, &QLineEdit::returnPressed, this, [this] { ++fieldSubmits; });
    }
    return {field, {cancelButton(), {QStringLiteral("OK"), QStringLiteral("okButton"), [this] {
                                       ++okPresses;
                                     }}}};
  }

 private:
  bool fieldSubmits_;
};

SampleDialog* openSample(QWidget* window,
                         WizardDialog::Barrier barrier = WizardDialog::Barrier::dimmed,
                         bool fullScreenWhenNarrow = true,
                         const QString& title = QStringLiteral("Sample")) {
  auto* dialog = new SampleDialog({.title = title,
                                   .wideSize = QSize(400, 300),
                                   .fullScreenWhenNarrow = fullScreenWhenNarrow,
                                   .barrier = barrier});
  dialog->open(window);
  return dialog;
}

// The mean opacity of an icon's pixmap in a mode.
double meanAlpha(const QIcon& icon, QIcon::Mode mode) {
  const QImage image = icon.pixmap(24, mode).toImage().convertToFormat(QImage::Format_ARGB32);
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      sum += qAlpha(image.pixel(x, y));
    }
  }
  return sum / (image.width() * image.height());
}

}  // namespace

class TestWidgets : public QObject {
  Q_OBJECT

  std::unique_ptr<QWidget> window_;

 private Q_SLOTS:
  void initTestCase() { test_support::initApplication(); }

  void init() {
    AppStates::commonStateProvider().reset();
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    new KeyEventListener(window_.get());
    window_->show();
  }

  void cleanup() { window_.reset(); }

  void ipAddressFieldKeepsDigitsAndDots() {
    IpAddressField field;
    field.show();
    QCOMPARE(field.lineEdit()->placeholderText(), text(QStringLiteral("192.168.0.1, for example"),
                                                       QString::fromUtf8("192.168.0.1 など")));
    QCOMPARE(find<QLabel>(QStringLiteral("ipAddressLabel"), &field)->text(),
             text(QStringLiteral("IP Address"), QString::fromUtf8("IPアドレス")));
    QTest::keyClicks(field.lineEdit(), QStringLiteral("192.168.0.1a"));
    QCOMPARE(field.text(), QStringLiteral("192.168.0.1"));

    field.lineEdit()->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral(" 10 . 0.\t0 .7x "));
    field.lineEdit()->paste();
    QCOMPARE(field.text(), QStringLiteral("10.0.0.7"));

    // A character dropped from the middle leaves the cursor where the user was typing.
    field.lineEdit()->setCursorPosition(2);
    QTest::keyClicks(field.lineEdit(), QStringLiteral("-5"));
    QCOMPARE(field.text(), QStringLiteral("105.0.0.7"));
    QCOMPARE(field.lineEdit()->cursorPosition(), 3);

    QSignalSpy submitted(&field, &IpAddressField::submitted);
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    QCOMPARE(submitted.count(), 1);
  }

  void wideFormIsABoxOfTheGivenSize() {
    SampleDialog* dialog = openSample(window_.get());
    QVERIFY(!dialog->isFullScreenForm());
    QCOMPARE(find(QStringLiteral("wizardContent"), dialog)->size(), QSize(400, 300));
    QCOMPARE(find<ElidedLabel>(QStringLiteral("wizardTitle"), dialog)->text(),
             QStringLiteral("Sample"));
    QCOMPARE(find<QPushButton>(QStringLiteral("cancelButton"), dialog)->text(),
             text(QStringLiteral("Cancel"), QString::fromUtf8("キャンセル")));
    QVERIFY(!find(QStringLiteral("closeIconButton"), dialog));
  }

  void narrowFormFillsTheWindowAndFollowsItsWidth() {
    window_->resize(500, 700);
    SampleDialog* dialog = openSample(window_.get());
    QVERIFY(dialog->isFullScreenForm());
    QVERIFY(!find(QStringLiteral("cancelButton"), dialog));
    auto* closeIcon = find<QAbstractButton>(QStringLiteral("closeIconButton"), dialog);
    QVERIFY(closeIcon && closeIcon->isEnabled());
    QCOMPARE(closeIcon->toolTip(), text(QStringLiteral("Cancel"), QString::fromUtf8("キャンセル")));
    QVERIFY(test_support::waitUntil(
        [&] { return find(QStringLiteral("wizardCard"), dialog)->pos() == QPoint(0, 0); }));
    QCOMPARE(find(QStringLiteral("wizardCard"), dialog)->size(), window_->size());

    dialog->switchToWorkingStep();
    QVERIFY(!find<QAbstractButton>(QStringLiteral("closeIconButton"), dialog)->isEnabled());
    QVERIFY(find(QStringLiteral("circularProgressIndicator"), dialog));

    window_->resize(501, 700);
    QVERIFY(!dialog->isFullScreenForm());
    QVERIFY(find(QStringLiteral("progressText"), dialog));
    QVERIFY(!find(QStringLiteral("closeIconButton"), dialog));
  }

  void boxFormFitsEveryWindow_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("wide") << QSize(960, 640);
    QTest::newRow("narrow") << QSize(400, 760);
    QTest::newRow("tiny") << QSize(300, 360);
  }

  // A dialog without a full-screen form keeps its margins in any window: its box shrinks, a
  // long title is cut with "…", and buttons that do not fit side by side stand one above the
  // other, never clipped.
  void boxFormFitsEveryWindow() {
    QFETCH(QSize, window);
    window_->resize(window);
    AppStates::commonStateProvider().setInvestigationMode(true);
    SampleDialog* dialog =
        openSample(window_.get(), WizardDialog::Barrier::dimmed, false,
                   QStringLiteral("A title far too long for any dialog box of this program to hold"
                                  " on two lines, however wide the window"));
    const auto check = [&] {
      QWidget* card = find(QStringLiteral("wizardCard"), dialog);
      QVERIFY(QRect(QPoint(0, 0), window)
                  .marginsRemoved(QMargins(24, 24, 24, 24))
                  .contains(card->geometry()));
      QCOMPARE(find(QStringLiteral("wizardContent"), dialog)->width(),
               std::min(400, window.width() - 2 * 24 - 2 * 24));
      auto* title = find<ElidedLabel>(QStringLiteral("wizardTitle"), dialog);
      QVERIFY(title->text().endsWith(QStringLiteral("…")));
      QVERIFY(title->text().size() < title->fullText().size());
      for (QPushButton* button : card->findChildren<QPushButton*>()) {
        if (button->isVisible()) {
          QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
          QVERIFY(card->rect().contains(QRect(button->mapTo(card, QPoint(0, 0)), button->size())));
        }
      }
    };
    check();
    dialog->switchToShowingErrorStep(nullptr);
    check();
    QVERIFY(find(QStringLiteral("copyExceptionButton"), dialog));
  }

  // The card keeps its height from a step with buttons to one without.
  void boxFormKeepsItsHeightAcrossSteps() {
    SampleDialog* dialog = openSample(window_.get());
    const int height = find(QStringLiteral("wizardCard"), dialog)->height();
    dialog->switchToWorkingStep();
    QCOMPARE(find(QStringLiteral("wizardCard"), dialog)->height(), height);
  }

  // A change of the application's state redraws an open dialog: where the user had scrolled to
  // stays, in both forms.
  void redrawKeepsTheScrolling() {
    for (const int width : {800, 400}) {
      window_->resize(width, 600);
      auto* dialog = new ScrollingDialog;
      dialog->open(window_.get());
      QScrollBar* bar = find<QScrollArea>(QStringLiteral("listArea"), dialog)->verticalScrollBar();
      QVERIFY(test_support::waitUntil([&] { return bar->maximum() > 100; }));
      bar->setValue(100);
      AppStates::commonStateProvider().setSearching(!AppStates::commonStateProvider().searching());
      QScrollArea* redrawn = find<QScrollArea>(QStringLiteral("listArea"), dialog);
      QVERIFY(
          test_support::waitUntil([&] { return redrawn->verticalScrollBar()->value() == 100; }));
      dialog->closeDialog();
    }
  }

  void disabledCloseIconLooksDisabled() {
    window_->resize(400, 700);
    SampleDialog* dialog = openSample(window_.get());
    dialog->switchToWorkingStep();
    auto* closeIcon = find<QAbstractButton>(QStringLiteral("closeIconButton"), dialog);
    QVERIFY(!closeIcon->isEnabled());
    QVERIFY(meanAlpha(closeIcon->icon(), QIcon::Disabled) <
            0.5 * meanAlpha(closeIcon->icon(), QIcon::Normal));
  }

  void messageTextIsCutAfterThreeLines() {
    window_->resize(400, 760);
    const QString message = QStringLiteral("Login information has been deleted. ").repeated(6);
    auto* dialog = new MessageDialog(QStringLiteral("logged out"), message, QStringLiteral("Ok"),
                                     QSize(360, 80));
    dialog->open(window_.get());
    auto* label = find<ElidedLabel>(QStringLiteral("messageText"), dialog);
    QCOMPARE(label->fullText(), message);
    QCOMPARE(label->text().count(QLatin1Char('\n')), 2);
    QVERIFY(label->text().endsWith(QStringLiteral("…")));
    QVERIFY(label->height() >= 3 * label->fontMetrics().lineSpacing());
  }

  // A dialog's snack bars stand over the foot of its box in the wide form, at the foot of the
  // window in the full-screen form.
  void snackBarsStandWithinTheirDialog() {
    for (const int width : {800, 400}) {
      window_->resize(width, 600);
      SampleDialog* dialog = openSample(window_.get());
      showStandardSnackBar(find(QStringLiteral("nextButton"), dialog)
                               ? find(QStringLiteral("nextButton"), dialog)
                               : find(QStringLiteral("closeIconButton"), dialog),
                           QStringLiteral("Copied!"));
      QWidget* bar = find(QStringLiteral("snackBar"), window_.get());
      const QRect area = dialog->isFullScreenForm()
                             ? window_->rect()
                             : QRect(find(QStringLiteral("wizardContent"), dialog)
                                         ->mapTo(window_.get(), QPoint(0, 0)),
                                     find(QStringLiteral("wizardContent"), dialog)->size());
      QVERIFY(area.contains(bar->geometry()));
      QVERIFY(bar->geometry().bottom() > area.center().y());
      dialog->closeDialog();
    }
  }

  void copyExceptionAppearsWithInvestigationMode() {
    SampleDialog* dialog = openSample(window_.get());
    dialog->switchToShowingErrorStep(nullptr);
    QVERIFY(!find(QStringLiteral("copyExceptionButton"), dialog));
    QVERIFY(find(QStringLiteral("closeButton"), dialog));

    QTest::keyClick(find(QStringLiteral("closeButton"), dialog), Qt::Key_I,
                    Qt::AltModifier | Qt::ShiftModifier);
    QVERIFY(AppStates::commonStateProvider().investigationMode());
    auto* copy = find<QPushButton>(QStringLiteral("copyExceptionButton"), dialog);
    QVERIFY(copy);
    QCOMPARE(copy->text(),
             text(QStringLiteral("Copy exception"), QString::fromUtf8("例外をコピー")));

    // Reached without an exception: both parts are written as null.
    copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Exception:\nnull\n\nStack trace:\nnull"));
    QCOMPARE(
        find<QLabel>(QStringLiteral("snackBarMessage"), window_.get())->text(),
        text(QStringLiteral("Exception is copied!"), QString::fromUtf8("例外をコピーしました!")));
  }

  // A failure that is not ours still ends the work in the frame's error step, with the busy
  // indicator gone: the window is the user's again.
  void aForeignFailureEndsInTheErrorStep() {
    AppStates::commonStateProvider().setInvestigationMode(true);
    QPointer<SampleDialog> dialog = openSample(window_.get());
    dialog->startFailingWork();
    QVERIFY(find(QStringLiteral("busyIndicator"), window_.get()));
    QVERIFY(test_support::waitUntil([&] { return find(QStringLiteral("errorText"), dialog); }));
    QCOMPARE(
        find<QLabel>(QStringLiteral("errorText"), dialog)->text(),
        text(QStringLiteral("An error occurred."), QString::fromUtf8("エラーが発生しました。")));
    QVERIFY(!find(QStringLiteral("busyIndicator"), window_.get()));
    test_support::click(QStringLiteral("copyExceptionButton"), dialog);
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("UnexpectedException")));
    QVERIFY(test_support::click(QStringLiteral("closeButton"), dialog));
    QVERIFY(test_support::waitUntil([&] { return dialog.isNull(); }));
  }

  void copyExceptionCopiesTheStoredFailure() {
    AppStates::commonStateProvider().setInvestigationMode(true);
    SampleDialog* dialog = openSample(window_.get());
    const TesmoApiException failure(QStringLiteral("Could not connect to device."),
                                    SocketException(QStringLiteral("Connection refused")));
    dialog->switchToShowingErrorStep(&failure);
    test_support::click(QStringLiteral("copyExceptionButton"), dialog);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY(copied.startsWith(QStringLiteral("Exception:\n") + failure.toString() +
                              QStringLiteral("\n\nStack trace:\n")));
    QVERIFY(copied.endsWith(failure.stackTrace().toString()));
    QVERIFY(!failure.stackTrace().toString().isEmpty());
  }

  void closingResumesTheOpenerAndBarrierRules() {
    SampleDialog* dialog = openSample(window_.get());
    QPointer<SampleDialog> guard(dialog);
    bool resumed = false;
    auto waiting = [](SampleDialog* d, bool& flag) -> QCoro::Task<> {
      co_await d->waitClosed();
      flag = true;
    }(dialog, resumed);
    // A click on a plain barrier does nothing; the dialog stays.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!resumed);
    test_support::click(QStringLiteral("cancelButton"), dialog);
    QVERIFY(test_support::waitUntil([&] { return resumed; }));
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));

    SampleDialog* dismissible = openSample(window_.get(), WizardDialog::Barrier::dimmedDismissible);
    QPointer<SampleDialog> dismissibleGuard(dismissible);
    QTest::mouseClick(dismissible, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(test_support::waitUntil([&] { return dismissibleGuard.isNull(); }));
  }

  // The theme check finds a control whose box a style sheet draws (on the control, or on a
  // widget it stands in) and a check box for "Show password"; it leaves alone what the house
  // draws, style sheets that only colour a text, and the show-password switch.
  void themeCheckFindsStockControls_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("sheetOn");
    QTest::addColumn<QStringList>("stock");
    QTest::newRow("the house's") << QString() << QString() << QStringList{"showCheckBox"};
    QTest::newRow("text colour only")
        << QStringLiteral("color: red;") << QStringLiteral("field") << QStringList{"showCheckBox"};
    QTest::newRow("the field's own border")
        << QStringLiteral("QLineEdit { border: 1px solid grey; }") << QStringLiteral("field")
        << QStringList{"field", "showCheckBox"};
    QTest::newRow("a page's rule for drop-downs")
        << QStringLiteral("QComboBox { background: white; }") << QStringLiteral("page")
        << QStringList{"choice", "showCheckBox"};
    QTest::newRow("a rule for another widget")
        << QStringLiteral("#somethingElse { border: none; }") << QStringLiteral("page")
        << QStringList{"showCheckBox"};
    QTest::newRow("a stock style of its own")
        << QString() << QStringLiteral("style") << QStringList{"choice", "showCheckBox"};
    QTest::newRow("an indicator") << QStringLiteral(
                                         "QCheckBox::indicator { image: url(:/box.png); }")
                                  << QStringLiteral("page")
                                  << QStringList{"showCheckBox", "showCheckBox"};
  }

  void themeCheckFindsStockControls() {
    QFETCH(QString, sheet);
    QFETCH(QString, sheetOn);
    QFETCH(QStringList, stock);
    auto* page = new QWidget(window_.get());
    page->setObjectName(QStringLiteral("page"));
    page->setGeometry(window_->rect());
    auto* layout = new QVBoxLayout(page);
    auto* field = new QLineEdit(page);
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    auto* choice = new QComboBox(page);
    choice->setObjectName(QStringLiteral("choice"));
    layout->addWidget(choice);
    layout->addWidget(showPasswordRow(field, QStringLiteral("Show password"),
                                      QStringLiteral("showPasswordSwitch"), page));
    auto* box = new QCheckBox(QStringLiteral("Show password"), page);
    box->setObjectName(QStringLiteral("showCheckBox"));
    layout->addWidget(box);
    page->show();
    if (sheetOn == QLatin1String("style")) {
      // Made after the page, so the window deletes it after the page.
      QStyle* stockStyle = QStyleFactory::create(QStringLiteral("Fusion"));
      stockStyle->setParent(window_.get());
      choice->setStyle(stockStyle);
    } else if (!sheet.isEmpty()) {
      (sheetOn == QLatin1String("page") ? page : static_cast<QWidget*>(field))
          ->setStyleSheet(sheet);
    }
    QStringList found;
    for (const QString& problem : unthemedControls(window_.get())) {
      found.append(problem.section(QLatin1Char(' '), 0, 0));
    }
    QCOMPARE(found, stock);
  }

  // However many dialogs stand over the window, the page is dimmed once: by the topmost dialog
  // whose barrier dims, whatever dims below it. A transparent barrier adds nothing.
  void stackedDialogsDimTheWindowOnce_data() {
    using Barrier = WizardDialog::Barrier;
    QTest::addColumn<QList<Barrier>>("stack");
    QTest::addColumn<bool>("dimmed");
    QTest::newRow("dimmed") << QList{Barrier::dimmed} << true;
    QTest::newRow("dimmed over dimmed") << QList{Barrier::dimmed, Barrier::dimmed} << true;
    QTest::newRow("transparent over dimmed")
        << QList{Barrier::dimmed, Barrier::transparent} << true;
    QTest::newRow("dismissible over transparent")
        << QList{Barrier::transparent, Barrier::dimmedDismissible} << true;
    QTest::newRow("three: prompt over a wizard over a dialog")
        << QList{Barrier::dimmed, Barrier::transparent, Barrier::dimmedDismissible} << true;
    QTest::newRow("transparent over transparent")
        << QList{Barrier::transparent, Barrier::transparent} << false;
  }

  void stackedDialogsDimTheWindowOnce() {
    QFETCH(QList<WizardDialog::Barrier>, stack);
    QFETCH(bool, dimmed);
    // A corner of the window that no card covers.
    const auto corner = [this] {
      return window_->grab().toImage().pixelColor(3, 3);
    };
    const QColor page = corner();
    SampleDialog* reference = openSample(window_.get());
    const QColor once = corner();
    reference->closeDialog();
    QCOMPARE(corner(), page);
    QVERIFY(once.lightness() < page.lightness() - 40);

    QList<SampleDialog*> opened;
    for (WizardDialog::Barrier barrier : stack) {
      opened.append(openSample(window_.get(), barrier));
    }
    QCOMPARE(corner(), dimmed ? once : page);
    // The dialogs close one by one, each time the window is dimmed once or not at all.
    while (!opened.isEmpty()) {
      opened.takeLast()->closeDialog();
      const bool stillDimmed =
          std::any_of(opened.begin(), opened.end(), [](const SampleDialog* dialog) {
            return dialog->options().barrier != WizardDialog::Barrier::transparent;
          });
      QCOMPARE(corner(), stillDimmed ? once : page);
    }
  }

  // A dialog below a prompt that draws a new step (a refresh ends under the prompt) leaves the
  // keyboard with the prompt's field; once the prompt is gone, it takes it back.
  void aStepDrawnBelowAPromptLeavesItTheFocus() {
    SampleDialog* below = openSample(window_.get());
    auto* prompt = new FieldDialog;
    prompt->open(window_.get());
    auto* field = find<QLineEdit>(QStringLiteral("promptField"), prompt);
    QVERIFY(field);
    QCOMPARE(window_->focusWidget(), field);
    below->switchToWorkingStep();
    QCOMPARE(window_->focusWidget(), field);
    prompt->closeDialog();
    below->switchToShowingErrorStep(nullptr);
    QVERIFY(below->isAncestorOf(window_->focusWidget()) || window_->focusWidget() == below);
  }

  // Esc does what the step's way out does: Cancel or the close icon while explaining, the closing
  // button of the error step; nothing in a work step, which has none.
  void escClosesWhereTheStepHasAWayOut_data() {
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("closes");
    for (const bool narrow : {false, true}) {
      const char* form = narrow ? "narrow" : "wide";
      QTest::addRow("%s explaining", form)
          << narrow << int(SampleDialog::Step::introducing) << true;
      QTest::addRow("%s working", form) << narrow << int(SampleDialog::Step::working) << false;
      QTest::addRow("%s error", form) << narrow << int(SampleDialog::Step::showingError) << true;
    }
  }

  void escClosesWhereTheStepHasAWayOut() {
    QFETCH(bool, narrow);
    QFETCH(int, step);
    QFETCH(bool, closes);
    window_->resize(narrow ? 400 : 800, 600);
    SampleDialog* dialog = openSample(window_.get());
    QCOMPARE(dialog->isFullScreenForm(), narrow);
    QPointer<SampleDialog> guard(dialog);
    if (step == int(SampleDialog::Step::working)) {
      dialog->switchToWorkingStep();
    } else if (step == int(SampleDialog::Step::showingError)) {
      dialog->switchToShowingErrorStep(nullptr);
    }
    QWidget* focused = window_->focusWidget();
    QVERIFY((focused && dialog->isAncestorOf(focused)) || focused == dialog);
    QTest::keyClick(focused, Qt::Key_Escape);
    if (closes) {
      QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));
    } else {
      QTest::qWait(50);
      QVERIFY(guard && guard->isVisible());
    }
  }

  // Enter presses the focused button; in a field, the step's default button (the last one that
  // is not Cancel), unless the field submits on Enter itself.
  void enterPressesTheFocusedButtonOrTheDefaultOne() {
    auto* prompt = new FieldDialog;
    prompt->open(window_.get());
    auto* field = find<QLineEdit>(QStringLiteral("promptField"), prompt);
    QCOMPARE(window_->focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(prompt->okPresses, 1);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(prompt->okPresses, 2);
    // Tab to Cancel: Enter presses it, not OK.
    QPointer<FieldDialog> guard(prompt);
    QTest::keyClick(field, Qt::Key_Tab);
    QCOMPARE(window_->focusWidget()->objectName(), QStringLiteral("cancelButton"));
    QTest::keyClick(window_->focusWidget(), Qt::Key_Return);
    QVERIFY(test_support::waitUntil([&] { return guard.isNull(); }));

    auto* submitting = new FieldDialog(true);
    submitting->open(window_.get());
    QTest::keyClick(window_->focusWidget(), Qt::Key_Return);
    QCOMPARE(submitting->fieldSubmits, 1);
    QCOMPARE(submitting->okPresses, 0);
    submitting->closeDialog();
  }

  // Assistive technology sees a dialog as a modal dialog named by its title, and while it is
  // open nothing of the page below; afterwards the page again, with the focus where it was.
  void aDialogIsAModalDialogThatHidesThePage() {
    auto* pageButton = new QPushButton(QStringLiteral("Page button"), window_.get());
    pageButton->show();
    pageButton->setFocus();
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(window_.get());
    const auto children = [page] {
      QList<QObject*> objects;
      for (int i = 0; i < page->childCount(); ++i) {
        objects.append(page->child(i)->object());
      }
      return objects;
    };
    QVERIFY(children().contains(pageButton));
    SampleDialog* dialog = openSample(window_.get(), WizardDialog::Barrier::dimmed, true,
                                      QStringLiteral("Sample title"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(dialog);
    QCOMPARE(face->role(), QAccessible::Dialog);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Sample title"));
    QVERIFY(face->state().modal);
    QCOMPARE(children(), QList<QObject*>{dialog});
    QCOMPARE(page->indexOfChild(QAccessible::queryAccessibleInterface(pageButton)), -1);
    dialog->closeDialog();
    QVERIFY(children().contains(pageButton));
    QCOMPARE(window_->focusWidget(), pageButton);
  }

  // The gallery's accessibility check names what a screen reader could not read: an icon button
  // with only a tooltip, a field without a label; and it looks only at what a dialog leaves in
  // sight of assistive technology.
  void accessibilityCheckFindsUnnamedControls() {
    auto* icon = new QToolButton(window_.get());
    icon->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    icon->setToolTip(QStringLiteral("Copy"));
    auto* field = new QLineEdit(window_.get());
    field->move(0, 60);
    icon->show();
    field->show();
    int interactive = 0;
    QStringList problems = accessibilityProblems(window_.get(), &interactive);
    QCOMPARE(interactive, 2);
    QCOMPARE(problems.size(), 2);
    QVERIFY(problems.join(u'\n').contains(QStringLiteral("no accessible name")));
    accessibility::setIconButtonWords(icon, QStringLiteral("Copy IP address"));
    auto* label = new QLabel(QStringLiteral("Camera name :"), window_.get());
    accessibility::labelField(label, field);
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
             QStringLiteral("Camera name"));
    QCOMPARE(label->buddy(), field);
    QVERIFY2(accessibilityProblems(window_.get()).isEmpty(),
             qPrintable(accessibilityProblems(window_.get()).join(u'\n')));
    // Unnamed again, but under a dialog: out of the tree, out of the check.
    icon->setAccessibleName(QString());
    QVERIFY(!accessibilityProblems(window_.get()).isEmpty());
    openSample(window_.get());
    QVERIFY2(accessibilityProblems(window_.get()).isEmpty(),
             qPrintable(accessibilityProblems(window_.get()).join(u'\n')));
  }

  void destroyingTheWindowResumesTheOpener() {
    SampleDialog* dialog = openSample(window_.get());
    dialog->switchToWorkingStep();
    bool resumed = false;
    auto waiting = [](SampleDialog* d, bool& flag) -> QCoro::Task<> {
      co_await d->waitClosed();
      flag = true;
    }(dialog, resumed);
    window_.reset();
    QVERIFY(test_support::waitUntil([&] { return resumed; }));
  }

  void copyWithConfirmationCopiesTheValueAlone() {
    copyWithConfirmation(window_.get(), QStringLiteral("SN-0042"), QStringLiteral("Serial"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("SN-0042"));
    QCOMPARE(find<QLabel>(QStringLiteral("snackBarMessage"), window_.get())->text(),
             text(QStringLiteral("Serial copied!"), QString::fromUtf8("Serialをコピーしました!")));
  }
};

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
