#pragma once

class QImage;

namespace kvdtest {
// The largest difference of one colour channel between two pictures of the same size (0..255).
int largestDifference(const QImage &a, const QImage &b);
} // namespace kvdtest
