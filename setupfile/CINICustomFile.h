// CINICustomFile: the custom preprocessing of a setup INI file and its bit-mapped registry lines. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

class CINICustomFile {
};
