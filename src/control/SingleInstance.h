#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

// One program per data folder. The first program on a folder holds a lock file in it for its whole
// life and listens on a local socket whose name is derived from the folder; a second start finds the
// lock taken, hands its command line to the first over that socket and exits. A program that crashed
// leaves a lock whose process is gone: Qt's lock file takes such a stale lock over, and the socket
// left behind is removed before listening again, so a crash never blocks the next start.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        First,       // this program owns the folder and listens for later starts
        HandedOver,  // another program owns it and took our command line: exit now
        Unreachable  // another program holds the folder but did not answer
    };

    explicit SingleInstance(const QString &dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder, or hands `arguments` to the program that has it. Waits at most `timeoutMs`
    // for that program to answer.
    Role start(const QStringList &arguments, int timeoutMs = 5000);

    QString serverName() const;
    static QString serverNameFor(const QString &dataFolder);

signals:
    // A later start on the same folder sent its command line (program name first).
    void commandLineReceived(const QStringList &arguments);

private:
    bool handOver(const QStringList &arguments, int timeoutMs);
    bool listen();
    void onNewConnection();

    QString m_dataFolder;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
