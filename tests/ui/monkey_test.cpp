// The monkey: thousands of random events from a fixed seed, driven through
// the windows as a user would cause them: every button and menu item, the
// spin edits set to 0, to their maxima, to anything between and to typed
// text, file dialogs answered with good, bad and missing files or cancelled,
// replace questions answered both ways, clicks anywhere on the display image
// (and beyond its edges), zoom factors, Escape on the viewers.
//
// After every event the program must be in a working state: no command still
// running, no busy cursor, no modal window left, the main window shown and
// usable, the bitmaps at their sizes, the zoom inside the image. Arithmetic
// faults must arrive as error messages. A watchdog ends the process if one
// event takes more than two minutes (a hang). The long passes over the full
// planes (AUTO, Colorman, HQ interp, the reconstruction passes) are drawn
// rarely, so the run stays short; ORVIK_MONKEY_EVENTS sets the count.
#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "commands/zoom.h"
#include "image/arith.h"
#include "image/planes.h"
#include "image/views.h"
#include "output/zoom.h"
#include "rawinput/rawencoder.h"
#include "tests/ui/uifixture.h"

namespace orvik::ui::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Ends the process when the event in hand does not finish: a hang shows as a
// failed test with the event named, not as a CI job that never ends.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : limit_(limit), thread_([this] { watch(); }) {}
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  void beat(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    event_ = event;
    since_ = Clock::now();
  }

 private:
  void watch() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::lock_guard<std::mutex> lock(mutex_);
      if (Clock::now() - since_ > limit_) {
        std::fprintf(stderr, "monkey: no progress for %lld s in event: %s\n",
                     static_cast<long long>(limit_.count()), event_.c_str());
        std::abort();
      }
    }
  }
  std::chrono::seconds limit_;
  std::mutex mutex_;
  std::string event_ = "start";
  Clock::time_point since_ = Clock::now();
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The files a dialog may be answered with.
struct Files {
  QTemporaryDir dir;
  QString chart, garbage, missing, folder;
  Files() {
    // A smooth ramp with some column structure, encoded with table set 2.
    std::vector<std::uint16_t> mosaic(std::size_t(imgwidth) * imgheight);
    for (int y = 0; y < imgheight; ++y)
      for (int x = 0; x < imgwidth; ++x)
        mosaic[std::size_t(y) * imgwidth + x] = std::uint16_t(40 + (x + 2 * y) / 6 + (x % 2) * 40 + (y % 2) * 25);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(encoderaw(mosaic, 2, bytes).ok);
    chart = dir.filePath("chart.crw");
    write(chart, bytes);
    std::vector<std::uint8_t> noise(30000);
    std::mt19937 rng(3);
    for (auto& b : noise) b = std::uint8_t(rng());
    garbage = dir.filePath("garbage.crw");
    write(garbage, noise);
    missing = dir.filePath("nothere.crw");
    folder = dir.path();
  }
  static void write(const QString& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

class Monkey {
 public:
  Monkey(Program& program, AnsweringPrompts& prompts, Files& files)
      : program_(program), prompts_(prompts), files_(files), rng_(20261222) {
    for (auto* b : program.mainform->centralWidget()->findChildren<QPushButton*>())
      if (b->isEnabled()) (heavy(b->property("handler").toString()) ? slowbuttons_ : buttons_).push_back(b);
    for (QAction* menu : program.mainform->menuBar()->actions())
      for (QAction* item : menu->menu()->actions())
        if (item->property("handler").isValid() && item->isEnabled()) (heavy(item->property("handler").toString()) ? slowitems_ : items_).push_back(item);
    spins_ = program.mainform->centralWidget()->findChildren<SpinEdit*>();
    zoomsize_ = {zoombitmap.width, zoombitmap.height};
  }

  // One random event; returns its description.
  std::string step() {
    prompts_.files.clear();
    prompts_.files.push_back(dialoganswer());
    prompts_.answer = coin();
    const int pick = below(100);
    if (pick < 25) return spinedit();
    if (pick < 30) return defaults();
    if (pick < 36) return zoomspin();
    if (pick < 52) return clickdisplay();
    if (pick < 74) return press(buttons_);
    if (pick < 84) return trigger(items_);
    if (pick < 87) return savezoom();
    if (pick < 90) return escape();
    if (pick < 93) return fault();
    if (pick < 95) return keyopen();
    // The long passes mostly with sound settings, so that they run through
    // instead of ending at their first preview's fault.
    const std::string settings = below(3) != 0 ? defaults() + ", " : "";
    return settings + (below(4) == 0 ? trigger(slowitems_) : press(slowbuttons_));
  }

  // The working state every event must leave.
  void checkstate(const std::string& event) {
    SCOPED_TRACE(event);
    ASSERT_FALSE(program_.commands.running());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "busy cursor left";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "modal window left";
    EXPECT_TRUE(program_.mainform->isVisible());
    EXPECT_TRUE(program_.mainform->isEnabled());
    for (SpinEdit* s : spins_) EXPECT_TRUE(s->value() >= s->minimum() && s->value() <= s->maximum());
    EXPECT_EQ(displaybitmap.width, imgwidth);
    EXPECT_EQ(displaybitmap.height, imgheight);
    EXPECT_EQ(program_.displayform->Image1->image().size(), QSize(imgwidth, imgheight));
    EXPECT_EQ(QSize(zoombitmap.width, zoombitmap.height), zoomsize_);
    EXPECT_TRUE(zoomfactor >= 1 && zoomfactor <= 99) << zoomfactor;
    EXPECT_TRUE(zoomleft >= 0 && zoomleft < imgwidth && zoomtop >= 0 && zoomtop < imgheight)
        << zoomleft << "," << zoomtop;
    const QImage& preview = program_.previewform->image1->image();
    EXPECT_TRUE(preview.width() <= imgwidth / 2 && preview.height() <= imgheight / 2) << "preview size";
    for (std::size_t k = toldseen_; k < prompts_.told.size(); ++k)
      EXPECT_FALSE(prompts_.told[k].first.isEmpty()) << "an empty message";
    if (expectfault_) {
      bool arithmetic = false;
      for (std::size_t k = toldseen_; k < prompts_.told.size(); ++k) {
        const QString first = prompts_.told[k].first.section('\n', 0, 0);  // the fault; its cause follows
        arithmetic = arithmetic || (prompts_.told[k].second && (first == divbyzerotext || first == invalidoptext));
      }
      EXPECT_TRUE(arithmetic) << "an arithmetic fault did not show as a message";
    }
    faults_ += expectfault_;
    for (std::size_t k = toldseen_; k < prompts_.told.size(); ++k) errors_ += prompts_.told[k].second;
    toldseen_ = prompts_.told.size();
    expectfault_ = false;
  }

  int faults() const { return faults_; }
  int errors() const { return errors_; }
  std::size_t slowcontrols() const { return slowbuttons_.size() + slowitems_.size(); }
  std::size_t controls() const { return buttons_.size() + items_.size(); }
  // Buttons, menu items and spin edits of the main window never drawn so far.
  QStringList unused() const {
    QStringList names;
    for (const auto* list : {&buttons_, &slowbuttons_})
      for (QAbstractButton* b : *list)
        if (!used_.contains(b->objectName())) names << b->objectName();
    for (const auto* list : {&items_, &slowitems_})
      for (QAction* a : *list)
        if (!used_.contains(a->objectName())) names << a->objectName();
    for (SpinEdit* s : spins_)
      if (!used_.contains(s->objectName())) names << s->objectName();
    return names;
  }

 private:
  // Whole-plane passes: a few seconds each in a sanitizer build.
  static bool heavy(const QString& handler) {
    static const QStringList names{"AUTOClick",     "ColormanClick", "hqinterpClick", "fixedgesClick",
                                   "greenedgeClick", "newgreenClick", "Button3Click", "Button7Click",
                                   "best3Click",     "wait1Click",    "Colorcor2Click", "colorcoralClick",
                                   "CoralstripClick", "calcRBClick", "CalcRB2Click", "FIXRBClick"};
    return names.contains(handler);
  }

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool coin() { return below(2) == 0; }

  std::optional<QString> dialoganswer() {
    switch (below(8)) {
      case 0: return std::nullopt;  // cancelled
      case 1: return files_.garbage;
      case 2: return files_.missing;
      case 3: return files_.folder;
      case 4: return files_.dir.filePath(QString("out%1").arg(below(3)));
      case 5: return files_.dir.filePath(QString("out%1.jpg").arg(below(3)));
      default: return files_.chart;
    }
  }

  QString typedtext(int maximum) {
    static const char* texts[] = {"", "abc", "-1", "0", "00", "12a", "9999", "+5", " 7", "1e3"};
    if (coin()) return texts[below(10)];
    return QString::number(below(maximum + 50));
  }

  std::string typeinto(SpinEdit* s) {
    const QString text = typedtext(s->maximum());
    s->setFocus();
    s->selectAll();
    QTest::keyClick(s, Qt::Key_Backspace);
    QTest::keyClicks(s, text);
    QTest::keyClick(s, coin() ? Qt::Key_Return : Qt::Key_Enter);
    return "type \"" + text.toStdString() + "\" into " + s->objectName().toStdString();
  }

  std::string spinedit() {
    SpinEdit* s = spins_[below(int(spins_.size()))];
    used_.insert(s->objectName());
    if (below(4) == 0) return typeinto(s);
    int v;
    switch (below(8)) {
      case 0: v = 0; break;
      case 1: v = s->maximum(); break;
      case 2: v = 1; break;
      default: v = below(s->maximum() + 1); break;
    }
    s->setValue(v);
    return "set " + s->objectName().toStdString() + " to " + std::to_string(v);
  }

  // The user puts the eight rendering settings back to their start values.
  std::string defaults() {
    for (const SpinLimits& l : spinlimits) program_.mainform->spin(l.spin)->setValue(l.preset);
    return "settings to start values";
  }

  std::string zoomspin() {
    SpinEdit* s = program_.zoom->SpinEdit1;
    if (below(3) == 0) return typeinto(s);
    const int v = coin() ? 1 + below(99) : (coin() ? 1 : 99);
    s->setValue(v);
    return "zoom factor " + std::to_string(v);
  }

  std::string clickdisplay() {
    if (!program_.displayform->isVisible() || below(5) == 0) program_.displayform->show();
    int x, y;
    switch (below(4)) {
      case 0: x = coin() ? 0 : imgwidth - 1; y = coin() ? 0 : imgheight - 1; break;  // corners
      case 1: x = below(imgwidth + 40) - 20; y = below(imgheight + 40) - 20; break;   // past the edges
      default: x = below(imgwidth); y = below(imgheight); break;
    }
    static const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    QTest::mouseClick(program_.displayform->Image1, buttons[below(3)], {}, QPoint(x, y));
    return "click display at " + std::to_string(x) + "," + std::to_string(y);
  }

  std::string press(const std::vector<QAbstractButton*>& from) {
    if (from.empty()) return "no button";
    QAbstractButton* b = from[below(int(from.size()))];
    used_.insert(b->objectName());
    QTest::mouseClick(b, Qt::LeftButton);
    return "press " + b->objectName().toStdString();
  }

  std::string trigger(const std::vector<QAction*>& from) {
    if (from.empty()) return "no menu item";
    QAction* a = from[below(int(from.size()))];
    used_.insert(a->objectName());
    a->trigger();
    return "menu " + a->objectName().toStdString();
  }

  std::string savezoom() {
    program_.zoom->savetiff1->trigger();
    return "zoom save tiff";
  }

  std::string escape() {
    QWidget* w = coin() ? static_cast<QWidget*>(program_.displayform.get())
                        : static_cast<QWidget*>(program_.zoom.get());
    w->show();
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w, 200);
    QTest::keyClick(w, Qt::Key_Escape);
    return "escape on " + w->objectName().toStdString();
  }

  std::string keyopen() {
    program_.mainform->activateWindow();
    (void)QTest::qWaitForWindowActive(program_.mainform.get(), 200);
    QTest::keyClick(program_.mainform.get(), Qt::Key_O, Qt::ControlModifier);
    return "ctrl+o";
  }

  // White level equal to black level: rendering the preview divides by zero.
  std::string fault() {
    SpinEdit* white = program_.mainform->spin(Spin::white);
    SpinEdit* black = program_.mainform->spin(Spin::black);
    const int v = below(1025);
    white->setValue(v);
    black->setValue(v);
    QAbstractButton* preview = program_.mainform->findChild<QAbstractButton*>("preview");
    if (!preview || !preview->isEnabled()) return "no preview button";
    QTest::mouseClick(preview, Qt::LeftButton);
    expectfault_ = true;
    return "white = black = " + std::to_string(v) + ", preview";
  }

  Program& program_;
  AnsweringPrompts& prompts_;
  Files& files_;
  std::mt19937 rng_;
  std::vector<QAbstractButton*> buttons_, slowbuttons_;
  std::vector<QAction*> items_, slowitems_;
  QList<SpinEdit*> spins_;
  QSize zoomsize_;
  QSet<QString> used_;
  std::size_t toldseen_ = 0;
  bool expectfault_ = false;
  int faults_ = 0, errors_ = 0;
};

// The offscreen platform's notes about what it cannot do (raise a window) and
// about clicks on controls that ignore presses, thousands of times over,
// would bury a failure's output.
QtMessageHandler previoushandler = nullptr;
void quietplatform(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && (text.startsWith("This plugin does not support") ||
                               text.contains("not accepted by receiving widget")))
    return;
  previoushandler(type, context, text);
}

