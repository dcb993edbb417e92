#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/bitmap.h"
#include "image/planes.h"
#include "tests/support/fakeplatform.h"

namespace orvik {
namespace {

TEST(Planes, CellLayoutIsColumnMajorWithSpareColumnAndRow) {
  EXPECT_EQ(sizeof ccdplane, 8219666u);
  EXPECT_EQ(sizeof rgbplane, 24658998u);
  EXPECT_EQ(sizeof ratioplane, 65757328u);
  EXPECT_EQ(sizeof pairplane, 8219666u);
  EXPECT_EQ(cellindex(1, 0), 1729);
  // A read above row 0 lands on the previous column's spare row.
  EXPECT_EQ(cellindex(5, -1), cellindex(4, 1728));
  // Element 0 of an rgbplane cell is blue.
  EXPECT_EQ(&rgb(3, 4)[blueidx], &rgbplane[0][0] + (3 * 1729 + 4) * 3);
  EXPECT_EQ(redidx, 2);
}

// Faulting the planes in ahead may run while commands write them: it must
// keep every byte written before and during it, leave the rest zero, and
// leave every page of the planes in memory.
TEST(Planes, PrefaultKeepsTheContentsAndMapsEveryPageIn) {
  struct Plane {
    unsigned char* at;
    std::size_t bytes;
  };
  const Plane planes[] = {{reinterpret_cast<unsigned char*>(ccdplane), sizeof ccdplane},
                          {reinterpret_cast<unsigned char*>(rgbplane), sizeof rgbplane},
                          {reinterpret_cast<unsigned char*>(ratioplane), sizeof ratioplane},
                          {reinterpret_cast<unsigned char*>(pairplane), sizeof pairplane}};
  // A byte every 4 MB before, and one a page further during: sparse enough
  // to leave most pages, large (2 MB) or small, to the prefault.
  constexpr std::size_t step = std::size_t(4) << 20, during = 4096 + 3;
  auto mark = [&](std::size_t offset, unsigned char value) {
    for (const Plane& p : planes)
      for (std::size_t i = offset; i < p.bytes; i += step) p.at[i] = value;
  };
  mark(0, 0xA5);
  prefaultplanes();
  mark(during, 0x5A);
  if (!awaitprefault()) GTEST_SKIP() << "this system cannot fault pages in ahead";
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  // Residence first: reading the contents would map untouched pages in.
  for (const Plane& p : planes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(p.at) & ~(page - 1);
    const std::size_t length = reinterpret_cast<std::uintptr_t>(p.at) + p.bytes - begin;
    std::vector<unsigned char> resident((length + page - 1) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(begin), length, resident.data()), 0);
    std::size_t missing = 0;
    for (unsigned char r : resident) missing += (r & 1) == 0;
    EXPECT_EQ(missing, 0u) << "pages not in memory, of " << resident.size();
  }
  for (const Plane& p : planes)
    for (std::size_t i = 0; i < p.bytes; ++i) {
      const unsigned char expected = i % step == 0 ? 0xA5 : i % step == during ? 0x5A : 0;
      ASSERT_EQ(p.at[i], expected) << "byte " << i << " of a plane of " << p.bytes;
    }
}

TEST(Planes, StartValues) {
  testing::resetall();
  EXPECT_EQ(testint, 3);
  EXPECT_EQ(testint64, 2492765332);
  EXPECT_EQ(zoomfactor, 2);
  EXPECT_EQ(gammaval, 1.5);
  EXPECT_NEAR(gamlin, 1.4703502772770352, 1e-15);
  EXPECT_NEAR(gamlinfor(1.0), 0.4395460330929148, 1e-15);
  EXPECT_NEAR(gamlinfor(2.2), 7.972670723786696, 1e-13);
  EXPECT_EQ(whitelevel, 0);
  EXPECT_EQ(blacklevel, 0.0);
  EXPECT_EQ(knee, 0.03928);
  EXPECT_EQ(ccd(2375, 1727), 0);
}

TEST(Bitmap, FillrectOutlinesInBlack) {
  Bitmap b;
  b.resize(4, 3);
  b.fillrect({0, 128, 0});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* p = b.row(y) + 3 * x;
      const bool inside = x == 1 || x == 2 ? y == 1 : false;
      EXPECT_EQ(p[1], inside ? 128 : 0) << x << "," << y;
      EXPECT_EQ(p[0], 0);
      EXPECT_EQ(p[2], 0);
    }
}

}  // namespace
}  // namespace orvik
