#pragma once

#include <QByteArray>
#include <QProcess>

namespace kvdtest {

// Listens to the test sound server's null sink ("kvd_null.monitor", recorded with parec) for one
// frequency: the level of that tone in the last 100 ms, so that a test can tell its pad's tone from
// whatever else the shared sink carries.
class MonitorTone
{
public:
    explicit MonitorTone(double frequency);
    ~MonitorTone();
    bool start();          // true once samples arrive
    double level() const;  // amplitude of the tone in the last whole block, 0..1
    int blocks() const { return m_blocks; }

private:
    void read();
    QProcess m_parec;
    QByteArray m_pending;
    double m_frequency;
    double m_level = 0;
    int m_blocks = 0;
};

} // namespace kvdtest
