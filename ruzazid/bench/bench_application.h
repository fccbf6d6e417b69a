// The one application object of the benchmark program: a headless GUI
// application whose settings and data live in a private temporary folder.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

inline QCoreApplication& benchApplication() {
  static QTemporaryDir home;
  static bool prepared = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "ZARN_UI_SMOKE_DATA_ROOT"}) {
      qputenv(variable, (home.path() + QLatin1Char('/') + QLatin1String(variable)).toUtf8());
    }
    return true;
  }();
  Q_UNUSED(prepared);
  static int argc = 1;
  static char name[] = "zarn_ruzazid_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication instance(argc, argv);
  // Each benchmark builds its own night: none is saved at the end of one and
  // restored at the start of the next.
  static bool fresh = [] {
    QSettings settings;
    settings.setValue(QStringLiteral("recovery/automaticallyLoadLastSession"), false);
    settings.setValue(QStringLiteral("recovery/saveSessionOnQuit"), false);
    settings.sync();
    return true;
  }();
  Q_UNUSED(fresh);
  return instance;
}
