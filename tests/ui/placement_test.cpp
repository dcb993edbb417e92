// Where the viewer windows appear. They used to open over the main window's
// buttons and spin edits (the preview at 423, 148 over "BW>disp;" and
// "Colorman"), so clicks meant for the controls landed on the display image.
#include <QAbstractButton>
#include <QScreen>
#include <QTest>

#include "tests/ui/uifixture.h"
#include "ui/placement.h"

namespace orvik::ui::testing {
namespace {

const QSize preview(331, 250), zoom(557, 427), display(2392, 1768);

bool disjoint(const ViewerPlaces& p) {
  return !p.preview.intersects(p.zoom) && !p.preview.intersects(p.display) &&
         !p.zoom.intersects(p.display);
}

TEST(Placement, BesideTheMainWindowInsideTheScreen) {
  struct Case {
    const char* screen;
    QRect available, main;
  };
  const Case cases[] = {
      {"1600 x 1000, room to the right", {0, 0, 1600, 1000}, {205, 165, 707, 771}},
      {"1920 x 1080, zoom beside the preview", {0, 0, 1920, 1080}, {205, 165, 707, 771}},
      {"second screen with a panel", {1920, 30, 1680, 1020}, {1950, 60, 707, 771}},
      {"portrait, room below", {0, 0, 1200, 1920}, {205, 165, 707, 771}},
      {"main window moved right, room below", {0, 0, 1600, 1900}, {880, 0, 707, 771}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const ViewerPlaces p = placeviewers(c.main, c.available, preview, zoom, display);
    for (const QRect& r : {p.preview, p.zoom, p.display}) {
      EXPECT_TRUE(c.available.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      EXPECT_FALSE(r.intersects(c.main));
    }
    EXPECT_TRUE(disjoint(p));
    EXPECT_EQ(p.preview.size(), preview);
    EXPECT_EQ(p.zoom.size(), zoom);
    EXPECT_GE(p.display.width(), 200);
    EXPECT_GE(p.display.height(), 200);
    EXPECT_LE(p.display.width(), display.width());
    EXPECT_LE(p.display.height(), display.height());
  }

  // A huge screen: the display shows the whole image and no more.
  const ViewerPlaces huge = placeviewers({0, 0, 707, 771}, {0, 0, 5000, 4000}, preview, zoom, display);
  EXPECT_EQ(huge.display.size(), display);
  EXPECT_EQ(huge.preview.topLeft(), QPoint(707, 0));

  // A screen too small for anything beside the main window: still on screen.
  const QRect small(0, 0, 1024, 768);
  const ViewerPlaces cramped = placeviewers({0, 0, 707, 771}, small, preview, zoom, display);
  for (const QRect& r : {cramped.preview, cramped.zoom, cramped.display}) EXPECT_TRUE(small.contains(r));
}

// Shown by the commands that use them, the viewers sit beside the main window
// on the test screen; a viewer the user moved stays where it was put.
TEST_F(Ui, ViewersOpenBesideTheMainWindowAndStayWhereTheUserPutsThem) {
  const QRect screen = program->mainform->screen()->availableGeometry();
  ASSERT_GE(screen.width(), 1600);
  program->mainform->findChild<QAction*>("open1")->trigger();   // shows the preview
  control<QAbstractButton>("Button2")->click();                 // "RGB>display"
  QTest::mouseClick(program->displayform->Image1, Qt::LeftButton, {}, QPoint(100, 100));
  QApplication::processEvents();

  const QRect mainframe = program->mainform->frameGeometry();
  std::vector<QWidget*> viewers{program->previewform.get(), program->displayform.get(),
                                program->zoom.get()};
  for (QWidget* w : viewers) {
    SCOPED_TRACE(w->objectName().toStdString());
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(screen.contains(w->frameGeometry()));
    EXPECT_FALSE(w->frameGeometry().intersects(mainframe));
    for (QWidget* other : viewers) {
      if (other != w) {
        EXPECT_FALSE(w->frameGeometry().intersects(other->frameGeometry()));
      }
    }
  }
  // The display is sized to the room it has, larger than it was made.
  EXPECT_GT(program->displayform->width(), 403);
  EXPECT_GT(program->displayform->height(), 293);

  program->previewform->move(30, 40);
  program->previewform->hide();
  control<QAbstractButton>("Button6")->click();  // "copy greens" renders the preview
  EXPECT_TRUE(program->previewform->isVisible());
  EXPECT_EQ(program->previewform->pos(), QPoint(30, 40));
}

}  // namespace
}  // namespace orvik::ui::testing
