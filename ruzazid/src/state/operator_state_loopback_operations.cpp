// The background-music and window operations that local scripts run
// through the request server's loopback operations route.
#include "state/zarn_qt_quick_operator_state.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "service_link/local_control_channel.h"
#include "state/string_from_core_text.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {

// The methods called here report through status_, which becomes the answer unless the command
// brings its own message. An unknown type changes nothing and is still answered as OK.
QJsonObject ZarnQtQuickOperatorState::runMusicCommand(const MusicCommand& command, int& status) {
  switch (command.type) {
    case 1: {
      const QByteArray requested = command.text.toUtf8();
      const QString mode = stringFromCoreText(zarn_normalize_filler_mode(requested.constData()));
      // Compared after normalising, so another spelling of the current mode causes no save and no
      // signal.
      if (mode != fillerMode_) {
        // The mode is held twice, here and in filler_, and both have to change together; the same
        // goes for the volume below.
        fillerMode_ = filler_.mode = mode;
        if (mode == QLatin1String("off")) stopFillerDecks();
        status_ = QStringLiteral("Music mode: %1").arg(mode);
        saveSettings(false);
        emit changed();
      }
      break;
    }
    case 2:
      setFillerShuffle(command.shuffle);
      break;
    case 3: {
      const double volume = zarn_clamp_volume(command.volume, zarn_default_music_volume());
      // Differences below 0.0001 count as no change: from 0.5, a request for 0.50004 is ignored,
      // while 0.501 is stored, though the text still reads 50%.
      if (std::abs(volume - fillerVolume_) >= 0.0001) {
        fillerVolume_ = filler_.volume = volume;
        status_ = QStringLiteral("Music volume %1%").arg(static_cast<int>(std::round(volume * 100.0)));
        scheduleSettingsSave(true);
        publishPlaybackControlState();
      }
      break;
    }
    case 4:
      addFillerTrack(command.text);
      break;
    case 5:
      removeFillerTrack(command.index);
      break;
    case 6:
      moveFillerTrack(command.index, command.direction);
      break;
    case 7:
      previousFillerTrack();
      break;
    case 8:
      nextFillerTrack();
      break;
    default:
      break;
  }
  return commandOkResult(command.replyMessage.isEmpty() ? status_ : command.replyMessage, &status);
}

QJsonObject ZarnQtQuickOperatorState::runWindowCommand(const WindowCommand& command, int& status) {
  // A command refused beforehand carries its own status and body, which go back as they are before
  // any window is touched.
  if (command.refusalStatus != 0) {
    status = command.refusalStatus;
    return command.refusal;
  }
  switch (command.type) {
    case 1:
      settingsDialogVisible_ = true;
      status_ = QStringLiteral("Settings visible");
      emit changed();
      break;
    case 2:
      showLibraryDialog();
      break;
    case 3:
      if (diagnosticsEnabled_) {
        diagnosticsVisible_ = true;
        status_ = QStringLiteral("Diagnostics visible");
        refreshDiagnosticsRows();
      } else {
        status_ = QStringLiteral("Enable diagnostics in Settings before opening diagnostics");
      }
      emit changed();
      break;
    case 4:
      showAudience();
      break;
    case 5: {
      // Read before the flip, because the status text depends on the old value. A hidden audience
      // window is shown in either direction, even when the toggle leads to windowed mode.
      const bool wasFullscreen = audienceFullscreen_;
      audienceVisible_ = true;
      audienceFullscreen_ = !wasFullscreen;
      status_ = wasFullscreen ? QCoreApplication::translate("ZarnAudiencePresentation", "Audience windowed")
                              : QCoreApplication::translate("ZarnAudiencePresentation", "Audience fullscreen");
      emit changed();
      break;
    }
    case 6: {
      // The screen list needs a QGuiApplication; under a plain core application the count is taken
      // as 0.
      const int screens = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                              ? static_cast<int>(QGuiApplication::screens().size())
                              : 0;
      // With no screens the next line would clamp to an upper bound of -1 and divide by zero.
      if (screens == 0) break;
      // The stored index may come from a time with more screens, so it is clamped before stepping.
      // With two screens, index 4 becomes 1, and the step wraps around to 0.
      setAudienceScreenIndex((std::clamp(audienceScreenIndex_, 0, screens - 1) + 1) % screens);
      if (!audienceVisible_) {
        audienceVisible_ = true;
        emit changed();
      }
      break;
    }
    default:
      break;
  }
  return commandOkResult(command.replyMessage.isEmpty() ? status_ : command.replyMessage, &status);
}

}  // namespace zarn::qtquick
