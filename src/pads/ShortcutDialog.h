#pragma once

#include <QDialog>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QVBoxLayout;

// Captures one bare key for a pad's shortcut: the first key pressed without a modifier is taken and
// the dialog accepts. Every bare key counts, Escape and Return included; only the window's close button
// leaves without a key.
class ShortcutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ShortcutDialog(QWidget *parent = nullptr);
    ~ShortcutDialog() override;

    int key() const { return m_key; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Ui {
        QVBoxLayout *verticalLayout = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QLabel *iconLabel = nullptr;
        QLabel *textLabel = nullptr;
    };

    void setupUi();
    void retranslateUi();

    Ui *ui = nullptr;
    int m_key = Qt::Key_unknown;
};
