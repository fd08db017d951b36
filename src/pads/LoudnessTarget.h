#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The project's "Normalize loudness" setting: the integrated loudness (LUFS) every pad is brought to,
// or off. One per process, as there is one project at a time; pads follow its changes.
class LoudnessTarget : public QObject
{
    Q_OBJECT
public:
    static LoudnessTarget *instance();

    // The choices the program offers, besides off.
    static QList<double> choices();
    // A project file's text for a target: a choice in LUFS ("-23"), empty for off or anything else.
    static QString toText(double lufs);
    // The target a project file's text names; NaN (off) for empty text or anything that is not one
    // of the choices.
    static double fromText(const QString &text);

    bool isOn() const;
    double lufs() const; // NaN while off
    void setLufs(double lufs); // NaN or a value that is not a choice: off

signals:
    void changed();

private:
    LoudnessTarget() = default;
    double m_lufs = qQNaN();
};
