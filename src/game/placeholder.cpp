// Replaced by the game sources.
