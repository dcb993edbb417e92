#include "ui/qtplatform.h"

#include <functional>
#include <utility>

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QSignalBlocker>

#include "commands/open.h"
#include "image/planes.h"
#include "output/tiff16.h"
#include "ui/display.h"
#include "ui/placement.h"
#include "ui/rawfiles.h"
#include "ui/orvik.h"
#include "ui/showimage.h"
#include "ui/zoomcode.h"

namespace orvik::ui {

namespace {

QString qt(const std::string& s) { return QString::fromStdString(s); }
// File names go to the core in the file system's own encoding.
std::string filesystemname(const QString& name) { return QFile::encodeName(name).toStdString(); }

// Paint and window-system events only: user input waits for the running
// command to end, so no command can start inside another.
void letpaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// A modal dialog runs inside a command: the busy cursor is lifted meanwhile.
class DialogCursor {
 public:
  DialogCursor() : busy_(QGuiApplication::overrideCursor() != nullptr) {
    if (busy_) QGuiApplication::restoreOverrideCursor();
  }
  ~DialogCursor() {
    if (busy_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }

 private:
  bool busy_;
};

// The file name box's completion list is a popup window of its own. Qt
// leaves it on screen when the dialog closes, where it swallows the next
// click; it goes with the dialog. It also comes back after the dialog has
// closed when the folder typed into the box is listed late (a path typed
// and Enter pressed at once): shown while its dialog is hidden, it is hidden
// again.
class CompletionGuard final : public QObject {
 public:
  explicit CompletionGuard(QFileDialog& dialog) : QObject(&dialog), dialog_(dialog) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !dialog_.isVisible())
      QMetaObject::invokeMethod(static_cast<QWidget*>(watched), &QWidget::hide, Qt::QueuedConnection);
    return false;
  }

 private:
  QFileDialog& dialog_;
};

void guardcompletion(QFileDialog& dialog) {
  // Once a dialog (a class without a meta-object of its own is found by its name).
  if (dialog.findChild<QObject*>("completionguard", Qt::FindDirectChildrenOnly)) return;
  auto* guard = new CompletionGuard(dialog);
  guard->setObjectName("completionguard");
  for (QCompleter* c : dialog.findChildren<QCompleter*>()) c->popup()->installEventFilter(guard);
}

void closecompletion(QFileDialog& dialog) {
  for (QCompleter* c : dialog.findChildren<QCompleter*>())
    if (c->popup() && c->popup()->isVisible()) c->popup()->hide();
}

// The save dialog's filter for a command's extension.
QString typefilter(const QString& extension) {
  const QString pattern = "*" + extension;
  if (extension == ".jpg") return "JPEG (" + pattern + ")";
  if (extension == ".TIF") return "TIFF (" + pattern + ")";
  if (extension == ".bin") return "Decoded sensor plane (" + pattern + ")";
  if (extension == tiff16extension) return "16-bit TIFF (" + pattern + ")";
  return pattern;
}

// An extension with a tag before its dot ("-16.tif") is added after the
// chosen name without its own extension, so the name the dialog suggests
// (photo-16.tif) became photo-16-16.tif. A chosen name that already ends
// with the tagged extension, or with the tag alone, loses it here and keeps
// the plain part (photo.tif), from which the name rule makes photo-16.tif.
QString untagged(const QString& name, const QString& extension) {
  const qsizetype dot = extension.indexOf('.');
  if (dot <= 0) return name;
  const QString tag = extension.left(dot);
  QString stem = name;
  if (stem.endsWith(extension, Qt::CaseInsensitive))
    stem.chop(extension.size());
  else if (stem.endsWith(tag, Qt::CaseInsensitive))
    stem.chop(tag.size());
  else
    return name;
  if (stem.isEmpty() || stem.endsWith('/')) return name;  // the tag is the whole name
  return stem + extension.mid(dot);
}

}  // namespace

bool ScreenPrompts::choosefile(QFileDialog& dialog, QString& name) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  name = dialog.selectedFiles().constFirst();
  return true;
}

