// A fresh program (the four windows over zeroed planes) whose dialogs and
// message boxes are answered from queues instead of a screen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <deque>
#include <optional>
#include <vector>

#include "commands/zoom.h"
#include "output/zoom.h"
#include "tests/support/fakeplatform.h"
#include "ui/program.h"

namespace orvik::ui::testing {

class AnsweringPrompts : public Prompts {
 public:
  struct Seen {
    QString dialog;          // object name of the file dialog
    QStringList preselected;  // what the dialog offered when it opened
    QString folder;           // the folder it opened in
    QString filter;           // the file type it offered first
  };
  std::deque<std::optional<QString>> files;  // empty: cancel
  std::vector<Seen> dialogs;
  bool answer = true;
  std::vector<QString> questions;
  std::vector<std::pair<QString, bool>> told;  // text, error

  bool choosefile(QFileDialog& dialog, QString& name) override {
    dialogs.push_back({dialog.objectName(), dialog.selectedFiles(), dialog.directory().absolutePath(),
                       dialog.selectedNameFilter()});
    if (files.empty()) return false;
    auto a = files.front();
    files.pop_front();
    if (!a) return false;
    name = *a;
    return true;
  }
  bool ask(QWidget*, const QString& text) override {
    questions.push_back(text);
    return answer;
  }
  void tell(QWidget*, const QString& text, bool error) override { told.emplace_back(text, error); }
};

class Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    orvik::testing::resetall();
    zoomx = zoomy = zoomleft = zoomtop = 0;
    program = std::make_unique<Program>();
    program->platform.setprompts(&prompts);
    program->commands.started = [this](const QString& h) { ran.push_back(h); };
    program->start();
    QApplication::processEvents();
  }
  void TearDown() override { program.reset(); }

  template <class T = QWidget>
  T* control(const char* name) {
    T* c = program->mainform->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  AnsweringPrompts prompts;
  std::unique_ptr<Program> program;
  std::vector<QString> ran;
};

}  // namespace orvik::ui::testing
