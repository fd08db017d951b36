/*
 * Exercises the Prompts functions with a recorder in place of the user. Each test makes its own
 * PromptRecorder, queues answers on it where it needs some, calls Prompts, and then compares the
 * returned values and the recorded requests. Queued answers are used up in the order they were
 * added, and a prompt that finds none left gets the declining result of its kind.
 */
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QSignalSpy>

#include "PromptRecorder.h"
#include "TestMain.h"
#include "common/Prompts.h"

// The prompt seam: every kind of prompt reaches the test's handler with what the program asked, and the
// handler's answer comes back as the real dialog's would.
class TestPrompts : public QObject
{
    Q_OBJECT
private slots:
    void messageBoxesCarryTitleTextAndAnswer();
    void unansweredPromptsAreDeclined();
    void inputAndFileDialogs();
    void dialogsReturnTheirResult();
    void menuEntryIsReturnedAndTriggered();
};

void TestPrompts::messageBoxesCarryTitleTextAndAnswer()
{
    kvdtest::PromptRecorder prompts;
    // Yes is queued while the call names No as its default, so Yes coming back shows that the
    // queue answered and not the default button.
    prompts.button(QMessageBox::Yes);
    const auto answer = Prompts::question(nullptr, QStringLiteral("Delete board"), QStringLiteral("Sure?"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    QCOMPARE(answer, QMessageBox::Yes);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Question);
    QCOMPARE(prompts.last().title, QStringLiteral("Delete board"));
    QCOMPARE(prompts.last().text, QStringLiteral("Sure?"));
    QCOMPARE(prompts.last().defaultButton, QMessageBox::No);
}

void TestPrompts::unansweredPromptsAreDeclined()
{
    kvdtest::PromptRecorder prompts;
    QCOMPARE(Prompts::warning(nullptr, QStringLiteral("t"), QStringLiteral("x")), QMessageBox::NoButton);
    // Starts as true, so the later check passes only if the declined getText() sets it to false.
    bool ok = true;
    QVERIFY(Prompts::getText(nullptr, QStringLiteral("t"), QStringLiteral("l"), QLineEdit::Normal,
                             QStringLiteral("preset"), &ok).isEmpty());
    QVERIFY(!ok);
    // An invalid QColor is what a cancelled colour dialog returns; the initial red must show up in
    // the request only.
    QVERIFY(!Prompts::getColor(Qt::red, nullptr, QStringLiteral("c")).isValid());
    QCOMPARE(prompts.count(), 3);
    // Requests stay in call order: 0 is the warning, 1 the text input, 2 the colour.
    QCOMPARE(prompts.requests().at(1).value, QStringLiteral("preset"));
    QCOMPARE(prompts.requests().at(2).color, QColor(Qt::red));
}

void TestPrompts::inputAndFileDialogs()
{
    kvdtest::PromptRecorder prompts;
    // One queue serves both calls: the text input takes the first string, the file dialog takes
    // the second as its path.
    prompts.text(QStringLiteral("Show")).text(QStringLiteral("/tmp/a.kvd"));
    bool ok = false;
    QCOMPARE(Prompts::getText(nullptr, QStringLiteral("Add Project"), QStringLiteral("Project name:"),
                              QLineEdit::Normal, QString(), &ok),
             QStringLiteral("Show"));
    QVERIFY(ok);
    QCOMPARE(Prompts::getOpenFileName(nullptr, QStringLiteral("Import Project"), QString(),
                                      QStringLiteral("KVD Project (*.kvd)")),
             QStringLiteral("/tmp/a.kvd"));
    QCOMPARE(prompts.last().filter, QStringLiteral("KVD Project (*.kvd)"));
}

void TestPrompts::dialogsReturnTheirResult()
{
    kvdtest::PromptRecorder prompts;
    // One callback for two dialogs: the first is accepted by it, the second finds the queue empty
    // and ends as Rejected.
    prompts.dialog([](QDialog *d) { d->accept(); });
    QDialog accepted;
    QCOMPARE(Prompts::exec(&accepted), int(QDialog::Accepted));
    QDialog untouched;
    QCOMPARE(Prompts::exec(&untouched), int(QDialog::Rejected));
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().dialog, &untouched);
}

void TestPrompts::menuEntryIsReturnedAndTriggered()
{
    kvdtest::PromptRecorder prompts;
    QMenu menu;
    menu.addAction(QStringLiteral("Color"));
    menu.addSeparator();
    QAction *rename = menu.addAction(QStringLiteral("Rename"));
    // Attached before the menu runs, because a spy counts only what is emitted after it was
    // created.
    QSignalSpy triggered(rename, &QAction::triggered);
    prompts.menuEntry(QStringLiteral("Rename")).menuEntry(QStringLiteral("Missing"));
    QCOMPARE(Prompts::exec(&menu, QPoint(10, 20)), rename);
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(prompts.last().position, QPoint(10, 20));
    // No entry is called Missing, so this ends like a menu closed without a choice. The cast gives
    // QCOMPARE two operands of the same type.
    QCOMPARE(Prompts::exec(&menu, QPoint()), static_cast<QAction *>(nullptr));
}

KAVADECK_TEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