bool ScreenPrompts::ask(QWidget* parent, const QString& text) {
  // No unless the user says otherwise: Enter must not replace a file.
  return QMessageBox::question(parent, QCoreApplication::applicationName(), text,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void ScreenPrompts::tell(QWidget* parent, const QString& text, bool error) {
  if (error)
    QMessageBox::critical(parent, QCoreApplication::applicationName(), text);
  else
    QMessageBox::information(parent, QCoreApplication::applicationName(), text);
}

QtPlatform::QtPlatform() = default;

void QtPlatform::attach(Tmainform* mainform, Tpreviewform* previewform,
                        Tdisplayform* displayform, Tzoom* zoom) {
  mainform_ = mainform;
  previewform_ = previewform;
  displayform_ = displayform;
  zoom_ = zoom;
}

void QtPlatform::setprompts(Prompts* prompts) { prompts_ = prompts ? prompts : &screen_; }

QWidget* QtPlatform::window(Window w) const {
  switch (w) {
    case Window::main: return mainform_;
    case Window::preview: return previewform_;
    case Window::display: return displayform_;
    case Window::zoom: return zoom_;
  }
  return nullptr;
}

int QtPlatform::spinvalue(Spin spin) { return mainform_->spin(spin)->value(); }

void QtPlatform::setspinvalue(Spin spin, int value) {
  // Blocked, so that the change does not queue the spin's own re-render: the
  // command that sets it renders once when it has set them all.
  const QSignalBlocker quiet(mainform_->spin(spin));
  mainform_->spin(spin)->setValue(value);
}

void QtPlatform::logclear() { mainform_->Memo1->clear(); }

void QtPlatform::logappend(const std::string& line) { mainform_->Memo1->appendPlainText(qt(line)); }

namespace {

// A viewer placed before the window system has framed it may be moved by its
// client's corner, so its frame lands off the place chosen for it, the title
// bar above the screen or over a neighbour: before the main window is framed,
// and also when a viewer is shown and resized at once by a command that runs
// on (a first "HQ interp" put the preview's title bar off screen). Once the
// window system has framed it (no event says when, so it is looked for a few
// times a second, for two seconds at most), the frame is put where it was
// meant to be, and framed() runs (the outer size asked for before can now be met);
// later moves are the user's.
class FramePlace final : public QObject {
 public:
  FramePlace(QWidget* win, QPoint at, std::function<void()> framed)
      : QObject(win), win_(win), at_(at), framed_(std::move(framed)) {
    connect(&look_, &QTimer::timeout, this, &FramePlace::look);
    look_.start(25);
  }

 private:
  void look() {
    const QRect frame = win_->frameGeometry();
    if (win_->isVisible() && frame != win_->geometry()) {
      // Only a window whose client corner, not its frame, landed on the place:
      // one the user has moved since keeps where it is.
      if (frame.topLeft() != at_ && win_->geometry().topLeft() == at_) win_->move(win_->pos() + at_ - frame.topLeft());
      framed_();
    } else if (++looks_ < 80) {
      return;
    }
    look_.stop();
    deleteLater();
  }

  QWidget* win_;
  QPoint at_;
  std::function<void()> framed_;
  QTimer look_;
  int looks_ = 0;
};

}  // namespace

void QtPlatform::placeonce(Window w) {
  bool& placed = placed_[static_cast<int>(w)];
  if (placed || w == Window::main) return;
  placed = true;
  // The viewers get the main window's frame; until one is shown the window
  // system has not told its own.
  const QRect mainframe = mainform_->frameGeometry();
  const QRect inner = mainform_->geometry();
  const QMargins frame(inner.left() - mainframe.left(), inner.top() - mainframe.top(),
                       mainframe.right() - inner.right(), mainframe.bottom() - inner.bottom());
  const QSize margins(frame.left() + frame.right(), frame.top() + frame.bottom());
  // The preview at the outer size of its usual rendering (step 8) with its
  // histogram below, which it takes at once anyway; the display as large as
  // the whole image would need.
  const QSize preview(imgwidth / 8 + 34, imgheight / 8 + 34 + HistogramView::panelheight);
  const QSize display = displayform_->fullsize() + margins;
  const ViewerPlaces places =
      placeviewers(mainframe, mainform_->screen()->availableGeometry(), preview,
                   zoom_->size() + margins, display);
  auto put = [&](QWidget* win, const QRect& at, bool resize) {
    new FramePlace(win, at.topLeft(), [this, w] {
      const QSize outer = outer_[static_cast<int>(w)];
      if (outer.isValid()) setoutersize(w, outer.width(), outer.height());
    });
    win->move(at.topLeft());
    if (resize) win->resize(at.size() - margins);
  };
  switch (w) {
    case Window::preview: put(previewform_, places.preview, true); break;
    case Window::display: put(displayform_, places.display, true); break;
    case Window::zoom: put(zoom_, places.zoom, false); break;
    case Window::main: break;
  }
}

void QtPlatform::show(Window w) {
  placeonce(w);
  if (w == Window::display) notedrawn();
  window(w)->show();
}

void QtPlatform::notedrawn() {
  displaydrawn_ = true;
  drawnraw_ = currentraw();
  drawnspins_ = spins();
  displayform_->setstale(Tdisplayform::Stale::no);
}

std::array<int, 8> QtPlatform::spins() const {
  std::array<int, 8> values{};
  for (int k = 0; k < 8; ++k) values[k] = mainform_->spin(static_cast<Spin>(k))->value();
  return values;
}

bool QtPlatform::drawnbeforecurrentraw() const {
  return displaydrawn_ && drawnraw_ != currentraw() && !currentraw().empty();
}

void QtPlatform::checkdisplay() {
  using Stale = Tdisplayform::Stale;
  if (drawnbeforecurrentraw())
    displayform_->setstale(Stale::raw, QFileInfo(QFile::decodeName(currentraw().c_str())).fileName());
  else
    displayform_->setstale(displaydrawn_ && spins() != drawnspins_ ? Stale::spins : Stale::no);
}

void QtPlatform::checklevels() {
  const int white = spinvalue(Spin::white), black = spinvalue(Spin::black);
  previewform_->histogram->setwarning(
      black > white ? QString("black level %1 above white level %2: all black").arg(black).arg(white) : QString());
}

// Raised, never activated: the keyboard stays with the window the user is
// typing in (a spin edit re-renders the preview on every digit).
void QtPlatform::bringtofront(Window w) { window(w)->raise(); }

void QtPlatform::setcaption(Window w, const std::string& caption) {
  window(w)->setWindowTitle(qt(caption));
  letpaint();  // the preview's caption is the progress line
}

void QtPlatform::setoutersize(Window w, int width, int height) {
  // The frame the window system adds, as far as it is known by now.
  outer_[static_cast<int>(w)] = QSize(width, height);
  QWidget* win = window(w);
  const QSize frame = win->frameGeometry().size() - win->size();
  // The preview's histogram panel adds to the height a render asks for.
  const int below = w == Window::preview ? HistogramView::panelheight : 0;
  win->resize(width - frame.width(), height - frame.height() + below);
}

void QtPlatform::placeimage(Window w, int left, int top, int width, int height) {
  switch (w) {
    case Window::preview: previewform_->image1->setGeometry(left, top, width, height); break;
    case Window::display: displayform_->placeimage(left, top, width, height); break;
    case Window::zoom: zoom_->Image1->setGeometry(left, top, width, height); break;
    case Window::main: break;  // the main window has no image
  }
}

void QtPlatform::repaint(Window w) {
  switch (w) {
    case Window::preview: previewform_->refresh(); break;
    case Window::display:
      notedrawn();
      displayform_->refresh();
      break;
    case Window::zoom: zoom_->refresh(); break;
    case Window::main: break;
  }
  letpaint();
}

void QtPlatform::processmessages() { letpaint(); }

void QtPlatform::followcurrentraw() {
  // A raw dropped, taken from File > recent or reverted to is opened without
  // the dialog; the dialogs then start in its folder and the saves offer its
  // name, as after the dialog's open (they offered the raw chosen in the
  // dialog before it).
  if (currentraw() == seenraw_) return;
  seenraw_ = currentraw();
  if (!seenraw_.empty()) lastraw_ = QFile::decodeName(seenraw_.c_str());
}

QString QtPlatform::startfolder() const {
  if (!lastraw_.isEmpty()) {
    const QFileInfo raw(lastraw_);
    if (raw.absoluteDir().exists()) return raw.absolutePath();
  }
  // Nothing opened in this run yet: the folder of the raw opened last in an
  // earlier run, as File > recent lists it.
  for (const QString& raw : RecentRaws().list()) {
    const QFileInfo file(raw);
    if (file.absoluteDir().exists()) return file.absolutePath();
  }
  return QDir::currentPath();
}

bool QtPlatform::opendialog(std::string& filename) {
  followcurrentraw();
  DialogCursor cursor;
  QFileDialog& dialog = mainform_->OpenDialog1(startfolder());
  guardcompletion(dialog);
  QString name;
  const bool chosen = prompts_->choosefile(dialog, name);
  closecompletion(dialog);
  if (!chosen) return false;
  lastraw_ = name;
  filename = filesystemname(name);
  return true;
}

bool QtPlatform::savedialog(std::string& filename, const std::string& extension) {
  // The saves write the display as it stands; a newcomer who saves right
  // after AUTO gets its green start fill.
  if (extension == ".jpg" || extension == ".TIF") {
    if (!displaydrawn_)
      logappend("note: nothing has been drawn into the display window yet, so this saves its green start "
                "fill; Colorman (or RGB>display) draws the developed image into it");
    else if (drawnbeforecurrentraw())
      logappend("note: the display window still shows an image drawn before " + currentraw() +
                " was opened; Colorman draws the current one");
    else if (spins() != drawnspins_)
      // A white balance picked on the display changes the spin edits only.
      logappend("note: the spin edits have changed since the display image was drawn, so this saves it as "
                "drawn; Colorman draws it with them");
  }
  followcurrentraw();
  DialogCursor cursor;
  QFileDialog& dialog = mainform_->SaveDialog1(startfolder());
  guardcompletion(dialog);
  // The type the command writes, and any file; the name rule still sets the
  // extension, whatever is typed.
  const QString type = typefilter(qt(extension));
  dialog.setNameFilters({type, "All files (*)"});
  dialog.selectNameFilter(type);
  // The name chosen last, until another raw is opened: then that raw's name
  // with the command's extension.
  if (!lastsavename_.isEmpty() && lastsaveraw_ == lastraw_) {
    dialog.selectFile(lastsavename_);
  } else if (!lastraw_.isEmpty()) {
    const QFileInfo raw(lastraw_);
    dialog.selectFile(raw.absoluteDir().filePath(raw.completeBaseName() + qt(extension)));
  }
  QString name;
  const bool chosen = prompts_->choosefile(dialog, name);
  closecompletion(dialog);
  if (!chosen) return false;
  lastsavename_ = name;
  lastsaveraw_ = lastraw_;
  filename = filesystemname(untagged(name, qt(extension)));
  return true;
}

bool QtPlatform::confirmreplace(const std::string& filename) {
  DialogCursor cursor;
  const bool replace = prompts_->ask(mainform_, QString("%1 already exists.\nDo you want to replace it?")
                                                    .arg(QFile::decodeName(filename.c_str())));
  // A save answered No otherwise leaves no trace: the log says a saved file
  // was written, so it says this one was not.
  if (!replace) logappend("not saved: " + filename + " kept");
  return replace;
}

void QtPlatform::messagebox(const std::string& text) {
  DialogCursor cursor;
  prompts_->tell(mainform_, qt(text), false);
}

void QtPlatform::errorbox(const std::string& text) {
  DialogCursor cursor;
  prompts_->tell(mainform_, qt(text), true);
}

}  // namespace orvik::ui
