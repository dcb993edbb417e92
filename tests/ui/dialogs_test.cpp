// The file dialogs: built when first used, started in a folder of this run,
// and gone with everything they showed once they close.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "tests/ui/chartfile.h"
#include "tests/ui/uifixture.h"

namespace orvik::ui::testing {
namespace {

// Qt's shared settings (the test run's own, see main.cpp) poisoned with a
// remembered folder, as a save into /proc/foo once left them. A dialog built
// from them started in /proc, whose scan never ends: the start hung.
class Dialogs : public Ui {
 protected:
  void SetUp() override {
    ASSERT_TRUE(remembered.isValid() && rawfolder.isValid());
    QSettings qt(QSettings::UserScope, "QtProject");
    ASSERT_TRUE(qt.fileName().startsWith(QDir::homePath())) << qt.fileName().toStdString();
    qt.setValue("FileDialog/lastVisited", QUrl::fromLocalFile(remembered.path()).toString());
    qt.setValue("FileDialog/history", QStringList{QUrl::fromLocalFile(remembered.path()).toString()});
    qt.sync();
    Ui::SetUp();
  }
  void TearDown() override {
    Ui::TearDown();
    QSettings(QSettings::UserScope, "QtProject").remove("FileDialog");
  }

  QTemporaryDir remembered, rawfolder;
};

TEST_F(Dialogs, StartInTheLastRawsFolderElseTheCurrentOneNeverInTheRememberedOne) {
  EXPECT_TRUE(program->mainform->findChildren<QFileDialog*>().isEmpty())
      << "a dialog was built at start";

  prompts.files = {std::nullopt, rawfolder.filePath("a.crw"), std::nullopt};
  QAction* open = program->mainform->findChild<QAction*>("open1");
  open->trigger();  // cancelled
  open->trigger();  // a.crw chosen (there is no such file)
  open->trigger();
  std::string name;
  program->platform.savedialog(name, ".jpg");

  ASSERT_EQ(prompts.dialogs.size(), 4u);
  const std::string current = QDir::currentPath().toStdString();
  const std::string raws = rawfolder.path().toStdString();
  EXPECT_EQ(prompts.dialogs[0].folder.toStdString(), current);
  EXPECT_EQ(prompts.dialogs[1].folder.toStdString(), current);
  EXPECT_EQ(prompts.dialogs[2].folder.toStdString(), raws);
  EXPECT_EQ(prompts.dialogs[3].dialog, "SaveDialog1");
  EXPECT_EQ(prompts.dialogs[3].folder.toStdString(), raws);
}

// Saving was silent, and the save dialog offered neither a name nor a type.
TEST_F(Dialogs, SaveSuggestsTheRawsNameWithTheTypeAndSaysWhatItSaved) {
  const QString raw = rawfolder.filePath("scene.crw");
  prompts.files = {raw,                                    // open (not a raw: an error box)
                   std::nullopt,                           // savejpg, cancelled
                   rawfolder.filePath("out"),              // savetiff as out
                   std::nullopt,                           // savejpg: offers out again
                   rawfolder.filePath("next.crw"),         // open another
                   std::nullopt};                          // savetiff: offers next.TIF
  auto item = [&](const char* name) { program->mainform->findChild<QAction*>(name)->trigger(); };
  for (const char* name : {"open1", "save1", "savetiff1"}) item(name);
  EXPECT_EQ(program->mainform->Memo1->toPlainText().split('\n').last(), "saved " + rawfolder.filePath("out.TIF"));
  for (const char* name : {"save1", "open1", "savetiff1"}) item(name);

  ASSERT_EQ(prompts.dialogs.size(), 6u);
  auto offered = [&](int k) {
    const auto& d = prompts.dialogs[k];
    return (d.preselected.value(0) + " | " + d.filter).toStdString();
  };
  EXPECT_EQ(offered(1), (rawfolder.filePath("scene.jpg") + " | JPEG (*.jpg)").toStdString());
  EXPECT_EQ(offered(2), (rawfolder.filePath("scene.TIF") + " | TIFF (*.TIF)").toStdString());
  EXPECT_EQ(offered(3), (rawfolder.filePath("out") + " | JPEG (*.jpg)").toStdString());
  EXPECT_EQ(offered(5), (rawfolder.filePath("next.TIF") + " | TIFF (*.TIF)").toStdString());
  EXPECT_TRUE(QFileInfo::exists(rawfolder.filePath("out.TIF")));
}

// The file name box's completion list was left on screen after the dialog
// closed, and swallowed the next click (the File menu did not open).
TEST_F(Ui, CompletionListClosesWithTheDialog) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"scene1.crw", "scene2.crw"}) QFile(dir.filePath(name)).open(QIODevice::WriteOnly);

  struct Typing : AnsweringPrompts {
    QString folder;
    bool listshown = false;
    bool choosefile(QFileDialog& dialog, QString& name) override {
      dialog.setDirectory(folder);
      dialog.show();
      auto* box = dialog.findChild<QLineEdit*>("fileNameEdit");
      if (!box || !box->completer()) return false;
      box->setFocus();
      QTest::keyClicks(box, "scene1");
      QCompleter* c = box->completer();
      for (int i = 0; i < 500 && c->completionCount() == 0; ++i) QTest::qWait(10);
      c->complete();
      listshown = c->popup()->isVisible();
      box->setText("scene1.crw");  // the list stays open, as when typed to the end
      name = folder + "/scene1.crw";
      QMetaObject::invokeMethod(&dialog, "accept");
      return true;
    }
  } typing;
  typing.folder = dir.path();
  program->platform.setprompts(&typing);
  std::string name;
  ASSERT_TRUE(program->platform.opendialog(name));
  ASSERT_TRUE(typing.listshown);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  const QList<QCompleter*> lists = program->mainform->findChildren<QCompleter*>();
  ASSERT_FALSE(lists.isEmpty());
  for (QCompleter* c : lists) EXPECT_FALSE(c->popup()->isVisible());

  // A folder typed with Enter pressed at once is listed after the dialog has
  // closed, and the list then opened by itself, left over the main window.
  for (QCompleter* c : lists) {
    c->popup()->show();
    QApplication::processEvents();
    EXPECT_FALSE(c->popup()->isVisible());
  }
  // The save dialog's list too.
  prompts.files = {std::nullopt};
  program->platform.setprompts(&prompts);
  program->platform.savedialog(name, ".jpg");
  auto* save = program->mainform->findChild<QFileDialog*>("SaveDialog1");
  ASSERT_NE(save, nullptr);
  ASSERT_FALSE(save->findChildren<QCompleter*>().isEmpty());
  for (QCompleter* c : save->findChildren<QCompleter*>()) {
    c->popup()->show();
    QApplication::processEvents();
    EXPECT_FALSE(c->popup()->isVisible());
  }
}

