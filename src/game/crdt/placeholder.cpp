// Replaced by the document library sources.
