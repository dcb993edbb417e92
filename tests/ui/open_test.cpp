// File > open through the real open command, its dialog answered: the log
// lines and the sensor preview in the preview window.
#include <QAbstractButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "image/planes.h"
#include "rawinput/rawencoder.h"
#include "tools/lib/chart.h"
#include "tests/ui/uifixture.h"

namespace orvik::ui::testing {
namespace {

// The built-in chart, encoded with table set 2.
std::string writechart(const QTemporaryDir& dir) {
  // The path returned lies inside the caller's temporary folder, so dir must outlive every use of
  // it.
  const std::vector<std::uint16_t> mosaic = tools::makechart();
  std::vector<std::uint8_t> file;
  const Status s = encoderaw(mosaic, 2, file);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns a string.
  EXPECT_TRUE(s.ok) << s.message;
  const std::string path = dir.filePath("chart.crw").toStdString();
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the file
  // is complete before any test opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              std::streamsize(file.size()));
  return path;
}

// Splitting an empty text still yields one empty string, so back() on the result is valid even for
// an empty log.
QStringList memolines(Program& program) {
  return program.mainform->Memo1->toPlainText().split('\n');
}

TEST_F(Ui, CtrlOOpensAChartThroughTheDialogAndShowsTheSensorPreview) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  prompts.files = {QString::fromStdString(writechart(dir))};
  // The key press triggers the menu's shortcut only while the main window is active, hence the
  // wait before it.
  program->mainform->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(program->mainform.get()));
  QTest::keyClick(program->mainform.get(), Qt::Key_O, Qt::ControlModifier);

  EXPECT_EQ(ran, std::vector<QString>{"open1Click"});
  ASSERT_EQ(prompts.dialogs.size(), 1u);
  EXPECT_EQ(prompts.dialogs[0].dialog, "OpenDialog1");
  const QStringList lines = memolines(*program);
  ASSERT_EQ(lines.size(), 7) << lines.join('|').toStdString();
  EXPECT_EQ(lines.mid(0, 5), (QStringList{"hello", "1728", "2376", "3", "2492765332"}));
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}$").match(lines[5]).hasMatch()) << lines[5].toStdString();
  EXPECT_EQ(lines[6], "decode done ");

  EXPECT_TRUE(program->previewform->isVisible());
  EXPECT_EQ(program->previewform->windowTitle(), "decoding RAW file");
  EXPECT_EQ(program->previewform->image1->geometry(), QRect(5, 5, 297, 216));
  const QImage& shown = program->previewform->image1->image();
  ASSERT_EQ(shown.size(), QSize(297, 216));
  // Grey, one sensor sample per pixel: site (8c, 8r) shifted right by two.
  for (auto [c, r] : {std::pair{10, 10}, std::pair{296, 215}, std::pair{150, 3}}) {
    // Pixel (296, 215) comes from site (2368, 1720), for example. The shift brings a sample of up
    // to 1023 down to a grey of at most 255.
    const int v = ccd(8 * c, 8 * r) >> 2;
    EXPECT_EQ(shown.pixel(c, r), qRgb(v, v, v)) << c << "," << r;
  }
  // A blank or flat picture would leave a single entry in the set.
  QSet<QRgb> greys;  // the chart's patches, ramp and edges show
  for (int r = 0; r < 216; ++r)
    for (int c = 0; c < 297; ++c) greys.insert(shown.pixel(c, r));
  EXPECT_GT(greys.size(), 50);
  EXPECT_TRUE(prompts.told.empty());
}

// A file named on the command line: the open runs once the loop does, as a
// command, and gives what the dialog's open of the same file gives.
TEST_F(Ui, AFileGivenAtStartOpensAsTheDialogsChoiceWould) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = writechart(dir);
  program->openatstart(QString::fromStdString(path));
  EXPECT_TRUE(ran.empty());  // not before the message loop runs
  // Runs the event loop until the queued open has been recorded, or fails after a timeout.
  QTRY_COMPARE(ran, std::vector<QString>{"open1Click"});
  EXPECT_TRUE(prompts.dialogs.empty());
  EXPECT_TRUE(program->previewform->isVisible());
  EXPECT_EQ(program->previewform->windowTitle(), "decoding RAW file");
  const QStringList atstart = memolines(*program);
  EXPECT_EQ(atstart.back(), "decode done ");
  // A copy, so that the second open below cannot change the picture it is compared with.
  const QImage shown = program->previewform->image1->image();

  orvik::testing::resetall();
  prompts.files = {QString::fromStdString(path)};
  program->mainform->findChild<QAction*>("open1")->trigger();
  ASSERT_EQ(prompts.dialogs.size(), 1u);
  // The first open showed no dialog, yet its folder is where this dialog starts.
  EXPECT_EQ(prompts.dialogs[0].folder.toStdString(), dir.path().toStdString());  // the raw's folder
  EXPECT_EQ(memolines(*program), atstart);
  EXPECT_EQ(program->previewform->image1->image(), shown);
}

