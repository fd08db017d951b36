/*
 * Scans every pixel of the first picture and keeps the largest red, green or blue gap; alpha is
 * not compared, and an empty picture gives 0.
 */
#include "ImageCompare.h"

#include <algorithm>

#include <QImage>

namespace kvdtest {

int largestDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

} // namespace kvdtest
