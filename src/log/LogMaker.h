#pragma once

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QTableWidget;
class QVBoxLayout;

// The event log viewer: shows the log file as a table of timestamp, level and message, and can reload
// it, copy it to the clipboard or empty it. It holds nothing but its table; it is built on demand and
// lives for one modal run.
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

    Ui *ui = nullptr;
};
