// The program's windows at start, the dialogs, feedback while a command runs,
// faults, keys and the zoom driven through the windows.
#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "commands/zoom.h"
#include "image/arith.h"
#include "image/planes.h"
#include "image/views.h"
#include "output/zoom.h"
#include "tests/ui/uifixture.h"

namespace orvik::ui::testing {
namespace {

TEST_F(Ui, StartsWithOnlyTheMainWindowShownAndTheStartValues) {
  EXPECT_TRUE(program->mainform->isVisible());
  EXPECT_FALSE(program->previewform->isVisible());
  EXPECT_FALSE(program->displayform->isVisible());
  EXPECT_FALSE(program->zoom->isVisible());

  const QString caption = program->mainform->windowTitle();
  EXPECT_TRUE(caption.startsWith("orvik-raw util - alpha 1.10 - http://www.example.")) << caption.toStdString();
  EXPECT_EQ(program->previewform->windowTitle(), "previewform");
  EXPECT_EQ(program->displayform->windowTitle(), "displayform");
  EXPECT_EQ(program->zoom->windowTitle(), "zoom");
  EXPECT_EQ(program->mainform->Memo1->toPlainText(), "Memo1");

  struct SpinCase { const char* name; int maximum, maxlength, value; };
  // maxlength is a value of its own, not the digit count of the maximum: 1000 has four digits but
  // goes with 3, while 1024 goes with 4.
  const SpinCase spins[] = {{"Spinred", 1000, 3, 130},   {"Spingreen", 1000, 3, 90},
                            {"Spinblue", 1000, 3, 100},  {"Spingamma", 1000, 3, 150},
                            {"SpinSata", 1000, 3, 200},  {"Spinsatb", 1000, 3, 100},
                            {"Spinwhite", 1024, 4, 700}, {"Spinblack", 1024, 4, 10}};
  for (const SpinCase& s : spins) {
    auto* spin = control<SpinEdit>(s.name);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 0) << s.name;
    EXPECT_EQ(spin->maximum(), s.maximum) << s.name;
    EXPECT_EQ(spin->maxlength(), s.maxlength) << s.name;
    EXPECT_EQ(spin->value(), s.value) << s.name;
    EXPECT_TRUE(spin->isEnabled()) << s.name;
  }
  // What the commands read: the platform's view of the same spin edits.
  EXPECT_EQ(program->platform.spinvalue(Spin::black), 10);
  EXPECT_EQ(program->platform.spinvalue(Spin::sata), 200);