// Each file is opened through the dialog first, and the log and messages of that run become the
// expected result for the start path. The three cases are a file that was never created, one of
// zero bytes and one of plain text.
TEST_F(Ui, AFileGivenAtStartThatCannotBeOpenedIsReportedAsByTheDialogsOpen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::ofstream(dir.filePath("empty.crw").toStdString());
  std::ofstream(dir.filePath("text.crw").toStdString()) << "this is not a raw file at all\n";
  for (const char* name : {"missing.crw", "empty.crw", "text.crw"}) {
    const QString path = dir.filePath(name);
    prompts.files = {path};
    prompts.told.clear();
    program->mainform->findChild<QAction*>("open1")->trigger();
    const QStringList bydialog = memolines(*program);
    const auto toldbydialog = prompts.told;
    EXPECT_TRUE(bydialog.join('\n').contains(path)) << name << ": " << bydialog.join('|').toStdString();

    program->mainform->Memo1->clear();
    prompts.told.clear();
    // Without this the entry left by the dialog's open would satisfy the wait below at once,
    // before the queued open had run.
    ran.clear();
    program->openatstart(path);
    QTRY_COMPARE(ran, std::vector<QString>{"open1Click"});
    EXPECT_EQ(memolines(*program), bydialog) << name;
    EXPECT_EQ(prompts.told, toldbydialog) << name;
  }
}

// No answer is queued in prompts.files, which stands for a cancelled dialog; the log keeps its
// initial text "Memo1".
TEST_F(Ui, CancelledOpenLeavesTheLogAndShowsTheCaption) {
  program->mainform->findChild<QAction*>("open1")->trigger();
  EXPECT_EQ(memolines(*program), QStringList{"Memo1"});
  EXPECT_TRUE(program->previewform->isVisible());
  EXPECT_EQ(program->previewform->windowTitle(), "decoding RAW file");
}

// The progress line: every caption AUTO sets reaches the preview window, and
// the preview is painted while the command still runs.
TEST_F(Ui, AutoShowsEachCaptionAndPaintsWhileItRuns) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  prompts.files = {QString::fromStdString(writechart(dir))};
  // One filter serves two objects: title changes are taken from the preview window, paints from
  // the image inside it. Paints count only while a command runs, so a repaint after AUTO has ended
  // does not hide a missing one.
  struct Watch : QObject {
    Commands* commands = nullptr;
    QWidget* preview = nullptr;
    QStringList captions;
    int paintswhilerunning = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (o == preview && e->type() == QEvent::WindowTitleChange) captions << preview->windowTitle();
      if (o != preview && e->type() == QEvent::Paint && commands->running()) ++paintswhilerunning;
      // False passes the event on, so the watched widgets still paint and change title as usual.
      return false;
    }
  } watch;
  watch.commands = &program->commands;
  watch.preview = program->previewform.get();
  // Installed before the click, or the first captions would be missed.
  program->previewform->installEventFilter(&watch);
  program->previewform->image1->installEventFilter(&watch);

  control<QAbstractButton>("AUTO")->click();

  // Checked without waiting, as the command runs inside click(). The open that AUTO performs adds
  // no entry of its own.
  EXPECT_EQ(ran, std::vector<QString>{"AUTOClick"});
  const QStringList expected{"decoding RAW file",   "Building edge profile",
                             "Copying green layer", "Impoving green layer",
                             "interpolation red and blue layer", "Reducing artifacts",
                             "Preview"};
  // Compares order and number as well, so a repeated, skipped or additional caption fails.
  EXPECT_EQ(watch.captions, expected);
  EXPECT_GT(watch.paintswhilerunning, 0);
  EXPECT_EQ(memolines(*program).back(), "decode done ");
  EXPECT_EQ(program->previewform->image1->image().size(), QSize(297, 216));
  EXPECT_TRUE(prompts.told.empty());
}

}  // namespace
}  // namespace orvik::ui::testing
