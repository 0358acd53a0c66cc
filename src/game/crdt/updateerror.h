#pragma once

#include <QString>

namespace hl::game::crdt {

// Why an update was refused. A refused update changes nothing in the document.
enum class UpdateError {
    None,
    Truncated,          // the bytes end inside a field
    UnsupportedVersion, // the first byte names a format this build does not read
    BadNumber,          // an overlong or out-of-range variable-length number
    BadValue,           // an unknown value tag, a non-canonical value, text that is not UTF-8
    TooDeep,            // values nested deeper than the format allows
    BadSize,            // a count or length larger than the bytes that remain
    BadReference,       // a client index outside the table, an origin that cannot precede its item
    Unordered,          // names, keys or clients that must be strictly increasing are not
    TrailingBytes,      // bytes left after the last section
    Destroyed,          // the document was destroyed
};

[[nodiscard]] QString updateErrorText(UpdateError error);

// The outcome of applying an update.
struct ApplyResult {
    UpdateError error = UpdateError::None;
    [[nodiscard]] bool ok() const { return error == UpdateError::None; }
};

} // namespace hl::game::crdt
