#include "ui/orvik.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>

#include "colour/colorman.h"
#include "colour/coral.h"
#include "colour/diagnostics.h"
#include "colour/preview.h"
#include "colour/ratiomatrix.h"
#include "image/planes.h"
#include "output/saves.h"
#include "output/transfers.h"
#include "rawinput/dump.h"
#include "rawinput/openraw.h"
#include "reconstruct/altinterp.h"
#include "reconstruct/autodevelop.h"
#include "reconstruct/edgeprofile.h"
#include "reconstruct/fixedges.h"
#include "reconstruct/greencopy.h"
#include "reconstruct/greenimprove.h"
#include "reconstruct/hqinterp.h"
#include "reconstruct/rbinterp.h"
#include "reconstruct/testpattern.h"

namespace orvik::ui {

namespace {

// The core command behind a control, named as its handler.
using Handler = void (*)(Platform&);
// The handler's name and its command, from one spelling.
#define HANDLER(command) #command, command

struct ButtonSpec {
  const char* name;
  const char* caption;
  QRect place;
  const char* handler;
  Handler command;
};

const ButtonSpec buttons[] = {
    {"AUTO", "AUTO", {32, 8, 105, 73}, HANDLER(AUTOClick)},
    {"Button1", "Add Bayer", {144, 0, 75, 25}, HANDLER(Button1Click)},
    {"Button5", "addstripe", {144, 32, 75, 25}, HANDLER(Button5Click)},
    {"Button3", "Simple interp", {144, 64, 75, 25}, HANDLER(Button3Click)},
    {"Button4", "BW>disp;", {248, 0, 75, 25}, HANDLER(Button4Click)},
    {"Button2", "RGB>display", {248, 32, 75, 25}, HANDLER(Button2Click)},
    {"Button8", "Green>disp", {248, 64, 75, 25}, HANDLER(Button8Click)},
    {"Colorman", "Colorman", {248, 104, 75, 25}, HANDLER(ColormanClick)},
    {"Button6", "copy greens", {400, 0, 75, 25}, HANDLER(Button6Click)},
    {"Button7", "dumb blend", {400, 32, 75, 25}, HANDLER(Button7Click)},
    {"best3", "best3", {400, 64, 75, 25}, HANDLER(best3Click)},
    {"wait1", "wait1", {400, 96, 75, 25}, HANDLER(wait1Click)},
    {"newgreen", "newgreen", {400, 128, 75, 25}, HANDLER(newgreenClick)},
    {"calcRB", "calc RB mtrx", {496, 0, 75, 25}, HANDLER(calcRBClick)},
    {"shwrbmtr", "show rb mtr", {496, 40, 75, 25}, HANDLER(shwrbmtrClick)},
    {"FIXRB", "FIXRB", {496, 72, 75, 25}, HANDLER(FIXRBClick)},
    {"Coralstrip", "Coralstrip", {496, 120, 75, 25}, HANDLER(CoralstripClick)},
    {"showcoral", "showcoral", {496, 160, 75, 25}, HANDLER(showcoralClick)},
    {"colorcoral", "colorcoral", {592, 0, 75, 25}, HANDLER(colorcoralClick)},
    {"Colorcor2", "Colorcor2", {592, 56, 75, 25}, HANDLER(Colorcor2Click)},
    {"greenedge", "greenedge", {592, 96, 75, 25}, HANDLER(greenedgeClick)},
    {"CalcRB2", "CalcRB2", {592, 136, 75, 25}, HANDLER(CalcRB2Click)},
    {"addpat", "add test pat", {592, 176, 75, 25}, HANDLER(addpatClick)},
    {"fixedges", "fixedges", {592, 216, 75, 25}, HANDLER(fixedgesClick)},
    {"preview", "preview", {160, 248, 75, 25}, HANDLER(previewClick)},
};

struct SpinSpec {
  Spin spin;
  QRect place;
  const char* handler;
  Handler command;
};

// Names, ranges, MaxLength and start values come from spinlimits; Spinblack
// shares the handler of Spinwhite.
const SpinSpec spinspecs[] = {
    {Spin::red, {16, 128, 57, 22}, HANDLER(SpinredChange)},
    {Spin::green, {80, 128, 57, 22}, HANDLER(SpingreenChange)},
    {Spin::blue, {144, 128, 57, 22}, HANDLER(SpinblueChange)},
    {Spin::gamma, {16, 184, 57, 22}, HANDLER(SpingammaChange)},
    {Spin::sata, {96, 184, 57, 22}, HANDLER(SpinSataChange)},
    {Spin::satb, {160, 184, 57, 22}, HANDLER(SpinsatbChange)},
    {Spin::white, {16, 248, 57, 22}, HANDLER(SpinwhiteChange)},
    {Spin::black, {88, 248, 57, 22}, HANDLER(SpinwhiteChange)},
};

struct LabelSpec {
  const char* name;
  const char* caption;
  QPoint place;
};

const LabelSpec labels[] = {
    {"Label1", "red", {32, 104}},          {"Label4", "green", {88, 104}},
    {"Label3", "blue", {160, 104}},        {"Label2", "gamma", {24, 160}},
    {"saturation", "saturationA", {96, 160}}, {"Label6", "saturationB", {160, 160}},
    {"Label5", "white level", {16, 232}},  {"Label7", "black level", {88, 232}},
};

struct MenuItemSpec {
  const char* menu;     // the menu's object name
  const char* title;    // the menu's caption
  const char* name;
  const char* caption;
  const char* handler;
  Handler command;
  QKeySequence::StandardKey key;
};

const MenuItemSpec menuitems[] = {
    {"File1", "File", "open1", "open", HANDLER(open1Click), QKeySequence::Open},
    {"File1", "File", "save1", "savejpg", HANDLER(save1Click), QKeySequence::UnknownKey},
    {"File1", "File", "savetiff1", "savetiff", HANDLER(savetiff1Click), QKeySequence::UnknownKey},
    {"File1", "File", "savedecoded1", "savedecoded", HANDLER(savedecoded1Click),
     QKeySequence::UnknownKey},
    {"debug1", "debug", "testcolor1", "testcolor", HANDLER(testcolor1Click),
     QKeySequence::UnknownKey},
    {"debug1", "debug", "showgamlin1", "showgamlin", HANDLER(showgamlin1Click),
     QKeySequence::UnknownKey},
    {"debug1", "debug", "showknee1", "showknee", HANDLER(showknee1Click), QKeySequence::UnknownKey},
    {"extras1", "extras", "hqinterp1", "HQ interp", HANDLER(hqinterpClick),
     QKeySequence::UnknownKey},
};

#undef HANDLER

// A filter written as "description|pattern" pairs, in Qt's "description
// (pattern)" form.
QStringList qtfilters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + parts[i + 1] + ")";
  return out;
}

}  // namespace

