#pragma once

#include "transfers/save_location.h"

#include <QObject>

class QQmlEngine;
class QWindow;

namespace zephrin {

// The objectName of the dialog while it is open (a child of its window), for tests.
inline constexpr auto saveFileDialogObjectName = "zephrinSaveFileDialog";

// The platform's save dialog (QtQuick.Dialogs FileDialog) over `parent`, suggesting
// `suggestedName` in the user's Downloads folder. Runs on the GUI thread: dialogs cannot live on
// a worker. Failed when the dialog cannot be created (no window, QML module missing).
QCoro::Task<SaveChoice> chooseSaveLocationWithDialog(QQmlEngine* engine, QWindow* parent,
                                                     QString suggestedName);

} // namespace zephrin
