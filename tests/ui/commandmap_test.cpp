// The command map: a click on a control runs the core command of the handler
// the main window's tables name, seen by what that command does.
#include <QAbstractButton>
#include <QFileInfo>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include "image/planes.h"
#include "image/views.h"
#include "tests/ui/uifixture.h"

namespace orvik::ui::testing {
namespace {

QAction* menuitem(Tmainform& form, const char* name) {
  for (QAction* menu : form.menuBar()->actions())
    for (QAction* item : menu->menu()->actions())
      if (item->objectName() == name) return item;
  ADD_FAILURE() << "no menu item " << name;
  return nullptr;
}

QRgb displaypixel(Program& program, int x, int y) {
  return program.displayform->Image1->image().pixel(x, y);
}

// Buttons whose command shows something checkable right away.
TEST_F(Ui, ButtonsRunTheirCommands) {
  struct Case {
    const char* button;
    const char* handler;
    std::function<void()> prepare;
    std::function<void(Program&)> check;
  };
  const Case cases[] = {
      {"Button4", "Button4Click", [] { ccd(5, 5) = 400; },
       [](Program& p) {  // the sensor plane as grey at full size
         EXPECT_TRUE(p.displayform->isVisible());
         EXPECT_EQ(displaypixel(p, 5, 5), qRgb(100, 100, 100));
       }},
      {"Button8", "Button8Click",
       [] {
         rgb(7, 3)[redidx] = 1000;
         rgb(7, 3)[greenidx] = 500;
       },
       [](Program& p) {  // the green layer alone: red and blue stay 0
         EXPECT_TRUE(p.displayform->isVisible());
         const QRgb px = displaypixel(p, 7, 3);
         EXPECT_EQ(qRed(px), 0);
         EXPECT_GT(qGreen(px), 100);
         EXPECT_EQ(qBlue(px), 0);
       }},
      {"Button2", "Button2Click", [] { rgb(7, 3)[redidx] = 1000; },
       [](Program& p) {  // the colour plane: red shows
         EXPECT_TRUE(p.displayform->isVisible());
         EXPECT_GT(qRed(displaypixel(p, 7, 3)), 200);
       }},
      {"Button1", "Button1Click", [] {},
       [](Program& p) {  // the mosaic over the green display: red sites go black
         EXPECT_EQ(displaypixel(p, 2, 2), qRgb(0, 0, 0));
         EXPECT_EQ(displaypixel(p, 3, 2), qRgb(0, 128, 0));
       }},
      {"Button5", "Button5Click", [] {},
       [](Program& p) {  // the mosaic only in the bands with bit 3 of y clear
         EXPECT_EQ(displaypixel(p, 2, 2), qRgb(0, 0, 0));
         EXPECT_EQ(displaypixel(p, 2, 10), qRgb(0, 128, 0));
       }},
      {"Button3", "Button3Click", [] {},
       [](Program& p) {  // ends with the RGB preview at step 8
         EXPECT_TRUE(p.previewform->isVisible());
         EXPECT_EQ(p.previewform->image1->image().size(), QSize(297, 216));
       }},
  };
  for (const Case& c : cases) {
    SetUp();  // a fresh program and planes for each button
    c.prepare();
    ran.clear();
    control<QAbstractButton>(c.button)->click();
    EXPECT_EQ(ran, std::vector<QString>{c.handler}) << c.button;
    c.check(*program);
    EXPECT_TRUE(prompts.told.empty()) << c.button;
  }
}

TEST_F(Ui, SaveMenuItemsWriteTheDisplayAndTheZoomThroughTheSharedDialog) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  prompts.files = {dir.filePath("picture"), dir.filePath("picture.xyz"), dir.filePath("zoomed")};
  menuitem(*program->mainform, "save1")->trigger();
  menuitem(*program->mainform, "savetiff1")->trigger();
  program->zoom->savetiff1->trigger();
  const std::vector<QString> handlers{"save1Click", "savetiff1Click", "savetiff1Click"};
  EXPECT_EQ(ran, handlers);
  ASSERT_EQ(prompts.dialogs.size(), 3u);
  for (const auto& d : prompts.dialogs) EXPECT_EQ(d.dialog, "SaveDialog1");
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("picture.jpg")));
  // The display (2376 x 1728 x 3 bytes) and the much smaller zoom bitmap.
  EXPECT_GT(QFileInfo(dir.filePath("picture.TIF")).size(), 2376 * 1728 * 3);
  const qint64 zoomsize = QFileInfo(dir.filePath("zoomed.TIF")).size();
  EXPECT_GT(zoomsize, qint64(zoomviewwidth) * zoomviewheight * 3);
  EXPECT_LT(zoomsize, 2 * qint64(zoombitmap.width) * zoombitmap.height * 3);
  EXPECT_TRUE(prompts.told.empty());
}

}  // namespace
}  // namespace orvik::ui::testing