  // The factor and its spin edit disagree at the start, 2 against 1. Setting the spin edit brings
  // them together, as the click test below checks with 4.
  EXPECT_EQ(zoomfactor, 2);
  EXPECT_EQ(program->zoom->SpinEdit1->value(), 1);
  EXPECT_EQ(program->zoom->SpinEdit1->minimum(), 1);
  EXPECT_EQ(program->zoom->SpinEdit1->maximum(), 99);
  EXPECT_EQ(program->zoom->SpinEdit1->maxlength(), 2);
  // Spingamma's 150 read as hundredths. An exact comparison works because 1.5 has an exact binary
  // form.
  EXPECT_EQ(gammaval, 1.5);
}

TEST_F(Ui, WindowsAndControlsSitWhereTheLayoutSays) {
  EXPECT_EQ(program->mainform->pos(), QPoint(205, 165));
  EXPECT_EQ(program->mainform->size(), QSize(703, 747));
  EXPECT_EQ(program->previewform->pos(), QPoint(423, 128));
  EXPECT_EQ(program->previewform->size(), QSize(696, 480));
  EXPECT_EQ(program->previewform->image1->geometry(), QRect(0, 0, 673, 453));
  EXPECT_EQ(program->displayform->pos(), QPoint(321, 246));
  EXPECT_EQ(program->displayform->size(), QSize(403, 293));
  EXPECT_EQ(program->displayform->Image1->geometry(), QRect(10, 10, 2376, 1728));
  EXPECT_EQ(program->zoom->pos(), QPoint(408, 162));
  EXPECT_EQ(program->zoom->centralWidget()->size(), QSize(553, 383));
  EXPECT_EQ(program->zoom->minimumSize(), program->zoom->maximumSize());  // fixed border
  EXPECT_EQ(program->zoom->SpinEdit1->geometry(), QRect(0, 8, 41, 22));

  EXPECT_EQ(control<QAbstractButton>("AUTO")->geometry(), QRect(32, 8, 105, 73));
  EXPECT_EQ(control<QAbstractButton>("fixedges")->geometry(), QRect(592, 216, 75, 25));
  // Controls are found by object name and compared by their text, and the two need not agree: the
  // label saturation reads saturationA.
  EXPECT_EQ(control<QAbstractButton>("Button4")->text(), "BW>disp;");
  EXPECT_EQ(control<QAbstractButton>("calcRB")->text(), "calc RB mtrx");
  EXPECT_EQ(control<QWidget>("Spinblack")->geometry(), QRect(88, 248, 57, 22));
  EXPECT_EQ(control<QLabel>("saturation")->text(), "saturationA");
  EXPECT_EQ(control<QLabel>("Label7")->pos(), QPoint(88, 232));
  EXPECT_EQ(program->mainform->Memo1->geometry(), QRect(24, 304, 521, 393));

  // Every button and menu item of the main window, each once.
  EXPECT_EQ(program->mainform->centralWidget()
                ->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)
                .size(),
            25);
  // The menus with their Alt letters; Quit ends the File menu.
  QStringList items;
  // Items are gathered in menu order with the separators left out, so one comparison catches an
  // item that is missing, added, renamed or moved. The & of an Alt letter is part of the text.
  for (QAction* menu : program->mainform->menuBar()->actions())
    for (QAction* item : menu->menu()->actions())
      if (!item->isSeparator()) items << menu->text() + "/" + item->text();
  const QStringList expected{"&File/open",        "&File/recent",       "&File/revert",
                             "&File/savejpg",     "&File/savetiff",     "&File/savedecoded",
                             "&File/&Quit",       "&debug/testcolor",   "&debug/showgamlin",
                             "&debug/showknee",   "&extras/HQ interp",  "&extras/auto white balance",
                             "&extras/auto levels", "&extras/save tiff 16"};
  EXPECT_EQ(items, expected);
}

TEST_F(Ui, BitmapsStartGreenAndRedInsideABlackOutline) {
  // The last probe below is column 2375, the last of 2376, so another size ends the test before
  // its pixels are read.
  ASSERT_EQ(displaybitmap.width, 2376);
  ASSERT_EQ(displaybitmap.height, 1728);
  const QImage& shown = program->displayform->Image1->image();
  EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 0));
  // The first pixel inside the outline: black at (0, 0) and green here make the outline one pixel
  // wide at this corner.
  EXPECT_EQ(shown.pixel(1, 1), qRgb(0, 128, 0));
  EXPECT_EQ(shown.pixel(2375, 1000), qRgb(0, 0, 0));
  // The zoom bitmap has the window's outer size, larger than the view.
  EXPECT_EQ(zoombitmap.width, program->zoom->frameGeometry().width());
  EXPECT_EQ(zoombitmap.height, program->zoom->frameGeometry().height());
  EXPECT_GT(zoombitmap.height, zoomviewheight);
  EXPECT_EQ(program->zoom->Image1->image().pixel(5, 5), qRgb(255, 0, 0));
}

TEST_F(Ui, FileDialogsAsTheMainWindowDefinesThem) {
  QFileDialog* open = &program->mainform->OpenDialog1(QDir::currentPath());
  EXPECT_EQ(open->nameFilters(), QStringList{"crw (*.crw)"});
  EXPECT_EQ(open->defaultSuffix(), "crw");
  QFileDialog* save = &program->mainform->SaveDialog1(QDir::currentPath());
  // Qt's own overwrite question is off; the program has a replace question among its prompts, with
  // No as the default, and the user would otherwise be asked twice.
  EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(save->defaultSuffix(), "");
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
}

