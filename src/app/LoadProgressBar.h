#pragma once

#include <QProgressBar>

class AudioEngine;

// The toolbar's sign that files are still being decoded (a project opening, a board of new files): how
// many of those asked for are done, shown only while some are left.
class LoadProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit LoadProgressBar(AudioEngine *engine, QWidget *parent = nullptr);

public slots:
    void showProgress(int pending, int total);
};
