// Starting the companion programs beside the running executable as
// independent processes that outlive the operator application.
#pragma once

#include <QString>

namespace zarn::qtquick {

enum class CompanionKind { Soundbench = 0, Tideline = 1 };

// "Zarn Soundbench" or "Zarn Tideline".
QString companionDisplayName(CompanionKind kind);
// "zarn-soundbench" or "zarn-tideline".
QString companionExecutableName(CompanionKind kind);

// Starts the program found in `folder`, detached, without arguments, in its
// own folder. The message is the operator's toast: "Launched %1.", "Could
// not launch %1." or, for a missing or non-executable file, the note that
// it is not installed. Keeps no process state.
bool launchCompanion(CompanionKind kind, const QString& folder, QString* message);

}  // namespace zarn::qtquick