TEST_F(Ui, SaveDialogOffersTheLastChosenName) {
  const QString dir = QDir::tempPath();
  // The scripted answers to three dialogs in turn, with nullopt for a cancelled one.
  prompts.files = {dir + "/first.jpg", std::nullopt, dir + "/second.tif"};
  std::string name;
  ASSERT_TRUE(program->platform.savedialog(name, ".TIF"));
  EXPECT_EQ(name, (dir + "/first.jpg").toStdString());
  EXPECT_FALSE(program->platform.savedialog(name, ".TIF"));  // cancelled: the name stays
  ASSERT_TRUE(program->platform.savedialog(name, ".TIF"));
  ASSERT_EQ(prompts.dialogs.size(), 3u);
  EXPECT_EQ(prompts.dialogs[0].dialog, "SaveDialog1");
  ASSERT_FALSE(prompts.dialogs[1].preselected.isEmpty());
  EXPECT_EQ(prompts.dialogs[1].preselected.first(), dir + "/first.jpg");
  // The cancelled dialog in between has not cleared the remembered name, and second.tif is chosen
  // only in this third dialog, so it is not offered yet.
  EXPECT_EQ(prompts.dialogs[2].preselected.first(), dir + "/first.jpg");
}

TEST_F(Ui, FaultEndsTheCommandInAnErrorBoxAndTheProgramGoesOn) {
  bool after = false;
  program->commands.run("faulty", [](Platform&) { throw ArithmeticError(divbyzerotext); });
  // A second command proves that the fault left the runner free: were the first still counted as
  // running, this one would be queued and after would stay false.
  program->commands.run("next", [&](Platform&) { after = true; });
  ASSERT_EQ(prompts.told.size(), 1u);
  EXPECT_EQ(prompts.told[0].first, "Floating point division by zero");
  EXPECT_TRUE(prompts.told[0].second);
  EXPECT_TRUE(after);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The fault's text alone ("Floating point division by zero") did not say
// which setting to change; the box names it on a second line.
TEST_F(Ui, FaultOfARealCommandNamesItsCause) {
  struct Case {
    int gamma, white, black;
    const char* button;
    const char* cause;
  };
  // With 300 and 300 the difference of the levels is 0. The third case has both causes, and the
  // box lists both, gamma first; white is 0 there too, but for preview only its equality with
  // black is named.
  const Case cases[] = {{0, 700, 10, "preview", "Gamma is 0."},
                        {150, 300, 300, "preview", "White level equals black level."},
                        {0, 0, 0, "preview", "Gamma is 0.\nWhite level equals black level."},
                        // "RGB>display" divides by the white level alone.
                        {150, 0, 10, "Button2", "White level is 0."}};
  rgb(0, 0)[redidx] = rgb(0, 0)[greenidx] = rgb(0, 0)[blueidx] = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    control<QSpinBox>("Spingamma")->setValue(c.gamma);
    control<QSpinBox>("Spinwhite")->setValue(c.white);
    control<QSpinBox>("Spinblack")->setValue(c.black);
    // Cleared only after the spin edits are set, so that a box from the case before or from a
    // change of the edits is not counted as the click's.
    prompts.told.clear();
    control<QAbstractButton>(c.button)->click();
    ASSERT_EQ(prompts.told.size(), 1u);
    const QStringList lines = prompts.told[0].first.split('\n');
    ASSERT_GE(lines.size(), 2);
    // Which text comes depends on the dividend: in floating point 100 / 0 is a division by zero,
    // while 0 / 0 is an invalid operation. Either one is accepted.
    EXPECT_TRUE(lines[0] == divbyzerotext || lines[0] == invalidoptext) << lines[0].toStdString();
    EXPECT_EQ(lines.mid(1).join('\n').toStdString(), c.cause);
    EXPECT_TRUE(prompts.told[0].second);
  }
}

// The boxes on screen: failures with the error icon, the replace question
// with No as its default, so that Enter never replaces a file.
TEST(ScreenBoxes, ErrorIconAndReplaceDefaultsToNo) {
  struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool defaultno = false;
  } seen;
  // Must be called before the box opens, since tell and ask return only when it is closed. The
  // zero timer then fires inside the box's own event loop, looks at the box and closes it.
  auto watch = [&seen] {
    QTimer::singleShot(0, [&seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen.icon = box->icon();
      // The first test matters: without a default button and without a No button both sides would
      // be null and compare equal.
      seen.defaultno = box->defaultButton() && static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No);
      box->done(0);
    });
  };
  ScreenPrompts screen;
  watch();
  screen.tell(nullptr, "Cannot write x.TIF", true);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  watch();
  screen.tell(nullptr, "0.5", false);
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  watch();
  screen.ask(nullptr, "x.TIF already exists.\nDo you want to replace it?");
  EXPECT_TRUE(seen.defaultno);
}

