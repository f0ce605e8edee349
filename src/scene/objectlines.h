// The hole's objects along the lines a terrain walk has just finished, shared by both paths' walks. Each line's
// entries are ordered in the walking direction; an entry is met before the line's first visible cell, inside the
// walked span (before the cell at which the line ended), or after it.
#pragma once

#include <cstdint>

#include "course/scenedata.h"

struct LineSpan {
  uint32_t from = 0, to = 0;  // line numbers, `to` excluded
  int32_t first = 0, end = 0;  // positions along the line of the first visible cell and of the cell it ended at
  int32_t step = 1;
  bool byRow = false, up = true;  // the position that counts is the row (else the column); increasing
};

// `before(column, row, kind)` for an object before the first visible cell whose forward reach (its type's right
// extent and the step) gets to that cell; `inside` for one before the end; `after` for a later one whose back reach
// (left extent and step) lies before the end.
template <typename Before, typename Inside, typename After>
void ForEachLineObject(const ObjectLineTable& table, const CourseSceneData& course, const LineSpan& span,
                       Before before, Inside inside, After after) {
  const uint32_t lines = static_cast<uint32_t>(table.lineCount());
  const bool up = span.up;
  auto precedes = [up](int32_t a, int32_t b) { return up ? a < b : a > b; };
  const int32_t s = span.step;
  for (uint32_t line = span.from; line < span.to && line < lines; ++line) {
    uint32_t i = table.lineStart[line];
    const uint32_t n = table.lineStart[line + 1];
    auto at = [&](const ObjectLineEntry& e, auto&& f) {
      const int32_t col = span.byRow ? e.across : e.along, row = span.byRow ? e.along : e.across;
      f(col, row, e.kind);
    };
    for (; i < n; ++i) {
      const ObjectLineEntry& e = table.entries[i];
      if (!precedes(e.along, span.first)) break;
      const ObjectType& t = course.objectTypes[e.kind & 0xFF];
      const int32_t reach = up ? e.along + t.rightExtent + s : e.along - t.rightExtent - s;
      if (!precedes(reach, span.first)) at(e, before);
    }
    for (; i < n; ++i) {
      const ObjectLineEntry& e = table.entries[i];
      if (!precedes(e.along, span.end)) break;
      at(e, inside);
    }
    for (; i < n; ++i) {
      const ObjectLineEntry& e = table.entries[i];
      const ObjectType& t = course.objectTypes[e.kind & 0xFF];
      const int32_t back = up ? e.along - t.leftExtent - s : e.along + t.leftExtent + s;
      if (precedes(back, span.end)) at(e, after);
    }
  }
}
