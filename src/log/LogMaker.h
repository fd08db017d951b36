#pragma once

#include <QDialog>

class QFile;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QTableWidget;
class QTimer;
class QVBoxLayout;

// The event log viewer: shows the log file as a table of timestamp, level and message, follows it as
// lines are written, and can reload it, copy it to the clipboard or empty it. A window of its own
// beside the show, never modal.
class LogMaker : public QDialog
{
    Q_OBJECT
public:
    explicit LogMaker(QWidget *parent = nullptr);
    ~LogMaker() override;

public slots:
    void clearLog();
    void updateLog();
    void copyLog();
    void closeLog();
    void followLog(); // adds the lines written since the last read

private:
    struct Ui {
        QVBoxLayout *verticalLayout = nullptr;
        QTableWidget *logTable = nullptr;
        QHBoxLayout *buttonLayout = nullptr;
        QPushButton *clearLogButton = nullptr;
        QPushButton *updateLogButton = nullptr;
        QPushButton *copyLogButton = nullptr;
        QSpacerItem *horizontalSpacer = nullptr;
        QPushButton *closeButton = nullptr;
    };

    void setupUi();
    void retranslateUi();

    void appendLines(QFile &file, bool withUnfinished);

    Ui *ui = nullptr;
    QTimer *m_followTimer = nullptr;
    qint64 m_readOffset = 0; // bytes of the log file read into the table
};
