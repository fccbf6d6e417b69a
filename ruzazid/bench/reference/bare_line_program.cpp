// The command-mode reference: a program linked to the same Qt modules as
// zarn-ruzazid (each one used, so each is loaded) that prints one line.
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>

int main() {
  const QMetaObject* used[] = {&QCoreApplication::staticMetaObject, &QGuiApplication::staticMetaObject,
                               &QMediaPlayer::staticMetaObject,     &QNetworkAccessManager::staticMetaObject,
                               &QQmlEngine::staticMetaObject,       &QQuickWindow::staticMetaObject};
  std::size_t length = 0;
  for (const QMetaObject* meta : used) length += std::strlen(meta->className());
  std::printf("%zu class name bytes\n", length);
  return 0;
}
