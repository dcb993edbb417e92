// The built-in chart as a raw file, for tests that open one.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "rawinput/rawencoder.h"
#include "tools/lib/chart.h"

namespace orvik::ui::testing {

// The built-in chart encoded with table set 2, as `name` in dir.
inline std::string writechart(const QTemporaryDir& dir, const QString& name = "chart.crw") {
  const std::vector<std::uint16_t> mosaic = tools::makechart();
  std::vector<std::uint8_t> file;
  const Status s = encoderaw(mosaic, 2, file);
  EXPECT_TRUE(s.ok) << s.message;
  const std::string path = dir.filePath(name).toStdString();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              std::streamsize(file.size()));
  return path;
}

}  // namespace orvik::ui::testing
