// The grid's spoken value for a table of divisions, compared with the transcript that every build
// shares: a 32-bit Windows build must say "1/3" where the Linux build does, whatever unit
// computes its doubles.
#include "model_fixture.h"
#include "tests/common/golden_file.h"

#include <cmath>
#include <cstdio>
#include <numeric>

namespace qev::ext {
namespace {

class GridTranscriptTest : public ModelTest {};

TEST_F(GridTranscriptTest, GridTextsAreTheSameOnEveryBuild) {
  std::vector<double> divisions;
  // Every fraction a grid menu offers and many it does not: k/n in lowest terms up to 2/1.
  for (int n = 1; n <= 48; ++n) {
    for (int k = 1; k <= 2 * n; ++k) {
      if (std::gcd(k, n) == 1) {
        divisions.push_back(static_cast<double>(k) / n);
      }
    }
  }
  // Swing and triplet grids as project files store them (a dozen digits), and values that are no
  // fraction at all.
  for (const double d : {0.333333333333, 0.0833333333333, 0.166666666667, 0.0416666666667,
                         0.1, 0.3, 0.7, 1.5, 3.0, 4.0, 1e-6, std::sqrt(0.5), -0.25, 0.0}) {
    divisions.push_back(d);
  }
  std::string transcript;
  for (const double d : divisions) {
    SimProject().GridDivision = d;
    ++ActionCounter;
    char value[40];
    std::snprintf(value, sizeof value, "%.17g", d);
    transcript += std::string(value) + " " + Project().Grid().valueStr() + "\n";
  }
  common::testing::ExpectMatchesGoldenFile(transcript, "grid_texts.txt");
}

} // namespace
} // namespace qev::ext
