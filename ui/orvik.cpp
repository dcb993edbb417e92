#include "ui/orvik.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <string_view>

#include "commands/commandtable.h"
#include "commands/open.h"
#include "image/planes.h"

namespace orvik::ui {

namespace {

// Where each button of the command table sits on the main window, in the
// order the buttons are made (which is also the order the focus moves in).
struct ButtonPlace {
  const char* name;
  QRect place;
};

const ButtonPlace buttonplaces[] = {
    {"AUTO", {32, 8, 105, 73}},        {"Button1", {144, 0, 75, 25}},
    {"Button5", {144, 32, 75, 25}},    {"Button3", {144, 64, 75, 25}},
    {"Button4", {248, 0, 75, 25}},     {"Button2", {248, 32, 75, 25}},
    {"Button8", {248, 64, 75, 25}},    {"Colorman", {248, 104, 75, 25}},
    {"Button6", {400, 0, 75, 25}},     {"Button7", {400, 32, 75, 25}},
    {"best3", {400, 64, 75, 25}},      {"wait1", {400, 96, 75, 25}},
    {"newgreen", {400, 128, 75, 25}},  {"calcRB", {496, 0, 75, 25}},
    {"shwrbmtr", {496, 40, 75, 25}},   {"FIXRB", {496, 72, 75, 25}},
    {"Coralstrip", {496, 120, 75, 25}}, {"showcoral", {496, 160, 75, 25}},
    {"colorcoral", {592, 0, 75, 25}},  {"Colorcor2", {592, 56, 75, 25}},
    {"greenedge", {592, 96, 75, 25}},  {"CalcRB2", {592, 136, 75, 25}},
    {"addpat", {592, 176, 75, 25}},    {"fixedges", {592, 216, 75, 25}},
    {"preview", {160, 248, 75, 25}},
};

// Names, ranges, MaxLength and start values come from spinlimits, handlers
// from the command table.
struct SpinPlace {
  Spin spin;
  QRect place;
};

const SpinPlace spinplaces[] = {
    {Spin::red, {16, 128, 57, 22}},  {Spin::green, {80, 128, 57, 22}}, {Spin::blue, {144, 128, 57, 22}},
    {Spin::gamma, {16, 184, 57, 22}}, {Spin::sata, {96, 184, 57, 22}}, {Spin::satb, {160, 184, 57, 22}},
    {Spin::white, {16, 248, 57, 22}}, {Spin::black, {88, 248, 57, 22}},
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

// The standard key of a menu item, where it has one.
QKeySequence menukey(const char* name) {
  return QKeySequence(std::string_view(name) == "open1" ? QKeySequence::Open : QKeySequence::UnknownKey);
}

// The row of a control; every control placed here has one.
const Command& row(Place place, const char* name) {
  const Command* c = findcommand(place, name);
  if (!c) qFatal("no command table row for %s", name);
  return *c;
}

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

  auto route = [this](const Command& c) {
    return [this, &c] { commands_.run(c.handlername, c.handler); };
  };

  for (const ButtonPlace& b : buttonplaces) {
    const Command& c = row(Place::button, b.name);
    auto* button = new QPushButton(c.caption, face);
    button->setObjectName(c.name);
    button->setGeometry(b.place);
    button->setProperty("handler", c.handlername);
    button->setToolTip(c.tooltip);
    connect(button, &QPushButton::clicked, this, route(c));
  }

  for (const LabelSpec& l : labels) {
    auto* label = new QLabel(l.caption, face);
    label->setObjectName(l.name);
    label->move(l.place);
    label->adjustSize();
  }

  for (const SpinPlace& s : spinplaces) {
    const SpinLimits& limit = spinlimit(s.spin);
    const Command& c = row(Place::spinedit, limit.name);
    auto* spin = new SpinEdit(face, 0, limit.maximum, limit.maxlength, limit.preset);
    spin->setObjectName(limit.name);
    spin->setGeometry(s.place);
    spin->setProperty("handler", c.handlername);
    spin->setToolTip(c.tooltip);
    spins_[static_cast<int>(s.spin)] = spin;
    connect(spin, &QSpinBox::valueChanged, this, route(c));
  }

  Memo1 = new QPlainTextEdit(face);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(24, 304, 521, 393);
  Memo1->setPlainText("Memo1");
  // Tab moves on to the next control, as everywhere else in the window;
  // in the log it would only type a tab into it and keep the focus there.
  Memo1->setTabChangesFocus(true);

  // Tab in the order a development goes: AUTO, the spin edits that steer the
  // rendering, "preview", then the other buttons column by column and the
  // log. In the order the controls were made, the spin edits came only after
  // all 24 other buttons.
  QList<QWidget*> order{face->findChild<QWidget*>("AUTO")};
  for (SpinEdit* spin : spins_) order << spin;
  order << face->findChild<QWidget*>("preview");
  for (const ButtonPlace& b : buttonplaces)
    if (!order.contains(face->findChild<QWidget*>(b.name))) order << face->findChild<QWidget*>(b.name);
  order << Memo1;
  for (qsizetype k = 0; k + 1 < order.size(); ++k) setTabOrder(order[k], order[k + 1]);

  for (const Menu& m : menus()) {
    QMenu* menu = menuBar()->addMenu(QString("&") + m.title);  // Alt and the first letter
    menu->setObjectName(m.name);
    for (const Command& c : commandtable()) {
      if (c.place != Place::menuitem || std::string_view(c.menu) != m.name) continue;
      QAction* item = menu->addAction(c.caption);
      item->setObjectName(c.name);
      item->setProperty("handler", c.handlername);
      item->setToolTip(c.tooltip);
      item->setShortcut(menukey(c.name));
      connect(item, &QAction::triggered, this, route(c));
    }
    menu->setToolTipsVisible(true);
    if (std::string_view(m.name) == "File1") {
      // recent, just above revert; revert only once a raw is open.
      QAction* revert = menu->findChild<QAction*>("revert1");
      recent1 = new QMenu("recent", menu);
      recent1->setObjectName("recent1");
      recent1->menuAction()->setToolTip("The last 8 raw files opened; choose one to open it again");
      menu->insertMenu(revert, recent1);
      connect(recent1, &QMenu::aboutToShow, this, &Tmainform::fillrecent);
      connect(menu, &QMenu::aboutToShow, this, [revert] { revert->setEnabled(!currentraw().empty()); });
      fillrecent();
    }
  }

  // Quit closes the main window, which ends the program. Ctrl+Q on every
  // platform: not every key scheme binds the standard Quit.
  QMenu* file = menuBar()->findChild<QMenu*>("File1");
  file->addSeparator();
  QAction* quit = file->addAction("&Quit");
  quit->setObjectName("quit1");
  quit->setToolTip("Closes every window and ends the program; nothing is saved");
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, &QWidget::close);

