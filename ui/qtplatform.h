// The Qt side of the platform interface: the core's commands reach the four
// windows through it. The modal parts (file dialogs, questions, message
// boxes) go through Prompts, which tests replace to answer them without a
// screen.
#pragma once

#include <QFileDialog>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <string>

#include "commands/platform.h"

namespace orvik::ui {

class Tmainform;
class Tpreviewform;
class Tdisplayform;
class Tzoom;

class Prompts {
 public:
  virtual ~Prompts() = default;
  // Runs a configured file dialog (OpenDialog1 or SaveDialog1): true and the
  // chosen name, or false when cancelled.
  virtual bool choosefile(QFileDialog& dialog, QString& name) = 0;
  // A yes/no question; true for yes.
  virtual bool ask(QWidget* parent, const QString& text) = 0;
  // A modal message box with an OK button; error marks the report of a fault
  // that ended a command.
  virtual void tell(QWidget* parent, const QString& text, bool error) = 0;
};

// The real modal dialogs on the screen.
class ScreenPrompts final : public Prompts {
 public:
  bool choosefile(QFileDialog& dialog, QString& name) override;
  bool ask(QWidget* parent, const QString& text) override;
  void tell(QWidget* parent, const QString& text, bool error) override;
};

class QtPlatform final : public Platform {
 public:
  QtPlatform();

  void attach(Tmainform* mainform, Tpreviewform* previewform, Tdisplayform* displayform,
              Tzoom* zoom);
  // A raw opened without the dialog (named on the command line): the file
  // dialogs treat it as the last one chosen.
  void rememberraw(const QString& name) { lastraw_ = name; }
  // nullptr restores the screen prompts.
  void setprompts(Prompts* prompts);
  // After every command: the display's view bar says whether the spin edits
  // still hold the values the display image was drawn with, and whether
  // another raw has been opened since.
  void checkdisplay();
  // After every command: a black level above the white level renders every
  // pixel black, with no fault to say why; the preview's panel says it.
  void checklevels();

  int spinvalue(Spin spin) override;
  void setspinvalue(Spin spin, int value) override;
  void logclear() override;
  void logappend(const std::string& line) override;
  void show(Window w) override;
  void bringtofront(Window w) override;
  void setcaption(Window w, const std::string& caption) override;
  void setoutersize(Window w, int width, int height) override;
  void placeimage(Window w, int left, int top, int width, int height) override;
  void repaint(Window w) override;
  void processmessages() override;
  bool opendialog(std::string& filename) override;
  bool savedialog(std::string& filename, const std::string& extension) override;
  bool confirmreplace(const std::string& filename) override;
  void messagebox(const std::string& text) override;
  void errorbox(const std::string& text) override;

 private:
  QWidget* window(Window w) const;
  // Where a file dialog starts: the folder of the last raw chosen or opened
  // in this run, else that of the newest recent raw, else the current folder.
  QString startfolder() const;
  // Takes a raw opened without the dialog as the last one chosen.
  void followcurrentraw();
  // Puts a viewer beside the main window the first time it is shown; after
  // that it stays where it is, wherever the user moves it.
  void placeonce(Window w);

  Tmainform* mainform_ = nullptr;
  Tpreviewform* previewform_ = nullptr;
  Tdisplayform* displayform_ = nullptr;
  Tzoom* zoom_ = nullptr;
  ScreenPrompts screen_;
  Prompts* prompts_ = &screen_;
  QString lastsavename_;  // SaveDialog1 offers the last chosen name again
  QString lastraw_;       // the last file chosen in OpenDialog1 or opened otherwise
  std::string seenraw_;   // the core's current raw when last looked at
  QString lastsaveraw_;   // lastraw_ when the last save name was chosen
  // Whether anything was drawn into the display window (every command that
  // draws into it shows or repaints it), and the current raw at the time:
  // the saves of the display say when they would write its green start fill
  // or an image of another raw.
  void notedrawn();
  std::array<int, 8> spins() const;
  bool drawnbeforecurrentraw() const;  // the display holds an image of an earlier raw
  bool displaydrawn_ = false;
  std::string drawnraw_;
  std::array<int, 8> drawnspins_{};
  bool placed_[4] = {};
  QSize outer_[4];  // the last outer size each window was asked for
};

}  // namespace orvik::ui
