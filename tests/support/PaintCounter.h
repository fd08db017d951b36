#pragma once

#include <QObject>

namespace kvdtest {
// Counts the paint events of the widgets it is installed on as an event filter; lets every event pass.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
} // namespace kvdtest
