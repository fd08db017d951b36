#pragma once

#include <QDialog>
#include <QDir>
#include <QString>

class QHBoxLayout;
class QListWidget;
class QPushButton;
class QVBoxLayout;

// Manages the project files of the project folder: new from the blank template, rename, duplicate,
// delete, export a copy anywhere and import one from elsewhere. Works on files only, never opens a
// project; selectedProject tells the caller which project the operator made or touched last.
class ProjectManagerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProjectManagerDialog(QWidget *parent = nullptr);
    ~ProjectManagerDialog() override;

    // File name of the project last created, renamed, duplicated or imported here; empty if none.
    QString selectedProject() const;

public slots:
    void addProject();
    void renameProject();
    void duplicateProject();
    void deleteProject();
    void exportProject();
    void importProject();

private:
    struct Ui {
        QVBoxLayout *mainLayout = nullptr;
        QHBoxLayout *contentLayout = nullptr;
        QListWidget *projectList = nullptr;
        QVBoxLayout *actionLayout = nullptr;
        QPushButton *addProjectButton = nullptr;
        QPushButton *renameProjectButton = nullptr;
        QPushButton *duplicateProjectButton = nullptr;
        QPushButton *deleteProjectButton = nullptr;
        QPushButton *exportProjectButton = nullptr;
        QPushButton *importProjectButton = nullptr;
        QHBoxLayout *bottomLayout = nullptr;
        QPushButton *closeButton = nullptr;
    };

    void setupUi();
    void retranslateUi();
    void initializeProjectFolder();
    void refreshProjectList();
    QString currentProject() const; // file name of the list's current item; empty if none
    // Asks for a project name and gives its file name; empty when cancelled, blank or refused (with a
    // warning under `title`).
    QString askFileName(const QString &title, const QString &label, const QString &preset);

    Ui *ui = nullptr;
    QDir m_projectDir;
    QString m_selectedProject;
};
