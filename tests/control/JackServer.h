#pragma once

#include <QProcess>
#include <QString>

namespace kvdtest {

// A JACK server of the test's own on the dummy driver (no sound card), under a name no other test
// uses; JACK_DEFAULT_SERVER points this process's JACK clients at it. Stopped with the object.
class JackServer
{
public:
    JackServer();
    ~JackServer();
    bool start(); // true once clients can connect
    QString name() const { return m_name; }
    QString output() const;

private:
    QProcess m_process;
    QString m_name;
};

} // namespace kvdtest
