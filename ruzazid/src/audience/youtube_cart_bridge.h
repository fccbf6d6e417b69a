// The one object a video cart's page reaches over the web channel. It offers
// a single call, the post; anything the page sends lands in the handler,
// which the cart player checks before it acts.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class ZarnYouTubeCartBridge : public QObject {
  Q_OBJECT

 public:
  explicit ZarnYouTubeCartBridge(std::function<void(const QString&)> handler, QObject* parent = nullptr)
      : QObject(parent), handler_(std::move(handler)) {}

  Q_INVOKABLE void post(const QString& message) {
    if (handler_) handler_(message);
  }

 private:
  std::function<void(const QString&)> handler_;
};
