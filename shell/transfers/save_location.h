#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

namespace zephrin {

// What the user did with a save dialog.
struct SaveChoice {
    enum class Kind { Chosen, Dismissed, Failed };

    Kind kind = Kind::Failed;
    QString path; // the chosen local path, when chosen

    static SaveChoice chosen(QString path) { return {Kind::Chosen, std::move(path)}; }
    static SaveChoice dismissed() { return {Kind::Dismissed, {}}; }
    static SaveChoice failed() { return {Kind::Failed, {}}; }
};

// Asks the user where to save a file, suggesting a (sanitised) name. The application shows a
// dialog; tests answer at once.
using SaveLocationChooser = std::function<QCoro::Task<SaveChoice>(QString suggestedName)>;

} // namespace zephrin