TEST_F(Ui, MonkeyLeavesTheProgramWorkingAfterThousandsOfRandomEvents) {
  previoushandler = qInstallMessageHandler(quietplatform);
  const char* env = std::getenv("ORVIK_MONKEY_EVENTS");
  const int events = env && *env ? std::atoi(env) : 3000;
  Files files;
  ASSERT_TRUE(files.dir.isValid());
  Monkey monkey(*program, prompts, files);
  // Every button and menu item of the main window (25 and 8), quick and slow.
  ASSERT_GE(monkey.controls() + monkey.slowcontrols(), 30u);
  ASSERT_GT(monkey.slowcontrols(), 5u);
  Watchdog watchdog(std::chrono::seconds(120));

  std::map<std::string, double> slowest;  // the slowest events, to tune the mix
  const auto start = Clock::now();
  for (int i = 0; i < events; ++i) {
    watchdog.beat("event " + std::to_string(i));
    const auto t0 = Clock::now();
    const std::string event = monkey.step();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::string kind = event.substr(0, event.find_first_of("0123456789\""));
    slowest[kind] = std::max(slowest[kind], seconds);
    monkey.checkstate("event " + std::to_string(i) + ": " + event);
    if (HasFatalFailure() || HasNonfatalFailure()) break;  // the first broken state is the one to see
  }
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("monkey: %d events in %.1f s, %d arithmetic faults provoked, %d error messages\n", events,
              total, monkey.faults(), monkey.errors());
  for (const auto& [kind, s] : slowest)
    if (s > 0.5) std::printf("monkey: slowest %s: %.2f s\n", kind.c_str(), s);
  EXPECT_GT(monkey.faults(), 0);
  if (events >= 3000) {
    EXPECT_TRUE(monkey.unused().isEmpty()) << "never used: " << monkey.unused().join(", ").toStdString();
  }

  // Still working: open the chart and zoom into the display.
  prompts.files = {files.chart};
  program->mainform->findChild<QAction*>("open1")->trigger();
  EXPECT_EQ(program->mainform->Memo1->toPlainText().split('\n').back(), "decode done ");
  program->displayform->show();
  QTest::mouseClick(program->displayform->Image1, Qt::LeftButton, {}, QPoint(1000, 800));
  EXPECT_TRUE(program->zoom->isVisible());
  EXPECT_EQ(zoomx, 1000);
  EXPECT_EQ(zoomy, 800);
  qInstallMessageHandler(previoushandler);
}

}  // namespace
}  // namespace orvik::ui::testing