// Answering No to the replace question left no trace, beside the "saved"
// line of every other save.
TEST_F(Dialogs, AReplaceAnsweredNoKeepsTheFileAndSaysSo) {
  const QString out = rawfolder.filePath("out");
  prompts.files = {out, out, out};
  QAction* savetiff = program->mainform->findChild<QAction*>("savetiff1");
  savetiff->trigger();
  const QString written = rawfolder.filePath("out.TIF");
  QFile file(written);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("kept");
  file.close();

  prompts.answer = false;
  savetiff->trigger();
  EXPECT_EQ(prompts.questions.size(), 1u);
  EXPECT_EQ(program->mainform->Memo1->toPlainText().split('\n').last(), "not saved: " + written + " kept");
  EXPECT_EQ(QFileInfo(written).size(), 4);

  prompts.answer = true;
  savetiff->trigger();
  EXPECT_EQ(program->mainform->Memo1->toPlainText().split('\n').last(), "saved " + written);
  EXPECT_EQ(QFileInfo(written).size(), 12317410);
}

// Saving right after AUTO wrote the display's green start fill without a
// word; the log now says so before the dialog, and says when the display
// holds an image drawn before the current raw was opened or before the spin
// edits changed.
TEST_F(Dialogs, SavingTheDisplayBeforeItHoldsTheCurrentImageSaysSo) {
  auto lastline = [&] { return program->mainform->Memo1->toPlainText().split('\n').last(); };
  QAction* save = program->mainform->findChild<QAction*>("save1");
  save->trigger();  // cancelled
  EXPECT_TRUE(lastline().startsWith("note: nothing has been drawn into the display window yet")) << lastline().toStdString();

  // "Add Bayer" draws into the display without showing it.
  control<QAbstractButton>("Button1")->click();
  EXPECT_FALSE(program->displayform->isVisible());
  program->mainform->Memo1->setPlainText("drawn");
  save->trigger();
  program->mainform->findChild<QAction*>("savetiff1")->trigger();
  EXPECT_EQ(program->mainform->Memo1->toPlainText(), "drawn");

  const std::string chart = writechart(rawfolder);
  prompts.files = {QString::fromStdString(chart), std::nullopt};
  program->mainform->findChild<QAction*>("open1")->trigger();
  save->trigger();
  EXPECT_EQ(lastline().toStdString(),
            "note: the display window still shows an image drawn before " + chart + " was opened; Colorman draws "
            "the current one");
  control<QAbstractButton>("Colorman")->click();
  program->mainform->Memo1->setPlainText("drawn");
  save->trigger();
  EXPECT_EQ(program->mainform->Memo1->toPlainText(), "drawn");

  // A spin edit changed since (a white balance picked on the display sets
  // two): the save writes the image as drawn, without the change.
  program->mainform->spin(Spin::red)->setValue(112);
  save->trigger();
  EXPECT_EQ(lastline().toStdString(), "note: the spin edits have changed since the display image was drawn, so this "
                                      "saves it as drawn; Colorman draws it with them");
  program->mainform->spin(Spin::red)->setValue(130);  // back to the values it was drawn with
  program->mainform->Memo1->setPlainText("drawn");
  save->trigger();
  EXPECT_EQ(program->mainform->Memo1->toPlainText(), "drawn");
}

