// The display window's view: 100 % at start, fit to window, zoom in and out
// by keys and the Ctrl+wheel, panning by drag, and a click at every zoom
// level reaching the zoom at the site drawn under the pointer.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "image/planes.h"
#include "image/views.h"
#include "output/zoom.h"
#include "tests/ui/uifixture.h"

namespace orvik::ui::testing {
namespace {

// Blocks of 64 x 64 sites, each of its own colour, so that a screen pixel
// names the block it shows even where the view averages sites.
constexpr int block = 64;
QRgb blockcolour(int x, int y) {
  const int bx = x / block, by = y / block;
  return qRgb((bx * 37 + 20) % 256, (by * 53 + 40) % 256, ((bx + by) * 11) % 256);
}

class View : public Ui {
 protected:
  void SetUp() override {
    Ui::SetUp();
    for (int y = 0; y < imgheight; ++y)
      for (int x = 0; x < imgwidth; ++x) {
        const QRgb c = blockcolour(x, y);
        std::uint8_t* px = displaybitmap.row(y) + 3 * x;
        px[0] = std::uint8_t(qBlue(c));
        px[1] = std::uint8_t(qGreen(c));
        px[2] = std::uint8_t(qRed(c));
      }
    display().refresh();
    display().show();
    QApplication::processEvents();
  }
  Tdisplayform& display() { return *program->displayform; }

  // The view at level k of the steps from 100 % (negative: reduced).
  void level(int k) {
    display().actualsize();
    display().zoomsteps(k, display().viewport()->rect().center());
  }

  QRgb shownat(QPoint at) { return display().Image1->grab(QRect(at, QSize(1, 1))).toImage().pixel(0, 0); }

  void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
            Qt::KeyboardModifiers mods = {}) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, mods);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(View, StartsAt100PercentAndTheKeysChangeTheLevel) {
  EXPECT_EQ(display().scale(), 1);
  EXPECT_EQ(display().Image1->geometry(), QRect(10, 10, 2376, 1728));
  display().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&display()));

  struct Case { QKeySequence keys; double scale; };
  const Case cases[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), 1.5},  {QKeySequence(Qt::CTRL | Qt::Key_Equal), 2},
      {QKeySequence(Qt::CTRL | Qt::Key_1), 1},       {QKeySequence(Qt::CTRL | Qt::Key_Minus), 2.0 / 3},
      {QKeySequence(Qt::CTRL | Qt::Key_Minus), 0.5},
  };
  for (const Case& c : cases) {
    QTest::keySequence(&display(), c.keys);
    EXPECT_DOUBLE_EQ(display().scale(), c.scale) << c.keys.toString().toStdString();
    EXPECT_EQ(display().Image1->size(),
              QSize(int(std::lround(2376 * c.scale)), int(std::lround(1728 * c.scale))));
  }

  // Fit: the whole image inside the window, as large as it can be, and kept
  // so while the window is resized.
  QTest::keySequence(&display(), QKeySequence(Qt::CTRL | Qt::Key_0));
  for (QSize size : {QSize(403, 293), QSize(900, 500), QSize(500, 900)}) {
    display().resize(size);
    QApplication::processEvents();
    EXPECT_TRUE(display().fitting());
    const QRect shown = display().Image1->geometry().translated(display().widget()->pos());
    EXPECT_TRUE(display().viewport()->rect().contains(shown)) << size.width() << "x" << size.height();
    EXPECT_EQ(display().horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(display().verticalScrollBar()->maximum(), 0);
    // A tenth larger would not fit in one direction.
    const QSize room = display().viewport()->size();
    EXPECT_TRUE(shown.width() * 1.1 > room.width() || shown.height() * 1.1 > room.height())
        << shown.width() << "x" << shown.height() << " in " << room.width() << "x" << room.height();
  }
  QTest::keySequence(&display(), QKeySequence(Qt::CTRL | Qt::Key_1));
  EXPECT_FALSE(display().fitting());
  EXPECT_EQ(display().Image1->geometry(), QRect(10, 10, 2376, 1728));  // back to the start view
  EXPECT_TRUE(ran.empty());  // view actions run no command
}

