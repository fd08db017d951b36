#pragma once

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// Shows the external audio editor's stored path and lets the operator choose a new one, clear it, or
// keep it. A new choice is stored on OK; "Reset" clears the stored path at once.
class AudioEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AudioEditorDialog(QWidget *parent = nullptr);
    ~AudioEditorDialog() override;

    QString editorPath() const { return m_editorPath; }

private slots:
    void setNewEditor();
    void resetEditor();
    void saveEditor();

private:
    struct Ui {
        QVBoxLayout *verticalLayout = nullptr;
        QLabel *titleLabel = nullptr;
        QLineEdit *editorPathEdit = nullptr;
        QLabel *statusLabel = nullptr;
        QHBoxLayout *buttonLayout = nullptr;
        QPushButton *setButton = nullptr;
        QPushButton *resetButton = nullptr;
        QHBoxLayout *bottomLayout = nullptr;
        QPushButton *okButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };

    void setupUi();
    void retranslateUi();
    void refresh();

    Ui *ui = nullptr;
    QString m_editorPath;
};