TEST_F(Ui, BusyCursorAndPaintingWhileACommandRuns) {
  struct PaintCounter : QObject {
    int paints = 0;
    // Returning false lets the event go on to the image, so counting does not keep it from being
    // painted.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  program->previewform->image1->installEventFilter(&counter);
  previewbitmap.resize(20, 10);
  // The colour is given blue first: {0, 0, 255} is the red, qRgb(255, 0, 0), read back at the end.
  previewbitmap.fillrect({0, 0, 255});
  int paintsinside = -1;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  program->commands.run("painting", [&](Platform& p) {
    p.show(Window::preview);
    p.setcaption(Window::preview, "Building edge profile");
    p.repaint(Window::preview);
    // Counted before the command returns, since a paint that comes only afterwards would not show
    // progress to the user.
    paintsinside = counter.paints;
    cursor = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                               : Qt::ArrowCursor;
  });
  EXPECT_GT(paintsinside, 0);
  EXPECT_EQ(cursor, Qt::WaitCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(program->previewform->windowTitle(), "Building edge profile");
  EXPECT_EQ(program->previewform->image1->image().pixel(3, 3), qRgb(255, 0, 0));
}

TEST_F(Ui, CommandAskedForWhileOneRunsWaitsForItsEndAndIsQueuedOnce) {
  std::vector<std::string> order;
  program->commands.run("outer", [&](Platform&) {
    order.push_back("outer begins");
    // The three asks carry the same name and leave one entry, so "spin" comes once. The calls
    // return without running anything: "outer ends" is noted before it.
    for (int i = 0; i < 3; ++i)
      program->commands.run("SpinredChange", [&](Platform&) { order.push_back("spin"); });
    program->commands.run("other", [&](Platform&) { order.push_back("other"); });
    order.push_back("outer ends");
  });
  // By the time the outer run returns, the queued commands have run too, in the order they were
  // first asked for.
  const std::vector<std::string> expected{"outer begins", "outer ends", "spin", "other"};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(program->commands.running());
}

TEST_F(Ui, DialogsLiftTheBusyCursor) {
  std::string name;
  struct CursorPrompts : AnsweringPrompts {
    // Starts as true so that the test fails if the dialog is never reached.
    bool busy = true;
    bool choosefile(QFileDialog& d, QString& n) override {
      busy = QGuiApplication::overrideCursor() != nullptr;
      // The base class still records the dialog, which the checks at the end read, and gives the
      // answer.
      return AnsweringPrompts::choosefile(d, n);
    }
  } cursorprompts;
  program->platform.setprompts(&cursorprompts);
  bool busyafter = false;
  program->commands.run("open", [&](Platform& p) {
    p.opendialog(name);
    busyafter = QGuiApplication::overrideCursor() != nullptr;
  });
  EXPECT_FALSE(cursorprompts.busy);
  // The cursor is lifted for the dialog alone and is back for the rest of the command.
  EXPECT_TRUE(busyafter);
  ASSERT_EQ(cursorprompts.dialogs.size(), 1u);
  EXPECT_EQ(cursorprompts.dialogs[0].dialog, "OpenDialog1");
}

TEST_F(Ui, ClickOnTheDisplayCentresTheZoomAndTheSpinEditChangesTheFactor) {
  program->displayform->show();
  QTest::mouseClick(program->displayform->Image1, Qt::RightButton, {}, QPoint(1000, 800));
  EXPECT_EQ(ran, std::vector<QString>{"Image1MouseUp"});
  EXPECT_TRUE(program->zoom->isVisible());
  EXPECT_EQ(zoomx, 1000);
  EXPECT_EQ(zoomy, 800);
  // The clicked point lands in the middle of the view, 276 across and 190 down: 1000 - 276 / 2 =
  // 862 and 800 - 190 / 2 = 705 at the start factor 2.
  EXPECT_EQ(zoomleft, 862);
  EXPECT_EQ(zoomtop, 705);
  // The green image magnified; its outline is out of view.
  EXPECT_EQ(program->zoom->Image1->image().pixel(276, 190), qRgb(0, 128, 0));

  program->zoom->SpinEdit1->setValue(4);
  EXPECT_EQ(ran.back(), "SpinEdit1Change");
  EXPECT_EQ(zoomfactor, 4);
  // The same point stays in the middle at the new factor: 1000 - 69 = 931.
  EXPECT_EQ(zoomleft, 1000 - 276 / 4);
  // Beyond the view the zoom bitmap keeps its red margin.
  EXPECT_EQ(program->zoom->Image1->image().pixel(100, zoomviewheight + 1), qRgb(255, 0, 0));
}

TEST_F(Ui, ZoomFactorTypedAsNoNumberCountsAsOne) {
  program->displayform->show();
  QTest::mouseClick(program->displayform->Image1, Qt::LeftButton, {}, QPoint(1000, 800));
  SpinEdit* spin = program->zoom->SpinEdit1;
  spin->setValue(5);
  // The factor has to be away from 1 first, or the fallback to 1 below would prove nothing.
  ASSERT_EQ(zoomfactor, 5);
  program->zoom->activateWindow();
  // Activation is up to the window system and takes time; keys sent before it could miss the spin
  // edit.
  ASSERT_TRUE(QTest::qWaitForWindowActive(program->zoom.get()));
  spin->setFocus();
  spin->selectAll();
  // Leaves the edit empty; Return then commits it, and the value falls to 1, the minimum.
  QTest::keyClick(spin, Qt::Key_Backspace);
  QTest::keyClick(spin, Qt::Key_Return);
  EXPECT_EQ(spin->value(), 1);
  EXPECT_EQ(zoomfactor, 1);
  EXPECT_EQ(zoomleft, 1000 - 276);
}

// Ctrl+O and Ctrl+Q once worked only while the main window was active.
TEST_F(Ui, KeysWorkFromEveryWindowAndEscapeHidesEachViewer) {
  const std::vector<QWidget*> windows{program->mainform.get(), program->previewform.get(),
                                      program->displayform.get(), program->zoom.get()};
  for (QWidget* w : windows) {
    SCOPED_TRACE(w->objectName().toStdString());
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Forgets the commands of the earlier passes, as the check below compares the whole list.
    ran.clear();
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);  // the dialog is cancelled
    EXPECT_EQ(ran, std::vector<QString>{"open1Click"});
    if (w == program->mainform.get()) continue;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(program->mainform->isVisible());
  }
  // Escape has hidden the zoom window in the loop, so it is shown again; Ctrl+Q pressed in it must
  // close the main window.
  program->zoom->show();
  program->zoom->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(program->zoom.get()));
  QTest::keyClick(program->zoom.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(program->mainform->isVisible());
}

TEST_F(Ui, FileQuitClosesTheMainWindow) {
  auto* quit = program->mainform->findChild<QAction*>("quit1");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->trigger();
  EXPECT_FALSE(program->mainform->isVisible());
}

TEST_F(Ui, ClosingTheMainWindowEndsTheMessageLoopWithoutAPrompt) {
  program->previewform->show();  // another window open does not keep it running
  // Queued now and run once exec() is processing events, since nothing after exec() runs until the
  // loop ends.
  QTimer::singleShot(0, program->mainform.get(), [&] { program->mainform->close(); });
  // The time limit dies with the test. A free single shot outlived it, fired
  // five seconds later in whatever test ran then, and its exit(1) ended that
  // test's message boxes at once (a failure seen only on a loaded machine).
  QTimer limit;
  limit.setSingleShot(true);
  // Makes exec() return 1 when the close does not end the loop, so the test fails instead of
  // hanging.
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  limit.start(5000);
  const int code = QApplication::exec();
  limit.stop();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(prompts.told.empty());
  EXPECT_TRUE(prompts.questions.empty());
}

}  // namespace
}  // namespace orvik::ui::testing
