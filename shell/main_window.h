#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace zephrin {

// The application's single window `main`: created by the views, kept by the host. Closing it
// only hides it (the tray brings it back); quitting the application closes it for good.
class MainWindow : public QObject {
    Q_OBJECT

public:
    explicit MainWindow(QObject* parent = nullptr) : QObject(parent) {}

    void attach(QQuickWindow* window);
    // Null once the window is gone (or going).
    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(m_window.data()); }

    // Un-minimise, show and focus, in that order; a failing step does not stop the next.
    void showMainWindow();
    void hide();
    bool isMaximized() const;
    void toggleMaximize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Held as a QWindow: events still arrive while the window is being destroyed, when it is no
    // longer a QQuickWindow.
    QPointer<QWindow> m_window;
    bool m_quitting = false;
};

} // namespace zephrin
