#pragma once

#include <QObject>
#include <QString>

#include <functional>

class BoardSelector;
class SoundButton;

// The one way in for commands from outside the window (MIDI, OSC, the web remote). Each command takes
// the path a key press or a click takes (the same log lines and playlist rules), and the desk lock
// refuses all of them except Stop All, as it makes the window refuse keys and clicks.
// Boards, rows and columns are 0-based here.
class ControlCommands : public QObject
{
    Q_OBJECT
public:
    enum class Result {
        Done,
        Unchanged,   // the pad already was in the state asked for
        Locked,      // the desk is locked
        NoSuchBoard,
        NoSuchPad,
        NoMedia      // the pad holds no playable file, so its key would do nothing either
    };

    ControlCommands(BoardSelector *boards, std::function<bool()> deskLocked, std::function<void()> stopAll,
                    QObject *parent = nullptr);

    Result togglePad(int board, int row, int column);
    Result playPad(int board, int row, int column);
    Result stopPad(int board, int row, int column);
    Result togglePad(SoundButton *pad);
    Result showBoard(int board);
    Result nextBoard();
    Result previousBoard();
    void stopAll();

    BoardSelector *boards() const;
    int shownBoard() const; // -1 when no board shows
    bool deskLocked() const;

    static QString resultText(Result result);

private:
    enum class Want { Toggle, Play, Stop };
    Result padCommand(int board, int row, int column, Want want);
    Result padCommand(SoundButton *pad, Want want);

    BoardSelector *m_boards = nullptr;
    std::function<bool()> m_deskLocked;
    std::function<void()> m_stopAll;
};
