#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QDialogButtonBox;
class QLineEdit;
class QVBoxLayout;

// Asks for the name under which the boards are saved as a new project. Refuses an empty name, a name
// that would point outside the project folder and the name of a listed project; an accepted name is
// handed on through savePresetAs with its ".kvd" ending.
class SavePresetDialog : public QDialog
{
    Q_OBJECT
public:
    // `p_existingProjects`: the project file names listed when the dialog opens.
    SavePresetDialog(QWidget *parent, const QStringList &p_existingProjects);
    ~SavePresetDialog() override;

signals:
    void savePresetAs(QString p_presetName);

public slots:
    void validatePresetName();

private:
    struct Ui {
        QVBoxLayout *verticalLayout = nullptr;
        QLineEdit *lineEdit = nullptr;
        QDialogButtonBox *buttonBox = nullptr;
    };

    void setupUi();
    void retranslateUi();

    Ui *ui = nullptr;
    QStringList existingProjects;
};
