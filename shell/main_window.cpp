/*
 * Keeps one window available by turning its close events into hides until the application starts
 * to quit. attach installs this object as a filter on both the window and the application, and the
 * quit event seen on the latter sets the flag that lets later closes through.
 */
#include "main_window.h"

#include "core/logging.h"

#include <QCoreApplication>
#include <QEvent>

namespace zephrin {

void MainWindow::attach(QQuickWindow* window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    // A quit (QCoreApplication::quit, the application menu's Quit) closes every window first and
    // gives up when one refuses: it has to be told apart from the user closing the window.
    QCoreApplication::instance()->removeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

void MainWindow::showMainWindow()
{
    QQuickWindow* window = this->window();
    if (!window)
        return;
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

void MainWindow::hide()
{
    if (m_window)
        m_window->hide();
}

bool MainWindow::isMaximized() const
{
    return m_window && (m_window->windowStates() & Qt::WindowMaximized);
}

void MainWindow::toggleMaximize()
{
    if (!m_window)
        return;
    if (isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The flag is never reset, so after the first quit event every close goes through.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        m_quitting = true;
    if (watched == m_window && event->type() == QEvent::Close && !m_quitting) {
        qCDebug(lcShell) << "close requested; hiding the window";
        // Ignoring the event reports the close as refused, and returning true keeps it from the
        // window's own handler.
        event->ignore();
        m_window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zephrin