// The 16-bit save's name ends in "-16.tif", added after the chosen name
// without its extension: taking the name the dialog offered (scene-16.tif)
// wrote scene-16-16.tif.
TEST_F(Dialogs, TheSixteenBitSaveWritesTheNameOfferedAndTypedNamesOnceTagged) {
  prompts.files = {rawfolder.filePath("scene.crw")};  // not a raw: an error box, but the dialogs take its name
  program->mainform->findChild<QAction*>("open1")->trigger();
  QAction* save16 = program->mainform->findChild<QAction*>("savetiff161");
  ASSERT_NE(save16, nullptr);
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {
      {"scene-16.tif", "scene-16.tif"}, {"scene", "scene-16.tif"},       {"scene-16", "scene-16.tif"},
      {"scene.tif", "scene-16.tif"},    {"my.scene-16.TIF", "my.scene-16.tif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    prompts.dialogs.clear();
    prompts.files = {rawfolder.filePath(c.typed)};
    save16->trigger();
    ASSERT_EQ(prompts.dialogs.size(), 1u);
    EXPECT_EQ(prompts.dialogs[0].filter, "16-bit TIFF (*-16.tif)");
    if (&c == &cases[0]) {  // the raw's name, tagged once
      EXPECT_EQ(prompts.dialogs[0].preselected, QStringList{rawfolder.filePath("scene-16.tif")});
    }
    EXPECT_EQ(program->mainform->Memo1->toPlainText().split('\n').last(), "saved " + rawfolder.filePath(c.written));
    EXPECT_TRUE(QFile::remove(rawfolder.filePath(c.written)));
    EXPECT_EQ(QDir(rawfolder.path()).entryList(QDir::Files), QStringList{});
  }
}

}  // namespace
}  // namespace orvik::ui::testing
