// Where the viewer windows appear. They used to open over the main window's
// buttons and spin edits (the preview at 423, 148 over "BW>disp;" and
// "Colorman"), so clicks meant for the controls landed on the display image.
#include <QAbstractButton>
#include <QScreen>
#include <QTest>

#include "tests/ui/uifixture.h"
#include "image/planes.h"
#include "ui/placement.h"

namespace orvik::ui::testing {
namespace {

// The preview at step 8 with its histogram panel, the zoom, and the display
// that would show the whole image, all with their frames.
const QSize preview(331, 368), zoom(557, 427), display(2392, 1768);

TEST(Placement, BesideTheMainWindowInsideTheScreen) {
  // display: where the display goes, the room beside the preview; zoomclear:
  // whether the zoom keeps clear of it (else it lies over its far corner).
  struct Case {
    const char* screen;
    QRect available, main, display;
    bool zoomclear;
  };
  const Case cases[] = {
      {"1600 x 1000, room to the right", {0, 0, 1600, 1000}, {205, 165, 707, 771}, {912, 368, 688, 632}, false},
      {"1920 x 1080, zoom beside the preview", {0, 0, 1920, 1080}, {205, 165, 707, 771}, {912, 427, 1008, 653},
       true},
      {"second screen with a panel", {1920, 30, 1680, 1020}, {1950, 60, 707, 771}, {2657, 457, 943, 593}, true},
      {"portrait, room below", {0, 0, 1200, 1920}, {205, 165, 707, 771}, {331, 936, 869, 984}, false},
      {"main window moved right, room below", {0, 0, 1600, 1900}, {880, 0, 707, 771}, {331, 771, 1269, 1129},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const ViewerPlaces p = placeviewers(c.main, c.available, preview, zoom, display);
    for (const QRect& r : {p.preview, p.zoom, p.display}) {
      EXPECT_TRUE(c.available.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      EXPECT_FALSE(r.intersects(c.main));
    }
    EXPECT_FALSE(p.preview.intersects(p.zoom));
    EXPECT_FALSE(p.preview.intersects(p.display));
    EXPECT_EQ(p.preview.size(), preview);
    EXPECT_EQ(p.zoom.size(), zoom);
    EXPECT_EQ(p.display, c.display) << p.display.x() << "," << p.display.y() << " " << p.display.width() << "x"
                                    << p.display.height();
    EXPECT_EQ(!p.zoom.intersects(p.display), c.zoomclear);
    if (!c.zoomclear) {
      EXPECT_EQ(p.zoom.bottomRight(), c.available.bottomRight());
    }
  }

  // A huge screen: the display shows the whole image and no more.
  const ViewerPlaces huge = placeviewers({0, 0, 707, 771}, {0, 0, 5000, 4000}, preview, zoom, display);
  EXPECT_EQ(huge.display.size(), display);
  EXPECT_EQ(huge.preview.topLeft(), QPoint(707, 0));
  EXPECT_FALSE(huge.zoom.intersects(huge.display));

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
  const QRect previewframe = program->previewform->frameGeometry();
  const QRect displayframe = program->displayform->frameGeometry();
  for (QWidget* w : std::initializer_list<QWidget*>{program->previewform.get(), program->displayform.get(),
                                                    program->zoom.get()}) {
    SCOPED_TRACE(w->objectName().toStdString());
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(screen.contains(w->frameGeometry()));
    EXPECT_FALSE(w->frameGeometry().intersects(mainframe));
    if (w != program->previewform.get()) {
      EXPECT_FALSE(w->frameGeometry().intersects(previewframe));
    }
  }
  // The preview's outer size as a render at step 8 sets it, with its
  // histogram below: the zoom placed under a shorter one covered the histogram.
  EXPECT_EQ(previewframe.size(), QSize(imgwidth / 8 + 34, imgheight / 8 + 34 + HistogramView::panelheight));
  // The display takes the rest of the screen beside the main window, under
  // the preview, to the screen's right and bottom edges (the image at 100 % is
  // larger than any of this test screen).
  EXPECT_EQ(displayframe.left(), mainframe.right() + 1);
  EXPECT_EQ(displayframe.top(), previewframe.bottom() + 1);
  EXPECT_EQ(displayframe.bottomRight(), screen.bottomRight());
  EXPECT_DOUBLE_EQ(program->displayform->scale(), 1.0);

  program->previewform->move(30, 40);
  program->previewform->hide();
  control<QAbstractButton>("Button6")->click();  // "copy greens" renders the preview
  EXPECT_TRUE(program->previewform->isVisible());
  EXPECT_EQ(program->previewform->pos(), QPoint(30, 40));
}

}  // namespace
}  // namespace orvik::ui::testing
