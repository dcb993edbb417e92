// Raws opened without the open dialog: a .crw dropped on any of the
// program's windows, and the list of recent raws behind File > recent, kept
// in the user's settings (the only thing the program keeps between runs).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QMimeData;

namespace orvik::ui {

// The one local .crw file a drag carries, or "" when it carries anything
// else (several files, a folder, a remote address, another kind of file).
QString droppedraw(const QMimeData* data);

// Watches every drag over the application's windows: one carrying a raw is
// accepted wherever it is dropped (the log box too, which would otherwise
// take it as text), and `open` gets the file once the drop has ended.
class RawDrops : public QObject {
 public:
  explicit RawDrops(std::function<void(const QString& path)> open);
  ~RawDrops() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const QString&)> open_;
};

// The recent raws, newest first, at most `most`, as absolute paths.
class RecentRaws {
 public:
  static constexpr int most = 8;
  QStringList list() const;
  void add(const QString& path);
};

}  // namespace orvik::ui
