// Raws opened without the dialog: dropped on a window, chosen from File >
// recent, or opened again by File > revert; the recent list kept in the
// user's settings between runs.
#include <QAbstractButton>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <cstring>

#include "image/planes.h"
#include "image/views.h"
#include "tests/ui/chartfile.h"
#include "tests/ui/uifixture.h"

namespace orvik::ui::testing {
namespace {

QAction* fileitem(Program& program, const char* name) {
  for (QAction* item : program.mainform->menuBar()->actions().constFirst()->menu()->actions())
    if (item->objectName() == name) return item;
  ADD_FAILURE() << "no File item " << name;
  return nullptr;
}

// What an open leaves: the log, the sensor plane and the preview shown.
struct Opened {
  QString log;
  std::vector<std::uint16_t> ccd;
  QImage preview;
  QString caption;
};
Opened opened(Program& program) {
  Opened o{program.mainform->Memo1->toPlainText(), {}, program.previewform->image1->image(),
           program.previewform->windowTitle()};
  o.ccd.assign(ccdplane, ccdplane + sizeof ccdplane / sizeof ccdplane[0]);
  return o;
}

QMimeData* urls(const QStringList& files) {
  auto* data = new QMimeData;
  QList<QUrl> list;
  for (const QString& f : files) list << QUrl::fromLocalFile(f);
  data->setUrls(list);
  return data;
}

// A drag entering `target` and dropped there; true when the drop was taken.
bool drop(QWidget* target, const QStringList& files) {
  std::unique_ptr<QMimeData> data(urls(files));
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent dropped(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &dropped);
  QApplication::processEvents();  // the open runs once the drop has ended
  return dropped.isAccepted();
}

TEST_F(Ui, ADroppedRawOpensAsTheOpenDialogsChoiceDoesOnEveryWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString raw = QString::fromStdString(writechart(dir));
  prompts.files = {raw};
  program->mainform->findChild<QAction*>("open1")->trigger();
  const Opened bydialog = opened(*program);
  ASSERT_TRUE(bydialog.log.endsWith("decode done ")) << bydialog.log.toStdString();

  QWidget* targets[] = {program->mainform->Memo1, program->mainform.get(), program->previewform.get(),
                        program->displayform->viewport(), program->zoom.get()};
  for (QWidget* target : targets) {
    std::memset(ccdplane, 0, sizeof ccdplane);
    program->mainform->Memo1->setPlainText("before");
    program->previewform->image1->setbitmap(Bitmap{});
    ran.clear();
    ASSERT_TRUE(drop(target, {raw})) << target->objectName().toStdString();
    EXPECT_EQ(ran, std::vector<QString>{"dropClick"});
    const Opened bydrop = opened(*program);
    EXPECT_EQ(bydrop.log, bydialog.log) << target->objectName().toStdString();
    EXPECT_TRUE(bydrop.ccd == bydialog.ccd) << target->objectName().toStdString();
    EXPECT_EQ(bydrop.preview, bydialog.preview) << target->objectName().toStdString();
  }
  EXPECT_EQ(prompts.dialogs.size(), 1u);  // a drop asks for nothing

  // A raw that does not decode: the same log and error box either way.
  const QString broken = dir.filePath("broken.crw");
  QFile b(broken);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.write(QByteArray(600, 'x'));
  b.close();
  prompts.files = {broken};
  program->mainform->findChild<QAction*>("open1")->trigger();
  const QString failedlog = program->mainform->Memo1->toPlainText();
  ASSERT_EQ(prompts.told.size(), 1u);
  program->mainform->Memo1->clear();
  ASSERT_TRUE(drop(program->zoom.get(), {broken}));
  EXPECT_EQ(program->mainform->Memo1->toPlainText(), failedlog);
  ASSERT_EQ(prompts.told.size(), 2u);
  EXPECT_EQ(prompts.told[1], prompts.told[0]);
  EXPECT_TRUE(prompts.told[1].second);  // an error box

  // Anything but one local raw is left to the window (and Memo1 takes no
  // file name as text).
  const QString other = dir.filePath("photo.jpg");
  QFile(other).open(QIODevice::WriteOnly);
  program->mainform->Memo1->setPlainText("before");
  ran.clear();
  for (const QStringList& files : {QStringList{other}, QStringList{raw, raw}, QStringList{dir.path()}})
    EXPECT_FALSE(drop(program->mainform.get(), files)) << files.join(",").toStdString();
  EXPECT_TRUE(ran.empty());
}

TEST_F(Ui, RecentListsTheLastEightRawsNewestFirstAcrossRuns) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList raws;
  for (int k = 0; k < 10; ++k) raws << QString::fromStdString(writechart(dir, QString("r%1.crw").arg(k)));
  // Opened in turn, r3 twice; a failed open is not listed.
  const QString broken = dir.filePath("broken.crw");
  QFile b(broken);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.write("not a raw");
  b.close();
  const QStringList order{raws[0], raws[1], raws[2], raws[3], broken, raws[4], raws[5], raws[6],
                          raws[7], raws[8], raws[3], raws[9]};
  for (const QString& f : order) ASSERT_TRUE(drop(program->mainform.get(), {f}));

