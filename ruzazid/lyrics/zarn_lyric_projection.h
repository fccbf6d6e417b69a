// The lyric rows shown at a moment: the lines being sung, with the word
// being sung marked, then the lines about to start. The active lines are
// found through a search tree over the cues' end times, and rows are
// rebuilt only when the set of active lines or the sung word changed.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

class ZarnLyricProjection : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(LyricProjection)
  Q_PROPERTY(QVariantList cues READ cues WRITE setCues NOTIFY cuesChanged)
  Q_PROPERTY(double sourceTime READ sourceTime WRITE setSourceTime NOTIFY sourceTimeChanged)
  Q_PROPERTY(bool synchronizedLyrics READ synchronizedLyrics WRITE setSynchronizedLyrics NOTIFY
                 synchronizedLyricsChanged)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(QStringList voiceNames READ voiceNames NOTIFY cuesChanged)
  Q_PROPERTY(QString selectionKey READ selectionKey NOTIFY rowsChanged)
  Q_PROPERTY(quint64 selectionRevision READ selectionRevision NOTIFY rowsChanged)
  Q_PROPERTY(int visitedNodes READ visitedNodes NOTIFY sourceTimeChanged)

 public:
  explicit ZarnLyricProjection(QObject* parent = nullptr);
  ~ZarnLyricProjection() override;

  QVariantList cues() const { return cues_; }
  void setCues(const QVariantList& cues);
  double sourceTime() const { return sourceTime_; }
  void setSourceTime(double milliseconds);
  bool synchronizedLyrics() const { return synchronized_; }
  void setSynchronizedLyrics(bool synchronized);
  QVariantList rows() const { return rows_; }
  QStringList voiceNames() const { return voiceNames_; }
  QString selectionKey() const { return selectionKey_; }
  quint64 selectionRevision() const { return selectionRevision_; }
  int visitedNodes() const { return visitedNodes_; }

  // The line as rich text: HTML specials escaped, line feeds as <br>.
  static QString richLyricLine(const QString& text);

 signals:
  void cuesChanged();
  void sourceTimeChanged();
  void synchronizedLyricsChanged();
  void rowsChanged();

 private:
  struct LyricWord {
    double start = 0;
    double end = 0;
    int displayStart = 0;
    int displayEnd = 0;
  };
  struct LyricCue {
    QString text;
    QString voice;
    double start = 0;
    double end = 0;
    std::vector<LyricWord> words;
  };
  struct RowKey {
    int cue = 0;
    int word = 0;
    bool operator==(const RowKey&) const = default;
  };

  double buildTree(int node, int lo, int hi);
  void collect(int node, int lo, int hi, int limit, std::vector<int>& active);
  void rebuildRows();

  QVariantList cues_;
  QVariantList rows_;
  QStringList voiceNames_;
  std::vector<LyricCue> projected_;
  std::vector<double> endTree_;
  std::vector<RowKey> rowKeys_;
  double sourceTime_ = 0;
  bool synchronized_ = true;
  bool dirty_ = true;
  QString selectionKey_;
  quint64 selectionRevision_ = 0;
  int visitedNodes_ = 0;
};
