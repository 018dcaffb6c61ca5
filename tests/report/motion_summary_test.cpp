// The numbers of summary.json, written as Qt's JSON writer writes them (the
// file was first written with it; the texts here are what it gave).
#include "report/motion_summary.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MotionSummary, WritesNumbersAsQtsJsonWriterDoes) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {100, "100"},
      {-2.5, "-2.5"},
      {5.295228132017129, "5.295228132017129"},
      {0.016215087890625, "0.016215087890625"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {0.0001, "0.0001"},
      {0.00009, "9e-05"},
      {-1.5e-5, "-1.5e-05"},
      {1e-300, "1e-300"},
      {1e17, "100000000000000000"},
      {1e19, "10000000000000000000"},
      {2e19, "2e+19"},
      {1.2345678901234567e21, "1234567890123456800000"},
      {1.2345678901234567e25, "1.2345678901234566e+25"},
      {NAN, "null"},
      {INFINITY, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_number(c.value), c.text) << c.value;
}