Tmainform::Tmainform(Commands& commands) : commands_(commands) {
  setObjectName("mainform");
  setWindowTitle("orvik-raw util - alpha 1.10 - http://www.example.com/orvik");
  QFont font;
  font.setFamilies({"MS Sans Serif", "Nimbus Sans", "Liberation Sans", "Arial"});
  font.setPointSize(8);
  setFont(font);

  auto* face = new QWidget(this);
  face->setObjectName("face");
  face->setBackgroundRole(QPalette::Button);
  face->setAutoFillBackground(true);
  setCentralWidget(face);

  auto route = [this](const char* handler, Handler command) {
    return [this, handler, command] { commands_.run(handler, command); };
  };

  for (const ButtonSpec& b : buttons) {
    auto* button = new QPushButton(b.caption, face);
    button->setObjectName(b.name);
    button->setGeometry(b.place);
    button->setProperty("handler", b.handler);
    connect(button, &QPushButton::clicked, this, route(b.handler, b.command));
  }

  for (const LabelSpec& l : labels) {
    auto* label = new QLabel(l.caption, face);
    label->setObjectName(l.name);
    label->move(l.place);
    label->adjustSize();
  }

  for (const SpinSpec& s : spinspecs) {
    const SpinLimits& limit = spinlimit(s.spin);
    auto* spin = new SpinEdit(face, 0, limit.maximum, limit.maxlength, limit.preset);
    spin->setObjectName(limit.name);
    spin->setGeometry(s.place);
    spin->setProperty("handler", s.handler);
    spins_[static_cast<int>(s.spin)] = spin;
    connect(spin, &QSpinBox::valueChanged, this, route(s.handler, s.command));
  }

  Memo1 = new QPlainTextEdit(face);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(24, 304, 521, 393);
  Memo1->setPlainText("Memo1");

  for (const MenuItemSpec& m : menuitems) {
    QMenu* menu = menuBar()->findChild<QMenu*>(m.menu);
    if (!menu) {
      menu = menuBar()->addMenu(m.title);
      menu->setObjectName(m.menu);
    }
    QAction* item = menu->addAction(m.caption);
    item->setObjectName(m.name);
    item->setProperty("handler", m.handler);
    item->setShortcut(QKeySequence(m.key));
    connect(item, &QAction::triggered, this, route(m.handler, m.command));
  }

  // Ctrl+Q on every platform: not every key scheme binds the standard Quit.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  connect(quit, &QShortcut::activated, this, &QWidget::close);

  // Outer size 703 x 747 at (205, 165); before the window is shown the frame is
  // not known, so the size is the window's own.
  move(205, 165);
  resize(703, 747);

  // The creation event: the start values (the spin edits hold their defaults).
  formcreate(spin(Spin::gamma)->value());
}

QFileDialog& Tmainform::OpenDialog1(const QString& folder) {
  if (!opendialog_) {
    opendialog_ = new QFileDialog(this, QString(), folder);
    opendialog_->setObjectName("OpenDialog1");
    opendialog_->setAcceptMode(QFileDialog::AcceptOpen);
    opendialog_->setFileMode(QFileDialog::ExistingFile);
    opendialog_->setNameFilters(qtfilters("crw|*.crw"));
    opendialog_->setDefaultSuffix("crw");
  } else {
    opendialog_->setDirectory(folder);
  }
  return *opendialog_;
}

QFileDialog& Tmainform::SaveDialog1(const QString& folder) {
  if (!savedialog_) {
    // No default extension. It never asks about replacing a file itself: the
    // save commands change the extension after it, so the question would be
    // about the wrong file; they ask about the derived name.
    savedialog_ = new QFileDialog(this, QString(), folder);
    savedialog_->setObjectName("SaveDialog1");
    savedialog_->setAcceptMode(QFileDialog::AcceptSave);
    savedialog_->setFileMode(QFileDialog::AnyFile);
    savedialog_->setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    savedialog_->setDirectory(folder);
  }
  return *savedialog_;
}

void Tmainform::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

}  // namespace orvik::ui
