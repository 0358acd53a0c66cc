#pragma once

#include <QLatin1StringView>

// The field names of GameEvent records on the wire, the one table of them. Records are stored
// as JSON in the shared document, so these texts are part of the format every peer speaks.
namespace hl::game::keys {

inline constexpr QLatin1StringView kind("k");
inline constexpr QLatin1StringView id("id");
inline constexpr QLatin1StringView time("t");
inline constexpr QLatin1StringView by("by");
inline constexpr QLatin1StringView player("p");
inline constexpr QLatin1StringView delta("d");
inline constexpr QLatin1StringView source("s");
inline constexpr QLatin1StringView slot("i");
inline constexpr QLatin1StringView counterKey("key");
inline constexpr QLatin1StringView turnNumber("n");
inline constexpr QLatin1StringView day("v");
inline constexpr QLatin1StringView life("life");
inline constexpr QLatin1StringView order("order");
inline constexpr QLatin1StringView set("set");
inline constexpr QLatin1StringView target("target");
inline constexpr QLatin1StringView on("on");
inline constexpr QLatin1StringView name("name");
inline constexpr QLatin1StringView scryfall("scryfall");
inline constexpr QLatin1StringView img("img");
inline constexpr QLatin1StringView to("to");
inline constexpr QLatin1StringView tapped("tapped");
inline constexpr QLatin1StringView zone("zone");
inline constexpr QLatin1StringView from("from");
inline constexpr QLatin1StringView sides("sides");
inline constexpr QLatin1StringView result("result");
inline constexpr QLatin1StringView dice("dice");

} // namespace hl::game::keys