  // A later run reads the list from the settings.
  program.reset();
  orvik::testing::resetall();
  program = std::make_unique<Program>();
  program->platform.setprompts(&prompts);
  program->commands.started = [this](const QString& h) { ran.push_back(h); };
  program->start();
  QMenu* recent = program->mainform->recent1;
  ASSERT_NE(recent, nullptr);
  emit recent->aboutToShow();
  QStringList listed;
  for (QAction* a : recent->actions()) listed << a->toolTip();
  EXPECT_EQ(listed, (QStringList{raws[9], raws[3], raws[8], raws[7], raws[6], raws[5], raws[4], raws[2]}));
  EXPECT_EQ(recent->actions().constFirst()->text(), "&1 r9.crw");

  // An entry opens its raw; one whose file has gone is disabled.
  ASSERT_TRUE(QFile::remove(raws[8]));
  emit recent->aboutToShow();
  EXPECT_FALSE(recent->actions()[2]->isEnabled());
  ran.clear();
  program->mainform->Memo1->clear();
  recent->actions()[1]->trigger();
  EXPECT_EQ(ran, std::vector<QString>{"recent1Click"});
  EXPECT_TRUE(program->mainform->Memo1->toPlainText().endsWith("decode done "));
  emit recent->aboutToShow();
  EXPECT_EQ(recent->actions().constFirst()->toolTip(), raws[3]);
}

// Two raws of the same name from different folders (a camera numbers its
// files anew on every card) read alike in the list; they name their folders.
// A "&" in a name was taken as the entry's key and not shown.
TEST_F(Ui, RecentNamesTheFolderOfRawsThatShareAName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid() && QDir(dir.path()).mkdir("card1") && QDir(dir.path()).mkdir("card2"));
  const QString a = QString::fromStdString(writechart(dir, "card1/IMG_0001.crw"));
  const QString b = QString::fromStdString(writechart(dir, "card2/IMG_0001.crw"));
  const QString c = QString::fromStdString(writechart(dir, "card2/R&D.crw"));
  for (const QString& f : {a, b, c}) ASSERT_TRUE(drop(program->mainform.get(), {f}));
  QMenu* recent = program->mainform->recent1;
  emit recent->aboutToShow();
  QStringList shown;
  for (QAction* item : recent->actions()) shown << item->text();
  EXPECT_EQ(shown, (QStringList{"&1 R&&D.crw", "&2 IMG_0001.crw  (" + QDir::toNativeSeparators(dir.filePath("card2")) + ")",
                                "&3 IMG_0001.crw  (" + QDir::toNativeSeparators(dir.filePath("card1")) + ")"}));
}

TEST_F(Ui, RevertOpensTheCurrentRawAgain) {
  QAction* revert = fileitem(*program, "revert1");
  ASSERT_NE(revert, nullptr);
  QMenu* file = program->mainform->menuBar()->actions().constFirst()->menu();
  emit file->aboutToShow();
  EXPECT_FALSE(revert->isEnabled());  // nothing open yet

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString raw = QString::fromStdString(writechart(dir));
  ASSERT_TRUE(drop(program->previewform.get(), {raw}));
  const Opened first = opened(*program);
  emit file->aboutToShow();
  EXPECT_TRUE(revert->isEnabled());

  // Changes to the planes are dropped; a failed open in between keeps the
  // current raw.
  program->mainform->findChild<QAbstractButton*>("addpat")->click();
  ASSERT_FALSE(opened(*program).ccd == first.ccd);
  prompts.files = {dir.filePath("missing.crw")};
  program->mainform->findChild<QAction*>("open1")->trigger();
  ran.clear();
  revert->trigger();
  EXPECT_EQ(ran, std::vector<QString>{"revert1Click"});
  const Opened again = opened(*program);
  EXPECT_TRUE(again.ccd == first.ccd);
  EXPECT_EQ(again.log, first.log);
  EXPECT_EQ(again.preview, first.preview);
}

// A raw dropped after one chosen in the dialog: the save dialog offered the
// earlier raw's name, and the open dialog started in its folder. A later run
// starts in the folder of the newest recent raw, not the current one.
TEST_F(Ui, TheDialogsFollowARawOpenedWithoutThemAndALaterRunStartsAtTheNewestRecent) {
  QTemporaryDir first, second;
  ASSERT_TRUE(first.isValid() && second.isValid());
  prompts.files = {QString::fromStdString(writechart(first, "a.crw"))};
  program->mainform->findChild<QAction*>("open1")->trigger();
  ASSERT_TRUE(drop(program->displayform.get(), {QString::fromStdString(writechart(second, "b.crw"))}));

  prompts.dialogs.clear();
  program->mainform->findChild<QAction*>("save1")->trigger();  // cancelled
  program->mainform->findChild<QAction*>("open1")->trigger();  // cancelled
  ASSERT_EQ(prompts.dialogs.size(), 2u);
  EXPECT_EQ(prompts.dialogs[0].preselected, QStringList{second.filePath("b.jpg")});
  EXPECT_EQ(prompts.dialogs[0].folder, second.path());
  EXPECT_EQ(prompts.dialogs[1].folder, second.path());

  program.reset();
  orvik::testing::resetall();
  program = std::make_unique<Program>();
  program->platform.setprompts(&prompts);
  prompts.dialogs.clear();
  program->mainform->findChild<QAction*>("open1")->trigger();
  ASSERT_EQ(prompts.dialogs.size(), 1u);
  EXPECT_EQ(prompts.dialogs[0].folder, second.path());
  EXPECT_NE(second.path(), QDir::currentPath());
}

}  // namespace
}  // namespace orvik::ui::testing
