// One fixed normaliser per setting. Setting values are normalised, never
// refused: numbers are clamped, non-numbers take a fixed fallback and words
// come back in their canonical spelling or a fixed default. Pure functions;
// safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::core {

// True at the first word of the list the text equals byte for byte. A
// refusal of the word-list check records target WordListMember and throws
// std::length_error (never with the fixed lists below).
bool isWordListMember(std::string_view text, const std::vector<std::string_view>& words);

// Trimmed and ASCII-lower-cased text when it is one of the words, else the
// fallback. The words are compared as given, so they must be lower case.
std::string normalizeSettingWord(std::string text, const std::vector<std::string_view>& words,
                                 std::string_view fallback);

int32_t clampApplicationFontSize(int32_t value);
int32_t clampMarqueeSpeed(int32_t value);
int32_t clampProgressBarThickness(int32_t value);
int32_t clampMarqueeSingerCount(int32_t value);
int32_t clampFadeSeconds(int32_t value);
int32_t clampJogSeconds(int32_t value);
int32_t clampKeySemitones(int32_t value);
int32_t clampPort(int32_t value);
int32_t clampStatisticsSnapshotLimit(int32_t value);
int32_t clampScheduledAdDurationSeconds(int32_t value);
int32_t clampScheduledAdIntervalSeconds(int32_t value);

double clampTextShadowStrength(double value);
double clampFillerFadeSeconds(double value);
double clampFillerCrossfader(double value);
double clampLyricDisplayScale(double value);
double clampPlaybackTempo(double value);
double clampVolume(double value, double fallback);
double clampAudienceTextFontSize(double value, double fallback);
double clampEqualizerGainDb(double value);

std::string normalizeMarqueeDirection(std::string text);
std::string normalizeProgressBarPosition(std::string text);
std::string normalizeCrossfaderCurve(std::string text);
std::string normalizeFillerMode(std::string text);
std::string cleanFillerPlaylistName(std::string text);

// The crossfader position as a fraction 0 (left deck) to 1 (right deck).
double crossfaderMixFraction(double position);
// Whether the background-music auto-transition is due: the decks' three
// conditions, the track's position and duration in ms, the lead in seconds.
bool fillerTransitionDue(bool first, bool second, bool third, double positionMs, double durationMs,
                         double leadSeconds);
double convertEqualizerGain(uint32_t mode, double a, double b);

}  // namespace zarn::core