  // The keys work from every window of the program, not only this one.
  for (QAction* item : findChildren<QAction*>())
    if (!item->shortcut().isEmpty()) item->setShortcutContext(Qt::ApplicationShortcut);

  // Outer size 703 x 747 at (205, 165); before the window is shown the frame is
  // not known, so the size is the window's own.
  move(205, 165);
  resize(703, 747);

  // The creation event: the start values (the spin edits hold their defaults).
  formcreate(spin(Spin::gamma)->value());
}

void Tmainform::noteopened() {
  if (currentraw().empty() || currentraw() == noted_) return;
  noted_ = currentraw();
  recent_.add(QFile::decodeName(noted_.c_str()));
}

void Tmainform::fillrecent() {
  recent1->clear();
  const QStringList raws = recent_.list();
  QStringList names;
  for (const QString& path : raws) names << QFileInfo(path).fileName();
  for (int k = 0; k < raws.size(); ++k) {
    const QString path = raws[k];
    // Raws of the same name in different folders (a camera numbers its files
    // anew on every card) read alike: those entries name their folder too.
    QString shown = names[k];
    if (names.count(names[k]) > 1) shown += "  (" + QDir::toNativeSeparators(QFileInfo(path).absolutePath()) + ")";
    // A "&" in a name is shown, not taken as the entry's key.
    QAction* item = recent1->addAction(QString("&%1 %2").arg(k + 1).arg(shown.replace('&', "&&")));
    item->setToolTip(path);
    item->setStatusTip(path);
    item->setEnabled(QFileInfo(path).isFile());  // moved or deleted since
    connect(item, &QAction::triggered, this, [this, path] {
      commands_.run("recent1Click", [path](Platform& p) { openfile(p, QFile::encodeName(path).toStdString()); });
    });
  }
  if (raws.isEmpty()) recent1->addAction("no raws opened yet")->setEnabled(false);
  recent1->setToolTipsVisible(true);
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
