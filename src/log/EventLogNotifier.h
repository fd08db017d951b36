#pragma once

#include <QObject>

// Tells those who show the event log that a line was written to it, so that a viewer can follow the
// log without reading the file again and again. One per process, on the GUI thread.
class EventLogNotifier : public QObject
{
    Q_OBJECT
public:
    static EventLogNotifier *instance();

signals:
    void lineWritten();

private:
    EventLogNotifier() = default;
};
