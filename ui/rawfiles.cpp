#include "ui/rawfiles.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace orvik::ui {

namespace {

// Where the list is kept: an INI file in the user's configuration folder
// (tests point QSettings' user path at a folder of their own).
QSettings usersettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "orvik-raw", "orvikraw"); }
constexpr const char* recentkey = "recent/raws";

}  // namespace

QString droppedraw(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().constFirst();
  if (!url.isLocalFile()) return {};
  const QFileInfo file(url.toLocalFile());
  if (file.suffix().compare("crw", Qt::CaseInsensitive) != 0 || file.isDir()) return {};
  return file.absoluteFilePath();
}

RawDrops::RawDrops(std::function<void(const QString&)> open) : open_(std::move(open)) {
  qApp->installEventFilter(this);
}

RawDrops::~RawDrops() { qApp->removeEventFilter(this); }

bool RawDrops::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  if (!watched->isWidgetType()) return false;
  auto* drag = static_cast<QDropEvent*>(event);
  const QString path = droppedraw(drag->mimeData());
  if (path.isEmpty()) return false;  // not ours: the widget decides as usual
  drag->setDropAction(Qt::CopyAction);
  drag->accept();
  if (type == QEvent::Drop) {
    // Opened after the drop has ended, so that the program the file came
    // from is not kept waiting while it decodes.
    QTimer::singleShot(0, this, [this, path] { open_(path); });
  }
  return true;
}

QStringList RecentRaws::list() const {
  QStringList raws = usersettings().value(recentkey).toStringList();
  raws.removeAll(QString());
  if (raws.size() > most) raws = raws.mid(0, most);
  return raws;
}

void RecentRaws::add(const QString& path) {
  const QString file = QFileInfo(path).absoluteFilePath();
  QStringList raws = list();
  raws.removeAll(file);
  raws.prepend(file);
  QSettings settings = usersettings();
  settings.setValue(recentkey, raws.mid(0, most));
  settings.sync();
}

}  // namespace orvik::ui
