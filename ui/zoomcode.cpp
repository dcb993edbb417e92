#include "ui/zoomcode.h"

#include <QMenuBar>

#include "commands/commandtable.h"
#include "commands/zoom.h"
#include "image/views.h"

namespace orvik::ui {

Tzoom::Tzoom(Commands& commands) {
  setupviewer(*this, "zoom");
  auto* client = new QWidget(this);
  client->setObjectName("client");
  client->setFixedSize(zoomviewwidth, zoomviewheight);
  setCentralWidget(client);

  Image1 = new ImageView(client);
  Image1->setObjectName("Image1");
  Image1->setGeometry(0, 0, zoomviewwidth, zoomviewheight);

  SpinEdit1 = new SpinEdit(client, 1, 99, 2, 1);
  SpinEdit1->setObjectName("SpinEdit1");
  SpinEdit1->setGeometry(0, 8, 41, 22);
  SpinEdit1->raise();
  // It shows 1 at start while the zoom magnifies twofold until it is first
  // changed; the tooltip says so, as nothing else does.
  SpinEdit1->setToolTip("Zoom factor, 1 to 99: each site shown as a block that many pixels wide (until you first "
                        "change it, the zoom magnifies twofold although it shows 1)");
  // The spin box reports only values in 1..99; the core limits any other.
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [&commands](int value) {
    commands.run("SpinEdit1Change", [value](Platform& p) { orvik::SpinEdit1Change(p, value); });
  });

  // The menu is the one command of the zoom window in the command table.
  const Command* save = findcommand(Place::zoommenu, "savetiff1");
  if (!save) qFatal("no command table row for the zoom window's savetiff1");
  savetiff1 = menuBar()->addAction(save->caption);
  savetiff1->setObjectName(save->name);
  savetiff1->setProperty("handler", save->handlername);
  savetiff1->setToolTip(save->tooltip);
  connect(savetiff1, &QAction::triggered, this, [&commands, save] { commands.run(save->handlername, save->handler); });

  // Fixed single border: client 553 x 383 under the menu bar.
  setFixedSize(zoomviewwidth, zoomviewheight + menuBar()->sizeHint().height());
  move(408, 162);

  // The creation event: the zoom bitmap at the window's outer size, which is
  // larger than the view. Before the first show the window system has not
  // added its frame yet, so that size is the client area and the menu bar.
  const QSize outer = frameGeometry().size();
  zoomformcreate(outer.width(), outer.height());
  refresh();
}

void Tzoom::refresh() { Image1->setbitmap(zoombitmap); }

}  // namespace orvik::ui
