// Which strokes between neighbouring pixel columns of a trace add nothing to the picture:
// zoomed out that is most of them, and each costs the painter far more than the test.
#pragma once

#include <vector>

class QPainter;

namespace lumetra::graphs {

// One pixel column of a trace: its first and last row, and the rows of its vertical stroke
// (lo > hi: none).
struct ColumnRows {
  int first, last, lo, hi;
};

// Whether the pixels the painter draws are the ones learnt: whole-pixel offsets, no
// antialiasing, the plain opaque pen of the traces.
bool DrawsLearntPixels(const QPainter& p);

// Whether the stroke from row y1 of column k to row y2 of column k + 1 (pixel centres, the
// traces' pen) lights only pixels that the columns' vertical strokes light already.
bool StrokeCovered(const std::vector<ColumnRows>& cols, int k, int y1, int y2);

}  // namespace lumetra::graphs
