/*
 * Stands in for the user: the handler passes each prompt to handle(), which records the request
 * and runs the oldest queued answer on it. The helper methods wrap a reply, a menu search or work
 * on a dialog in a function and queue it through answer(). Each returns the recorder, so a test
 * can chain the expected answers before it triggers the prompts.
 */
#include "PromptRecorder.h"

#include <QAction>
#include <QMenu>

namespace kvdtest {

PromptRecorder::PromptRecorder()
{
    // The lambda holds a bare pointer to this object, which is why the destructor has to take the
    // handler out.
    Prompts::setHandler([this](const Prompts::Request &request) { return handle(request); });
}

PromptRecorder::~PromptRecorder()
{
    Prompts::setHandler(nullptr);
}

PromptRecorder &PromptRecorder::answer(Answer answer)
{
    m_answers.enqueue(std::move(answer));
    return *this;
}

PromptRecorder &PromptRecorder::button(QMessageBox::StandardButton button)
{
    return answer([button](const Prompts::Request &) {
        Prompts::Reply reply;
        reply.button = button;
        return reply;
    });
}

PromptRecorder &PromptRecorder::text(const QString &text)
{
    // The text is captured by value, since the answer runs after this call has returned.
    return answer([text](const Prompts::Request &) {
        Prompts::Reply reply;
        reply.accepted = true;
        reply.text = text;
        return reply;
    });
}

PromptRecorder &PromptRecorder::cancel()
{
    return answer([](const Prompts::Request &) { return Prompts::Reply(); });
}

PromptRecorder &PromptRecorder::color(const QColor &color)
{
    return answer([color](const Prompts::Request &) {
        Prompts::Reply reply;
        reply.color = color;
        return reply;
    });
}

PromptRecorder &PromptRecorder::menuEntry(const QString &entryText)
{
    return answer([entryText](const Prompts::Request &request) {
        Prompts::Reply reply;
        // The search happens when the menu is shown and covers its top level only. The text must
        // match exactly, including any & that marks a shortcut; without a match the reply goes
        // back as constructed.
        if (request.menu) {
            for (QAction *action : request.menu->actions()) {
                if (!action->isSeparator() && action->text() == entryText) {
                    reply.action = action;
                    break;
                }
            }
        }
        return reply;
    });
}

PromptRecorder &PromptRecorder::dialog(std::function<void(QDialog *)> work)
{
    return answer([work](const Prompts::Request &request) {
        // The work acts on the dialog directly; the reply carries nothing of the outcome.
        if (request.dialog)
            work(request.dialog);
        return Prompts::Reply();
    });
}

Prompts::Reply PromptRecorder::handle(const Prompts::Request &request)
{
    // Recorded before the answer runs, so last() called inside an answer is the current prompt.
    m_requests.append(request);
    if (m_answers.isEmpty())
        return Prompts::Reply();
    return m_answers.dequeue()(request);
}

} // namespace kvdtest
