#include <QImage>
#include <QLayout>
#include <QSignalSpy>

#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "app/MainWindow.h"
#include "boards/BoardSelector.h"
#include "boards/KVDTabWidget.h"
#include "boards/SoundBoard.h"
#include "pads/SoundButton.h"
#include "pads/Vumeter.h"

// The board area in the main window: the selector below the toolbar, the hidden meter below it, and
// the levels of the board that is showing reaching the meter.
class TestBoardArea : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void selectorAndMeterSitBelowTheToolbar();
    void meterShowsTheLevelsOfTheShownBoard();

private:
    kvdtest::Sandbox *m_sandbox = nullptr;
    MainWindow *m_window = nullptr;
};

void TestBoardArea::init()
{
    m_sandbox = new kvdtest::Sandbox;
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestBoardArea::cleanup()
{
    delete m_window;
    m_window = nullptr;
    delete m_sandbox;
    m_sandbox = nullptr;
}

void TestBoardArea::selectorAndMeterSitBelowTheToolbar()
{
    QLayout *layout = m_window->centralWidget()->layout();
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("verticalLayout"));
    QCOMPARE(layout->count(), 4);
    QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("toolbarWidget"));
    // The show check's bar, shown only after a project opened, lies over the tab row in no layout.
    auto *bar = m_window->centralWidget()->findChild<QWidget *>(QStringLiteral("showCheckBar"));
    QVERIFY(bar);
    QVERIFY(bar->isHidden());
    QCOMPARE(layout->indexOf(bar), -1);

    auto *selector = qobject_cast<BoardSelector *>(layout->itemAt(1)->widget());
    QVERIFY(selector);
    QCOMPARE(selector->parentWidget(), m_window->centralWidget());
    QCOMPARE(selector->boardCount(), 0);
    QCOMPARE(selector->tabWidget()->count(), 1);
    QCOMPARE(selector->tabWidget()->tabText(0), QStringLiteral("+"));
    QVERIFY(selector->isVisible());

    auto *meter = qobject_cast<Vumeter *>(layout->itemAt(2)->widget());
    QVERIFY(meter);
    QCOMPARE(meter->parentWidget(), m_window->centralWidget());
    QVERIFY(meter->isHidden());
    // Last, the show's output level.
    QCOMPARE(layout->itemAt(3)->widget()->objectName(), QStringLiteral("outputLevelRow"));
}

void TestBoardArea::meterShowsTheLevelsOfTheShownBoard()
{
    auto *selector = m_window->findChild<BoardSelector *>();
    auto *meter = m_window->findChild<Vumeter *>();
    QVERIFY(selector && meter);
    selector->addBoard(QStringLiteral("A"));
    selector->addBoard(QStringLiteral("B"));
    SoundButton *padA = selector->boardAt(0)->buttonAt(0, 0);
    SoundButton *padB = selector->boardAt(1)->buttonAt(0, 0);
    // Pads report once they hold a file.
    const QString file = m_sandbox->appData() + QStringLiteral("/tone.wav");
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(440, 200, 0.2)));
    padA->setSource(file);
    padB->setSource(file);
    QCOMPARE(selector->tabWidget()->currentWidget(), selector->boardAt(1));

    emit padB->audioLevelChanged(-12.0f, -6.0f);
    QCOMPARE(meter->leftLevel(), -12.0f);
    QCOMPARE(meter->rightLevel(), -6.0f);
    emit padB->audioClipChanged(true, false);
    QVERIFY(meter->leftClipLit());
    QVERIFY(!meter->rightClipLit());

    // A board in a hidden tab does not reach the meter.
    emit padA->audioLevelChanged(-1.0f, -1.0f);
    QCOMPARE(meter->leftLevel(), -12.0f);

    selector->tabWidget()->setCurrentIndex(1);
    emit padA->audioLevelChanged(-40.0f, -50.0f);
    QCOMPARE(meter->leftLevel(), -40.0f);
    QCOMPARE(meter->rightLevel(), -50.0f);
}

KAVADECK_TEST_MAIN(TestBoardArea)
#include "tst_boardarea.moc"
