// The photographer's additions in the windows: white balance from a
// Shift+drag (or Shift+click) on the display image at any zoom level, and
// the preview window's histogram panel.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "image/planes.h"
#include "image/views.h"
#include "tests/ui/chartfile.h"
#include "tests/ui/uifixture.h"

namespace orvik::ui::testing {
namespace {

void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
          Qt::KeyboardModifiers mods) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, mods);
  QApplication::sendEvent(w, &e);
}

void shiftdrag(QWidget* image, QPoint from, QPoint to) {
  send(image, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  send(image, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  send(image, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
}

TEST_F(Ui, ShiftDragOnTheDisplaySetsRedAndBlueFromTheAreaAtAnyZoom) {
  // A grey card under warm light in sites 200..299 x 100..199: means red
  // 400, green 500, blue 250; elsewhere something else.
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      const bool card = x >= 200 && x < 300 && y >= 100 && y < 200;
      rgb(x, y)[redidx] = card ? 400 : 900;
      rgb(x, y)[greenidx] = card ? 500 : 100;
      rgb(x, y)[blueidx] = card ? 250 : 50;
    }
  Tdisplayform& display = *program->displayform;
  display.show();
  for (int k : {0, -3, 2}) {  // 100 %, 33 %, 200 %
    display.actualsize();
    display.zoomsteps(k, display.viewport()->rect().center());
    program->mainform->spin(Spin::red)->setValue(130);
    program->mainform->spin(Spin::blue)->setValue(100);
    const double s = display.scale();
    ran.clear();
    program->mainform->Memo1->clear();
    shiftdrag(display.Image1, QPoint(int(210 * s), int(110 * s)), QPoint(int(290 * s), int(190 * s)));
    EXPECT_EQ(ran, std::vector<QString>{"whitebalanceareaClick"}) << s;
    // Spingreen 90 kept: red = 90 x 500 / 400 = 112.5 -> 112 (halves to
    // even), blue = 90 x 500 / 250 = 180.
    EXPECT_EQ(program->mainform->spin(Spin::red)->value(), 112) << s;
    EXPECT_EQ(program->mainform->spin(Spin::blue)->value(), 180) << s;
    EXPECT_EQ(program->mainform->spin(Spin::green)->value(), 90);
    EXPECT_TRUE(program->mainform->Memo1->toPlainText().contains("white balance from sites")) << s;
  }
  EXPECT_FALSE(program->zoom->isVisible());  // no zoom for a Shift+drag

  // Shift+click: the 9 x 9 sites around the one clicked; a plain click
  // still zooms.
  display.actualsize();
  program->mainform->spin(Spin::red)->setValue(130);
  program->mainform->Memo1->clear();
  ran.clear();
  send(display.Image1, QEvent::MouseButtonPress, {250, 150}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  send(display.Image1, QEvent::MouseButtonRelease, {250, 150}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_EQ(ran, std::vector<QString>{"whitebalanceareaClick"});
  EXPECT_TRUE(program->mainform->Memo1->toPlainText().contains("246,146 9x9"))
      << program->mainform->Memo1->toPlainText().toStdString();
  EXPECT_EQ(program->mainform->spin(Spin::red)->value(), 112);
  ran.clear();
  QTest::mouseClick(display.Image1, Qt::LeftButton, {}, QPoint(250, 150));
  EXPECT_EQ(ran, std::vector<QString>{"Image1MouseUp"});
}

// A white balance picked on the display changes the spin edits and the
// preview but not the display image, which looked as if nothing happened;
// its bar says so until the image is drawn again.
TEST_F(Ui, TheDisplaySaysWhenTheSpinEditsChangedSinceItWasDrawn) {
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) {
      rgb(x, y)[redidx] = 400;
      rgb(x, y)[greenidx] = 500;
      rgb(x, y)[blueidx] = 250;
    }
  auto* hint = program->displayform->findChild<QLabel*>("balancehint");
  ASSERT_NE(hint, nullptr);
  const QString drawn = "Shift+drag: white balance", changed = "spin edits changed: Colorman draws it anew";
  program->mainform->spin(Spin::red)->setValue(131);  // before anything is drawn: nothing to say
  EXPECT_EQ(hint->text(), drawn);
  control<QAbstractButton>("Colorman")->click();
  EXPECT_EQ(hint->text(), drawn);

  shiftdrag(program->displayform->Image1, QPoint(100, 100), QPoint(200, 200));
  ASSERT_EQ(program->mainform->spin(Spin::red)->value(), 112);
  EXPECT_EQ(hint->text(), changed);
  control<QAbstractButton>("Colorman")->click();
  EXPECT_EQ(hint->text(), drawn);

  // Back to the values it was drawn with: nothing to say again.
  program->mainform->spin(Spin::gamma)->setValue(151);
  EXPECT_EQ(hint->text(), changed);
  program->mainform->spin(Spin::gamma)->setValue(150);
  EXPECT_EQ(hint->text(), drawn);
}

// After a second raw was opened the display still held the first one's
// image, and its bar said nothing, though the saves write that image.
TEST_F(Ui, TheDisplaySaysWhenAnotherRawWasOpenedSinceItWasDrawn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString first = QString::fromStdString(writechart(dir, "first.crw"));
  const QString second = QString::fromStdString(writechart(dir, "second.crw"));
  QFile notraw(dir.filePath("notraw.crw"));
  ASSERT_TRUE(notraw.open(QIODevice::WriteOnly) && notraw.write("hello") == 5);
  notraw.close();
  auto* hint = program->displayform->findChild<QLabel*>("balancehint");
  ASSERT_NE(hint, nullptr);
  auto open = [&](const QString& name) {
    prompts.files = {name};
    program->mainform->findChild<QAction*>("open1")->trigger();
  };
  const QString drawn = "Shift+drag: white balance";

  open(first);
  EXPECT_EQ(hint->text(), drawn);  // nothing drawn yet
  control<QAbstractButton>("Colorman")->click();
  EXPECT_EQ(hint->text(), drawn);
  open(second);
  EXPECT_EQ(hint->text(), "drawn before second.crw: AUTO, then Colorman");
  EXPECT_TRUE(hint->isEnabled());
  EXPECT_TRUE(hint->toolTip().contains("the saves write it")) << hint->toolTip().toStdString();
  // A changed spin edit says less than the other raw does.
  program->mainform->spin(Spin::red)->setValue(131);
  EXPECT_EQ(hint->text(), "drawn before second.crw: AUTO, then Colorman");
  // A failed open leaves the current raw, and the bar, as they were.
  open(dir.filePath("notraw.crw"));
  EXPECT_EQ(hint->text(), "drawn before second.crw: AUTO, then Colorman");
  control<QAbstractButton>("Colorman")->click();
  EXPECT_EQ(hint->text(), drawn);
  EXPECT_FALSE(hint->isEnabled());
  // Reopening the raw it shows (File > revert opens the same file): nothing to say.
  program->mainform->findChild<QAction*>("revert1")->trigger();
  EXPECT_EQ(hint->text(), drawn);
}

TEST_F(Ui, ThePreviewShowsAHistogramOfEachRenderBelowTheImage) {
  // Zero planes render black: every pixel at 0, clipped at the black end.
  program->mainform->spin(Spin::red)->setValue(131);
  Tpreviewform& preview = *program->previewform;
  const std::uint32_t pixels = 297 * 216;
  EXPECT_EQ(preview.histogram->histogram().pixels, pixels);
  EXPECT_EQ(preview.histogram->histogram().of(HistogramChannel::luminance)[0], pixels);
  EXPECT_EQ(preview.histogram->histogram().clippedlow, pixels);
  EXPECT_EQ(preview.histogram->histogram().clippedhigh, 0u);
  EXPECT_EQ(preview.findChild<QLabel*>("histogramclipped")->text(), "clipped: 100 % black, 0 % white");

  // The next render counts again: a bright plane clips at the white end.
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) rgb(x, y)[redidx] = rgb(x, y)[greenidx] = rgb(x, y)[blueidx] = 1023;
  program->mainform->spin(Spin::red)->setValue(132);
  EXPECT_EQ(preview.histogram->histogram().clippedhigh, pixels);
  EXPECT_EQ(preview.histogram->histogram().clippedlow, 0u);
  EXPECT_EQ(preview.findChild<QLabel*>("histogramclipped")->text(), "clipped: 0 % black, 100 % white");
  EXPECT_TRUE(preview.findChild<QLabel*>("histogramclipped")->toolTip().startsWith(
      QString("0 of the preview's %1 pixels").arg(pixels)));
  // One bright column of the preview's 297: the share says how little it is.
  for (int y = 0; y < imgheight; ++y)
    for (int x = 8; x < imgwidth; ++x) rgb(x, y)[redidx] = rgb(x, y)[greenidx] = rgb(x, y)[blueidx] = 0;
  program->mainform->spin(Spin::red)->setValue(133);
  EXPECT_EQ(preview.findChild<QLabel*>("histogramclipped")->text(), "clipped: 100 % black, 0.3 % white");
  EXPECT_TRUE(preview.findChild<QLabel*>("histogramclipped")->toolTip().endsWith(
      "216 a channel at 255 (highlights clipped)"));

  // Beside the preview image, not over it, and the image is the bitmap.
  QApplication::processEvents();
  EXPECT_FALSE(preview.histogram->geometry().intersects(preview.image1->geometry()));
  EXPECT_TRUE(preview.rect().contains(preview.histogram->geometry()));
  EXPECT_EQ(preview.image1->geometry(), QRect(5, 5, 297, 216));
  const QImage& shown = preview.image1->image();
  EXPECT_EQ(shown.size(), QSize(previewbitmap.width, previewbitmap.height));
  EXPECT_EQ(shown.pixel(10, 10), qRgb(previewbitmap.row(10)[32], previewbitmap.row(10)[31], previewbitmap.row(10)[30]));
}

// A black level typed above the white level renders the preview black with
// no fault and no word; the panel says why, in place of the clipped shares.
TEST_F(Ui, ThePreviewSaysWhenTheBlackLevelIsAboveTheWhiteLevel) {
  for (int y = 0; y < imgheight; ++y)
    for (int x = 0; x < imgwidth; ++x) rgb(x, y)[redidx] = rgb(x, y)[greenidx] = rgb(x, y)[blueidx] = 300;
  auto* panel = program->previewform->findChild<QLabel*>("histogramclipped");
  ASSERT_NE(panel, nullptr);
  SpinEdit* white = program->mainform->spin(Spin::white);
  SpinEdit* black = program->mainform->spin(Spin::black);
  struct Case {
    int white, black;
    const char* said;
  };
  for (const Case& c : {Case{5, 10, "black level 10 above white level 5: all black"},
                        Case{700, 10, "clipped: 0 % black, 0 % white"},
                        Case{700, 701, "black level 701 above white level 700: all black"},
                        Case{702, 701, "clipped: 0 % black, 100 % white"}}) {
    white->setValue(c.white);
    black->setValue(c.black);
    EXPECT_EQ(panel->text().toStdString(), c.said) << c.white << " " << c.black;
  }
  // What the warning stands for: every pixel of that preview was black.
  white->setValue(5);
  black->setValue(10);
  EXPECT_EQ(program->previewform->histogram->histogram().clippedlow, program->previewform->histogram->histogram().pixels);
  EXPECT_TRUE(panel->toolTip().contains("have a channel at 0")) << panel->toolTip().toStdString();
}

}  // namespace
}  // namespace orvik::ui::testing
