// The command map: a click on a control runs the core command of the handler
// the main window's tables name, seen by what that command does.
#include <QAbstractButton>
#include <QFileInfo>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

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

// Every change of a rendering spin edit re-renders the RGB preview at step 8;
// Spinblack runs the handler of Spinwhite.
TEST_F(Ui, SpinEditChangesRenderThePreviewAtStep8) {
  const std::pair<const char*, const char*> spins[] = {
      {"Spinred", "SpinredChange"},     {"Spingreen", "SpingreenChange"},
      {"Spinblue", "SpinblueChange"},   {"Spingamma", "SpingammaChange"},
      {"SpinSata", "SpinSataChange"},   {"Spinsatb", "SpinsatbChange"},
      {"Spinwhite", "SpinwhiteChange"}, {"Spinblack", "SpinwhiteChange"}};
  for (auto [name, handler] : spins) {
    previewbitmap = Bitmap{};
    ran.clear();
    auto* spin = control<QSpinBox>(name);
    spin->setValue(spin->value() + 1);
    EXPECT_EQ(ran, std::vector<QString>{handler}) << name;
    EXPECT_EQ(previewbitmap.width, 297) << name;
    EXPECT_EQ(previewbitmap.height, 216) << name;
  }
  EXPECT_TRUE(program->previewform->isVisible());
  EXPECT_EQ(program->previewform->image1->image().size(), QSize(297, 216));
}

TEST_F(Ui, PreviewButtonRendersAtStep4) {
  control<QAbstractButton>("preview")->click();
  EXPECT_EQ(ran, std::vector<QString>{"previewClick"});
  EXPECT_EQ(program->previewform->image1->image().size(), QSize(594, 432));
}

TEST_F(Ui, ColormanDrawsTheColourPlaneAtFullSize) {
  rgb(7, 3)[redidx] = 1000;
  control<QSpinBox>("Spingamma")->setValue(150);  // gamlin as the preview computes it
  control<QAbstractButton>("Colorman")->click();
  EXPECT_EQ(ran.back(), "ColormanClick");
  EXPECT_GT(qRed(displaypixel(*program, 7, 3)), 100);
  EXPECT_EQ(displaypixel(*program, 8, 3), qRgb(0, 0, 0));
}

TEST_F(Ui, DebugMenuTracesIntoTheLogAndShowsTheCurveConstants) {
  menuitem(*program->mainform, "testcolor1")->trigger();
  const QStringList lines = program->mainform->Memo1->toPlainText().split('\n');
  // One trace per grey value 0, 1, 10, 40, 500, 1000, each ending "done ...".
  EXPECT_EQ(lines.filter(QRegularExpression("^done ")).size(), 6) << lines.join('|').toStdString();
  menuitem(*program->mainform, "showgamlin1")->trigger();
  menuitem(*program->mainform, "showknee1")->trigger();
  const std::vector<QString> handlers{"testcolor1Click", "showgamlin1Click", "showknee1Click"};
  EXPECT_EQ(ran, handlers);
  ASSERT_EQ(prompts.told.size(), 2u);
  EXPECT_TRUE(prompts.told[0].first.startsWith("1.47035")) << prompts.told[0].first.toStdString();
  EXPECT_FALSE(prompts.told[0].second);
  EXPECT_EQ(prompts.told[1].first, "0.03928");
}

TEST_F(Ui, SaveDecodedWritesTheSensorPlane) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  prompts.files = {dir.filePath("plane.crw")};
  menuitem(*program->mainform, "savedecoded1")->trigger();
  EXPECT_EQ(ran, std::vector<QString>{"savedecoded1Click"});
  EXPECT_EQ(QFileInfo(dir.filePath("plane.bin")).size(), qint64(2376) * 1728 * 2);
}

// No control is a dead stub: each one is enabled and reaches the command of
// the handler it names (dialogs cancelled, planes zero).
TEST_F(Ui, EveryControlRunsItsHandler) {
  QStringList dead;
  for (QAbstractButton* b : program->mainform->centralWidget()->findChildren<QAbstractButton*>(
           Qt::FindDirectChildrenOnly)) {
    ran.clear();
    b->click();
    if (ran != std::vector<QString>{b->property("handler").toString()}) dead << b->objectName();
  }
  for (QAction* menu : program->mainform->menuBar()->actions())
    for (QAction* item : menu->menu()->actions()) {
      if (item->isSeparator() || item->objectName() == "quit1") continue;  // no command: it closes
      if (item->menu()) continue;  // File > recent, whose entries the recent raws' test runs
      ran.clear();
      item->trigger();
      if (ran != std::vector<QString>{item->property("handler").toString()})
        dead << item->objectName();
    }
  ran.clear();
  program->zoom->savetiff1->trigger();
  if (ran != std::vector<QString>{"savetiff1Click"}) dead << "zoom.savetiff1";
  EXPECT_TRUE(dead.isEmpty()) << dead.join(", ").toStdString();
}

// Twenty-odd experimental buttons gave no hint what they do: each control
// has a one-line tooltip, its own (no two alike).
TEST_F(Ui, EveryButtonAndMenuItemHasItsOwnOneLineTooltip) {
  std::map<QString, QString> tips;  // tooltip -> control
  auto check = [&](const QString& name, const QString& tip) {
    EXPECT_FALSE(tip.isEmpty()) << name.toStdString();
    EXPECT_FALSE(tip.contains('\n')) << name.toStdString();
    const auto [at, fresh] = tips.emplace(tip, name);
    EXPECT_TRUE(fresh) << name.toStdString() << " says the same as " << at->second.toStdString();
  };
  for (QAbstractButton* b : program->mainform->centralWidget()->findChildren<QAbstractButton*>(
           Qt::FindDirectChildrenOnly))
    check(b->objectName(), b->toolTip());
  for (QAction* menu : program->mainform->menuBar()->actions())
    for (QAction* item : menu->menu()->actions())
      if (!item->isSeparator()) check(item->objectName(), item->toolTip());
  check("zoom.savetiff1", program->zoom->savetiff1->toolTip());
  check("zoom.SpinEdit1", program->zoom->SpinEdit1->toolTip());
  // Buttons, menu items (recent and revert, and three photographer's extras), zoom.
  EXPECT_EQ(tips.size(), 25u + 14u + 2u);
}

}  // namespace
}  // namespace orvik::ui::testing
