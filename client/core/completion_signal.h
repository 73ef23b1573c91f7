#pragma once

#include <QObject>

namespace zephrin {

// Lets several coroutines wait for one piece of work started by the first of them.
class CompletionSignal : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isDone() const { return m_done; }
    void complete()
    {
        m_done = true;
        emit completed();
    }

signals:
    void completed();

private:
    bool m_done = false;
};

} // namespace zephrin
