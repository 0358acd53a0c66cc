#pragma once

#include <QString>

namespace hl {

inline constexpr char kCodeAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr char kIdentifierAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// `length` characters of `alphabet`, each from one byte of the system's strong random source
// taken modulo the alphabet's length.
[[nodiscard]] QString randomString(int length, const char* alphabet);

// A new game code: 6 characters without I, L, O, 0 and 1.
[[nodiscard]] QString newGameCode();

// A new identifier: 16 lower-case letters and digits. Peer ids and the ids of events, private
// cards, counters, virtual cards and samples.
[[nodiscard]] QString newIdentifier();

// Upper-cased, every character other than A-Z and 0-9 removed, cut to 12 characters.
[[nodiscard]] QString normalizeGameCode(const QString& text);

// A uniformly strong random 32-bit integer.
[[nodiscard]] quint32 strongRandom32();

} // namespace hl
