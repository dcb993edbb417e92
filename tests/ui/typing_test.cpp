// Typing into the main window's spin edits while every change re-renders the
// preview: the keyboard stays with the main window, so every typed digit and
// every auto-repeated arrow step arrives, and the preview follows each value.
#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include "tests/ui/uifixture.h"

namespace orvik::ui::testing {
namespace {

class Typing : public Ui {
 protected:
  void SetUp() override {
    Ui::SetUp();
    program->commands.started = [this](const QString& h) {
      ran.push_back(h);
      if (h == "SpinredChange") rendered.push_back(program->platform.spinvalue(Spin::red));
    };
    // The preview is on screen, as after opening a raw. (Whether a window
    // shown for the first time takes the keyboard is the window manager's
    // call; the program asks it not to. The offscreen platform activates it.)
    program->previewform->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(program->previewform.get()));
    program->mainform->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(program->mainform.get()));
    red = control<SpinEdit>("Spinred");
    red->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), red);
  }

  // A key as the keyboard delivers it: to whichever widget has the focus.
  void press(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
  }

  SpinEdit* red = nullptr;
  std::vector<int> rendered;  // Spinred's value at each re-render
};

// The preview window used to take the keyboard at each re-render, so typing
// 200 over the selected value left 2 and sent "00" to the preview.
TEST_F(Typing, EveryTypedDigitArrivesWhileThePreviewReRenders) {
  red->findChild<QLineEdit*>()->selectAll();
  for (Qt::Key k : {Qt::Key_2, Qt::Key_0, Qt::Key_0}) press(k);

  EXPECT_EQ(red->value(), 200);
  EXPECT_EQ(rendered, (std::vector<int>{2, 20, 200}));
  EXPECT_EQ(QApplication::activeWindow(), program->mainform.get());
  EXPECT_EQ(QApplication::focusWidget(), red);
}

// Holding the up arrow steps on and on; it used to stop after one step when
// the re-rendered preview took the activation from the main window.
TEST_F(Typing, HeldSpinArrowRepeatsAndEachStepRenders) {
  const int start = red->value();
  const QPoint up(red->width() - 6, red->height() / 4);  // the upper arrow button
  QTest::mousePress(red, Qt::LeftButton, {}, up);
  QTest::qWait(1500);
  QTest::mouseRelease(red, Qt::LeftButton, {}, up);

  const int steps = red->value() - start;
  EXPECT_GE(steps, 3);
  ASSERT_FALSE(rendered.empty());
  EXPECT_EQ(rendered.back(), red->value());
  EXPECT_EQ(int(rendered.size()), steps);
  EXPECT_EQ(QApplication::activeWindow(), program->mainform.get());
}

// Tab walks the main window's controls and leaves the log again: it used to
// type a tab into Memo1 and keep the focus there.
TEST_F(Typing, TabWalksTheControlsAndLeavesTheLog) {
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), control<SpinEdit>("Spingreen"));
  QWidget* memo = program->mainform->Memo1;
  memo->setFocus();
  const QString log = program->mainform->Memo1->toPlainText();
  press(Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), memo);
  EXPECT_EQ(QApplication::focusWidget(), control<QWidget>("AUTO"));
  EXPECT_EQ(program->mainform->Memo1->toPlainText(), log);
  EXPECT_TRUE(ran.empty());
}

// From AUTO, Tab reached the spin edits only after all 24 other buttons;
// it now goes AUTO, the eight spin edits, "preview", the other buttons.
TEST_F(Typing, TabGoesFromAutoThroughTheSpinEditsBeforeTheOtherButtons) {
  control<QWidget>("AUTO")->setFocus();
  QStringList walked;
  for (int k = 0; k < 12; ++k) {
    press(Qt::Key_Tab);
    walked << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(walked, (QStringList{"Spinred", "Spingreen", "Spinblue", "Spingamma", "SpinSata", "Spinsatb", "Spinwhite",
                                 "Spinblack", "preview", "Button1", "Button5", "Button3"}));
  // Every control is still reached, each once, before the walk comes back
  // to AUTO: 25 buttons, 8 spin edits and the log.
  QSet<QString> seen(walked.begin(), walked.end());
  seen << "AUTO";
  int steps = 12;
  for (; steps < 60 && QApplication::focusWidget() != control<QWidget>("AUTO"); ++steps) {
    seen << QApplication::focusWidget()->objectName();
    press(Qt::Key_Tab);
  }
  EXPECT_EQ(steps, 34);
  EXPECT_EQ(seen.size(), 34);
  EXPECT_TRUE(seen.contains("Memo1") && seen.contains("Colorman") && seen.contains("fixedges"));
}

}  // namespace
}  // namespace orvik::ui::testing
