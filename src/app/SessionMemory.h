#pragma once

#include <QByteArray>
#include <QString>

// What the program remembers of the last show between two starts, in the user's settings (QSettings):
// the project used last, the main window's size and place, and whether the VU meter was shown. All of
// it is used at start only while "Open the last project at start" is on (the default).
class SessionMemory
{
public:
    static bool openLastAtStart();
    static void setOpenLastAtStart(bool on);

    static QString lastProject(); // file name in the project folder, with ".kvd"; empty when none
    static void setLastProject(const QString &fileName);

    static QByteArray windowGeometry(); // QWidget::saveGeometry's form; empty when none
    static void setWindowGeometry(const QByteArray &geometry);

    static bool vumeterShown();
    static void setVumeterShown(bool shown);
};
