// GoogleTest with one QApplication for the whole run, on the offscreen
// platform unless the caller chose another.
//
// The run gets a home of its own before Qt starts: Qt's shared settings (the
// file dialogs write their history there) and every other per-user file land
// in a temporary folder, never in the user's. The offscreen screen is given a
// desktop size, so that windows placed beside the main window fit on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  const QString root = home.path();
  qputenv("HOME", QFile::encodeName(root));
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const QString dir = root + "/" + QString(var).toLower();
    QDir().mkpath(dir);
    qputenv(var, QFile::encodeName(dir));
  }
  QStandardPaths::setTestModeEnabled(true);

  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    const QString config = root + "/screen.json";
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return 2;
    f.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1600, "height": 1000}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  }

  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
