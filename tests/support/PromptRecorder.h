#pragma once

#include "common/Prompts.h"

#include <QList>
#include <QQueue>

#include <functional>

namespace kvdtest {

// Answers the program's prompts during a test and records what was asked. Answers are taken in order;
// when none is queued the prompt is declined (NoButton, cancelled input, invalid colour, rejected
// dialog, no menu entry) and still recorded, so a test can see an unexpected prompt.
class PromptRecorder
{
public:
    using Answer = std::function<Prompts::Reply(const Prompts::Request &)>;

    PromptRecorder();  // installs itself as the prompt handler
    ~PromptRecorder(); // removes it

    // Queue answers, one per expected prompt.
    PromptRecorder &answer(Answer answer);
    PromptRecorder &button(QMessageBox::StandardButton button);  // a message box
    PromptRecorder &text(const QString &text);                   // an accepted input or file dialog
    PromptRecorder &cancel();                                    // declines the next prompt
    PromptRecorder &color(const QColor &color);                  // a colour dialog
    PromptRecorder &menuEntry(const QString &entryText);         // a menu: the entry with that text
    PromptRecorder &dialog(std::function<void(QDialog *)> work); // works a dialog (accept it, fill it...)

    const QList<Prompts::Request> &requests() const { return m_requests; }
    int count() const { return int(m_requests.size()); }
    const Prompts::Request &last() const { return m_requests.last(); }
    int pending() const { return int(m_answers.size()); }

private:
    Prompts::Reply handle(const Prompts::Request &request);

    QList<Prompts::Request> m_requests;
    QQueue<Answer> m_answers;
};

} // namespace kvdtest