// The display is shown without taking the keyboard, so its keys once did
// nothing until it was clicked; they work from the main window too, and the
// bar says the scale in words.
TEST_F(View, TheViewKeysWorkFromTheMainWindowAndTheBarSaysTheScale) {
  program->mainform->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(program->mainform.get()));
  auto* percent = display().findChild<QLabel*>("zoompercent");
  ASSERT_NE(percent, nullptr);
  EXPECT_EQ(percent->text(), "shown at 100 %");
  QTest::keySequence(program->mainform.get(), QKeySequence(Qt::CTRL | Qt::Key_0));
  EXPECT_TRUE(display().fitting());
  EXPECT_EQ(percent->text(), QString("fitted: %1 %").arg(std::lround(display().scale() * 100)));
  QTest::keySequence(program->mainform.get(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
  EXPECT_FALSE(display().fitting());
  QTest::keySequence(program->mainform.get(), QKeySequence(Qt::CTRL | Qt::Key_1));
  EXPECT_EQ(display().scale(), 1);
  EXPECT_EQ(QApplication::activeWindow(), program->mainform.get());
  EXPECT_TRUE(ran.empty());
}

// The centre of the block a site lies in: never at a block's edge, where a
// reduced view mixes two colours.
QPoint blockcentre(int x, int y) {
  return {std::min(x / block * block + block / 2, imgwidth - 1), std::min(y / block * block + block / 2, imgheight - 1)};
}

TEST_F(View, AClickAtEveryLevelZoomsOnTheSiteDrawnUnderThePointer) {
  display().resize(700, 500);
  for (int k = -6; k <= 7; ++k) {
    if (k == 7)
      display().fittowindow();
    else
      level(k);
    const double s = display().scale();
    const QSize shown = display().Image1->size();
    for (QPoint site : {QPoint(0, 0), QPoint(2375, 1727), blockcentre(1000, 800), blockcentre(130, 1650),
                        blockcentre(2370, 5)}) {
      // The screen pixel where that site is drawn.
      const QPoint at(std::min(int(std::floor((site.x() + 0.5) * s)), shown.width() - 1),
                      std::min(int(std::floor((site.y() + 0.5) * s)), shown.height() - 1));
      ran.clear();
      send(display().Image1, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
      send(display().Image1, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
      ASSERT_EQ(ran, std::vector<QString>{"Image1MouseUp"});
      // A site that pixel shows (its span on the screen meets the pixel's),
      // and of the colour it shows.
      auto meets = [s](int site, int pixel) { return site * s < pixel + 1 && (site + 1) * s > pixel; };
      EXPECT_TRUE(meets(zoomx, at.x()) && meets(zoomy, at.y()))
          << "scale " << s << " site " << site.x() << "," << site.y() << " zoom " << zoomx << "," << zoomy;
      const QRgb drawn = shownat(at), clicked = blockcolour(zoomx, zoomy);
      EXPECT_LE(std::abs(qRed(drawn) - qRed(clicked)) + std::abs(qGreen(drawn) - qGreen(clicked)) +
                    std::abs(qBlue(drawn) - qBlue(clicked)),
                3)
          << "scale " << s << " at " << at.x() << "," << at.y();
    }
  }
  EXPECT_TRUE(program->zoom->isVisible());
}

TEST_F(View, ADragPansWithoutOpeningTheZoomAndCtrlWheelKeepsThePointedSite) {
  display().resize(500, 400);
  level(1);  // 150 %
  display().horizontalScrollBar()->setValue(600);
  display().verticalScrollBar()->setValue(500);
  QWidget* image = display().Image1;
  send(image, QEvent::MouseButtonPress, {1000, 900}, Qt::LeftButton, Qt::LeftButton);
  send(image, QEvent::MouseMove, {960, 880}, Qt::NoButton, Qt::LeftButton);
  send(image, QEvent::MouseButtonRelease, {960, 880}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(ran.empty());  // no zoom
  EXPECT_FALSE(program->zoom->isVisible());
  EXPECT_EQ(display().horizontalScrollBar()->value(), 640);
  EXPECT_EQ(display().verticalScrollBar()->value(), 520);

  // Ctrl+wheel: one level per notch, the site under the pointer stays put.
  const QPoint pointer(200, 150);  // in the viewport
  auto siteunderpointer = [&] {
    const QPoint onimage = display().Image1->mapFrom(display().viewport(), pointer);
    return display().Image1->siteat(onimage);
  };
  const QPoint before = siteunderpointer();
  for (int notch : {120, 120, -120, -120, -120}) {
    QWheelEvent wheel(QPointF(pointer), QPointF(display().viewport()->mapToGlobal(pointer)), QPoint(),
                      QPoint(0, notch), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(display().viewport(), &wheel);
    const QPoint now = siteunderpointer();
    EXPECT_LE((now - before).manhattanLength(), 2 + int(2 / display().scale()));
  }
  EXPECT_DOUBLE_EQ(display().scale(), 1);  // 150 % -> 200 -> 300 -> 200 -> 150 -> 100
}

}  // namespace
}  // namespace orvik::ui::testing
